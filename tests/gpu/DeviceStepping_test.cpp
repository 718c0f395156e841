// The device stepping loop: the active window and the launch geometry, the
// kernels chosen for medium, boundary and source, the receivers' rows, and
// failing launches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GpuTestSupport.h"
#include "gpu/Cuda25D.h"
#include "gpu/GpuGlobals.h"

using namespace gpu25d;

namespace {

// What a launch did: its kernel, grid and, for update kernels, the window.
struct Launched {
    EKernel kernel;
    TDim grid;
    TUpdateArea area;
    int rowFirst, rowLast; // receiver kernel
};

// Collects the launches of the emulated device from now on.
class LaunchLog {
  public:
    explicit LaunchLog(CEmulatedDevice& device) {
        device.SetAfterLaunch([this](const TKernelLaunch& l) {
            Launched x{l.kernel, l.grid, TUpdateArea{}, 0, 0};
            const std::string name = Name(l.kernel);
            if (name.find("Step_Tau_V") != std::string::npos)
                x.area = static_cast<const T25DTask_Tau_V*>(l.record)->tau.a;
            else if (name.find("Step_Tau") != std::string::npos)
                x.area = static_cast<const T25DTask_Tau*>(l.record)->a;
            else if (name.find("Step_U") != std::string::npos)
                x.area = static_cast<const T25DTask_U*>(l.record)->a;
            if (l.kernel == EKernel::CUDA_Sim25d_Kernel_RecordSeisAvg) {
                x.rowFirst = static_cast<const T25DTask_Seis*>(l.record)->rowFirst;
                x.rowLast = static_cast<const T25DTask_Seis*>(l.record)->rowLast;
            }
            launches.push_back(x);
        });
    }
    static std::string Name(EKernel k) {
        switch (k) {
#define SIM25D_KERNEL_NAME(Name, Thread, Record)                                                             \
    case EKernel::Name:                                                                                      \
        return #Name;
            SIM25D_DEVICE_KERNELS(SIM25D_KERNEL_NAME)
#undef SIM25D_KERNEL_NAME
        }
        return "";
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const Launched& l : launches)
            n.push_back(Name(l.kernel));
        return n;
    }
    std::vector<Launched> launches;
};

// The window grows by one cell on each side before each half step, from the
// cells around the sources; a launch starts at the window's first cell and
// covers it with blocks of 16 x 8.
TEST(DeviceWindow, GrowsBeforeEachHalfStepFromTheSources) {
    EmulatedDeviceScope scope;
    UploadFixture f(400, 200);
    f.window = {99, 39, 101, 41}; // a source at (100, 40): the cells around it
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    LaunchLog log(scope.device);
    ASSERT_EQ(CUDA_25D_RunModeling(8), 0);
    const struct {
        int launch;
        int ix0, iz0, ixEnd, izEnd, gridX, gridZ;
    } rows[] = {
        {0, 98, 38, 102, 42, 1, 1},  // first stress update: 5 x 5 cells in one block
        {1, 97, 37, 103, 43, 1, 1},  // first velocity update
        {12, 86, 26, 114, 54, 2, 4}, // seventh stress update: 29 x 29 cells
        {15, 83, 23, 117, 57, 3, 5}, // eighth velocity update: 35 x 35 cells
    };
    ASSERT_EQ(log.launches.size(), 16u);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.launch);
        const Launched& l = log.launches[r.launch];
        EXPECT_EQ(l.area.ix0, r.ix0);
        EXPECT_EQ(l.area.iz0, r.iz0);
        EXPECT_EQ(l.area.ixEnd, r.ixEnd);
        EXPECT_EQ(l.area.izEnd, r.izEnd);
        EXPECT_EQ(l.grid.x, r.gridX);
        EXPECT_EQ(l.grid.y, r.gridZ);
    }
}

// The window stops at the cells next to the grid edges; while it is small the
// damping table is read up to 25 entries further in.
TEST(DeviceWindow, StopsInsideTheEdgesAndSetsTheDampingOffset) {
    EmulatedDeviceScope scope;
    UploadFixture f(30, 20);
    f.window = {1, 1, 2, 2};
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    LaunchLog log(scope.device);
    ASSERT_EQ(CUDA_25D_RunModeling(20), 0);
    const Launched& last = log.launches.back();
    EXPECT_EQ(last.area.ix0, 1);
    EXPECT_EQ(last.area.iz0, 1);
    EXPECT_EQ(last.area.ixEnd, 28);
    EXPECT_EQ(last.area.izEnd, 18);
    // reach = max(30 - 1, 28, 20 - 1, 18) = 29: offset min(224 - 29, 25) = 25.
    EXPECT_EQ(last.area.kShift, 25);
}

TEST(DeviceWindow, DampingOffsetVanishesOnceTheWindowReachesFar) {
    EmulatedDeviceScope scope;
    UploadFixture f(500, 20);
    ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
    LaunchLog log(scope.device);
    ASSERT_EQ(CUDA_25D_RunModeling(1), 0);
    // The first window starts at column 248, 500 - 248 = 252 cells from the right edge: no offset.
    EXPECT_EQ(log.launches[0].area.kShift, 0);
}

// Each medium and boundary has its stress and velocity kernel.
TEST(DeviceKernels, ChosenByMediumAndBoundary) {
    const struct {
        const char* name;
        bool ortho;
        int L;
        int layer; // -1 none, else the scheme
        const char* stress;
        const char* velocity;
    } rows[] = {
        {"orthorhombic border", true, 0, -1, "CUDA_Sim25d_Kernel_Step_Tau_ort", "CUDA_Sim25d_Kernel_Step_U"},
        {"general border", false, 0, -1, "CUDA_Sim25d_Kernel_Step_Tau", "CUDA_Sim25d_Kernel_Step_U"},
        {"orthorhombic layer", true, 0, devk::kLayerConvolutional, "CUDA_Sim25d_Kernel_Step_Tau_ort_pml",
         "CUDA_Sim25d_Kernel_Step_U_ort_pml"},
        {"general layer", false, 0, devk::kLayerSplit, "CUDA_Sim25d_Kernel_Step_Tau_pml",
         "CUDA_Sim25d_Kernel_Step_U_pml"},
        {"orthorhombic visco border", true, 2, -1, "CUDA_Sim25d_Kernel_Step_Tau_V_ort",
         "CUDA_Sim25d_Kernel_Step_U"},
        {"general visco border", false, 2, -1, "CUDA_Sim25d_Kernel_Step_Tau_V", "CUDA_Sim25d_Kernel_Step_U"},
        {"orthorhombic visco layer", true, 2, devk::kLayerConvolutional,
         "CUDA_Sim25d_Kernel_Step_Tau_V_ort_pml", "CUDA_Sim25d_Kernel_Step_U_ort_pml"},
        {"general visco layer", false, 2, devk::kLayerSplit, "CUDA_Sim25d_Kernel_Step_Tau_V_pml",
         "CUDA_Sim25d_Kernel_Step_U_pml"},
    };
    CPml25D layer;
    layer.AllocateMemory(30, 20, 5, false);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EmulatedDeviceScope scope;
        UploadFixture f(30, 20);
        f.ortho = r.ortho;
        f.L = r.L;
        f.visco.assign(r.L * 600, TViscoM_GPU{0.0f, 0.0f, 1.0f});
        f.window = {1, 1, 28, 18};
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        ASSERT_EQ(CUDA_25D_LoadPML(r.layer < 0 ? 0 : 5, layer, r.layer < 0 ? 0 : r.layer), 0);
        LaunchLog log(scope.device);
        ASSERT_EQ(CUDA_25D_RunModeling(1), 0);
        EXPECT_EQ(log.Names(), (std::vector<std::string>{r.stress, r.velocity}));
        // A plane at rest stays exactly at rest.
        for (int k = 0; k < 9; ++k)
            for (int iz = 0; iz < 20; ++iz)
                for (int ix = 0; ix < 30; ++ix)
                    ASSERT_EQ(DeviceValue(k, ix, iz), std::complex<float>(0.0f, 0.0f))
                        << k << " " << ix << " " << iz;
    }
}

// Force sources go in before the stress update, stress sources after it; a
// step whose wavelet value is 0 injects nothing, and none after the wavelet ends.
TEST(DeviceKernels, SourceKernelAndItsPlaceInTheStep) {
    const std::string tau = "CUDA_Sim25d_Kernel_Step_Tau_ort", u = "CUDA_Sim25d_Kernel_Step_U";
    const struct {
        int type;
        const char* kernel;
        bool force;
    } rows[] = {
        {0, "CUDA_Sim25d_Kernel_ApplySigOmni", false},     {1, "CUDA_Sim25d_Kernel_ApplySigDipX", false},
        {2, "CUDA_Sim25d_Kernel_ApplySigDipY", false},     {3, "CUDA_Sim25d_Kernel_ApplySigDipZ", false},
        {4, "CUDA_Sim25d_Kernel_ApplySigMonX", true},      {5, "CUDA_Sim25d_Kernel_ApplySigMonY", true},
        {6, "CUDA_Sim25d_Kernel_ApplySigMonZ", true},      {7, "CUDA_Sim25d_Kernel_ApplySigCouple", false},
        {8, "CUDA_Sim25d_Kernel_ApplySigCouple", false},   {9, "CUDA_Sim25d_Kernel_ApplySigCouple", false},
        {10, "CUDA_Sim25d_Kernel_ApplySigSliding", false}, {11, nullptr, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        EmulatedDeviceScope scope;
        UploadFixture f(30, 20);
        f.sourceType = r.type;
        f.sources = {15 + 30 * 10};
        f.slip = {0.3};
        f.signal = {1.0f, 0.0f, 2.0f};
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        LaunchLog log(scope.device);
        ASSERT_EQ(CUDA_25D_RunModeling(4), 0);
        std::vector<std::string> expected;
        for (const int step : {0, 1, 2, 3}) {
            const bool inject = r.kernel && (step == 0 || step == 2);
            if (inject && r.force) expected.push_back(r.kernel);
            expected.push_back(tau);
            if (inject && !r.force) expected.push_back(r.kernel);
            expected.push_back(u);
        }
        EXPECT_EQ(log.Names(), expected);
    }
}

// Receivers are read after each step by the CPU plane job's rule: the reading
// after a step that began at time t belongs to sample S = int((t - start) /
// interval + 1e-5) and fills every row since the previous reading.
TEST(DeviceReceivers, RowsFollowTheCpuReadings) {
    const struct {
        const char* name;
        double time, start, end, interval; // in units of dt
        std::vector<std::pair<int, int>> rows;
    } cases[] = {
        {"every step", 0, 0, 4, 1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"first reading at sample 3", 3, 0, 10, 1, {{1, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {"three samples a step", 0, 0, 12, 1.0 / 3, {{0, 0}, {1, 3}, {4, 6}, {7, 9}, {10, 12}}},
        {"a sample every second step", 0, 0, 3, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {"before the record starts", 0, 2, 4, 1, {{0, 0}, {1, 1}, {2, 2}}},
        {"past the last sample", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedDeviceScope scope;
        UploadFixture f(30, 20);
        f.receivers = {15 + 30 * 10};
        f.time = c.time * 1e-3;
        f.recStart = c.start * 1e-3;
        f.recEnd = c.end * 1e-3;
        f.recInterval = c.interval * 1e-3;
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        LaunchLog log(scope.device);
        ASSERT_EQ(CUDA_25D_RunModeling(5), 0);
        std::vector<std::pair<int, int>> rows;
        for (const Launched& l : log.launches)
            if (l.kernel == EKernel::CUDA_Sim25d_Kernel_RecordSeisAvg)
                rows.push_back({l.rowFirst, l.rowLast});
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(CUDA_25D_RecordedSamples(), c.rows.back().second + 1);
    }
}

// A failing launch ends the call with its code and tag; the steps before it stay done.
TEST(DeviceKernels, FailingLaunchNamesItsStep) {
    const struct {
        int launch; // of the second step: force source, stress, velocity, receivers
        const char* place;
    } rows[] = {{1, "ApSyg"}, {2, "Model(T)"}, {3, "Model(U)"}, {4, "Model(Seis)"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.place);
        EmulatedDeviceScope scope;
        UploadFixture f(30, 20);
        f.sourceType = 6;
        f.sources = {15 + 30 * 10};
        f.signal = {1.0f, 1.0f};
        f.receivers = {15 + 30 * 8};
        ASSERT_EQ(CUDA_25D_LoadData(f.Upload()), 0);
        ASSERT_EQ(CUDA_25D_RunModeling(1), 0);
        scope.device.FailCall(r.launch, 719);
        EXPECT_EQ(CUDA_25D_RunModeling(3), 719);
        const std::string text = CUDA_Error_Explain(719);
        EXPECT_EQ(text.rfind(std::string("Error 719 (in ") + r.place + ")", 0), 0u) << text;
        EXPECT_NEAR(CUDA_25D_Time(), r.launch == 4 ? 2e-3 : 1e-3, 1e-9); // dt is 1 ms in single precision
    }
    EmulatedDeviceScope scope;
    EXPECT_EQ(CUDA_25D_RunModeling(1), kGpuNoPlane);
}

} // namespace
