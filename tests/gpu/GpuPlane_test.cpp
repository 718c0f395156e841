// The plane job's device path: a failed upload leaves the plane to the CPU,
// device calls per pass of the time loop, and the messages of failed steps.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "GpuTestSupport.h"
#include "fdengine/FdGlobals.h"
#include "gpu/Cuda25D.h"
#include "gpu/GpuGlobals.h"

namespace {

// Index (from 1) of the first call named `name` of a plane's upload.
long UploadCall(const PlaneSetup& s, const char* name, int nth = 1) {
    EmulatedDeviceScope scope;
    CPlaneDriver driver(s);
    EXPECT_TRUE(driver.Prepare());
    CGpuPlane gpu;
    GpuPlaneTimes times;
    times.end = 1.0;
    EXPECT_EQ(gpu.Upload(driver.Calc(), times, s.signal), EGpuUpload::kOnDevice);
    const auto& names = scope.device.CallNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (std::string(names[i]) == name && --nth == 0) return static_cast<long>(i) + 1;
    return 0;
}

// An upload that fails prints why and leaves a calculator the CPU time loop
// can step: a visco-elastic plane set up for the GPU, which keeps no CPU
// relaxation memories, is then computed exactly as on a CPU process.
TEST(GpuPlaneUpload, FailedUploadLeavesThePlaneToTheCpu) {
    constexpr int kSteps = 60;
    TestPlane p;
    p.name = "visco";
    p.general = true;
    p.L = 2;
    const PlaneSetup s = MakePlane(p);
    const PlaneRun reference = RunPlane(s, kSteps);
    ASSERT_TRUE(reference.ok);

    const struct {
        const char* name;
        const char* call;
        int nth;
        const char* message;
        const char* place;
    } rows[] = {
        {"plane", "Malloc", 3,
         "Error! CUDA: Unable to copy data into DEVICE memory. Possible out of memory on GPU!\n",
         "AllocGrid"},
        {"layer", "Memcpy", 30,
         "Error! CUDA: Unable to copy PML into DEVICE memory. Possible out of memory on GPU!\n",
         "Memcpy(pmlAXL)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const long failing = UploadCall(s, r.call, r.nth);
        ASSERT_GT(failing, 0);
        EmulatedDeviceScope scope;
        g_nGPU = 1; // the plane is set up on a process that computes on the GPU
        CPlaneDriver driver(s);
        ASSERT_TRUE(driver.Prepare());
        ASSERT_EQ(driver.Calc().m_pViscoG, nullptr);
        scope.device.FailCall(failing, 2);
        CGpuPlane gpu;
        GpuPlaneTimes times;
        times.end = 1.0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(gpu.Upload(driver.Calc(), times, s.signal), EGpuUpload::kRedoOnCpu);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(r.message), std::string::npos) << out;
        EXPECT_NE(
            out.find(std::string("DETAILS: Error 2 (in ") + r.place + "): cudaErrorMemoryAllocation:\n"),
            std::string::npos)
            << out;
        EXPECT_EQ(scope.device.LiveAllocations(), 0u);

        g_nGPU = 0;
        PlaneTraces traces;
        ASSERT_TRUE(driver.Run(kSteps, &traces));
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(traces.traces[b], reference.traces.traces[b]) << "buffer " << b;
    }
}

// One step per pass while the source taper rises or snapshots are taken;
// afterwards up to 20, never past the end of the loop.
TEST(GpuPlaneStepping, StepsPerPassOfTheTimeLoop) {
    const struct {
        const char* name;
        bool taper, snapshots;
        double start;
        std::vector<int> steps; // steps of the first passes
    } rows[] = {
        {"full taper", false, false, 0.0, {20, 20, 20, 20, 20, 1}},
        {"near the end", false, false, 0.0912, {9, 1}},
        {"snapshots", false, true, 0.0, {1, 1, 1}},
        {"taper rising", true, false, 0.0, {1, 1, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EmulatedDeviceScope scope;
        TestPlane p;
        p.name = "plane";
        PlaneSetup s = MakePlane(p);
        const bool taper = r.taper;
        s.afterSources = [taper](CCalc25D& calc) {
            if (taper) calc.m_dSuppressFreq = 10.0;
        };
        CPlaneDriver driver(s);
        ASSERT_TRUE(driver.Prepare());
        GpuPlaneTimes times;
        times.start = r.start;
        times.end = 0.1;
        CGpuPlane gpu;
        ASSERT_EQ(gpu.Upload(driver.Calc(), times, s.signal), EGpuUpload::kOnDevice);
        double t = r.start;
        for (const int n : r.steps) {
            const double before = t;
            ASSERT_TRUE(gpu.Advance(t, r.snapshots));
            EXPECT_NEAR((t - before) / 1e-3, n, 1e-3);
        }
    }
}

// Failed device steps print the plane job's lines; NaN tells an unstable plane.
TEST(GpuPlaneStepping, FailuresAndInstability) {
    EmulatedDeviceScope scope;
    TestPlane p;
    p.name = "plane";
    PlaneSetup s = MakePlane(p);
    s.afterSources = [](CCalc25D& calc) { calc.m_nBorder = 3; };
    CPlaneDriver driver(s);
    ASSERT_TRUE(driver.Prepare());
    GpuPlaneTimes times;
    times.end = 0.1;
    times.recordEnd = 0.05;
    times.sampleInterval = 1e-3;
    CGpuPlane gpu;
    ASSERT_EQ(gpu.Upload(driver.Calc(), times, s.signal), EGpuUpload::kOnDevice);
    auto captured = [](auto call) {
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    };

    double t = 0.0;
    scope.device.FailCall(1, 719); // the stress update of the first step
    std::string out = captured([&] { EXPECT_FALSE(gpu.Advance(t, true)); });
    EXPECT_NE(out.find("Error! CUDA: Error running simulation on GPU!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DETAILS: Error 719 (in Model(T)): cudaErrorLaunchFailure:\n"), std::string::npos)
        << out;
    ASSERT_TRUE(gpu.Advance(t, true));

    std::vector<float> grid(34 * 28);
    EXPECT_EQ(gpu.Snapshot(2, grid.data()), EGpuResult::kOk);
    scope.device.FailCall(1, 2);
    out = captured([&] { EXPECT_EQ(gpu.Snapshot(2, grid.data()), EGpuResult::kFailed); });
    EXPECT_NE(out.find("Error! CUDA: Error copying snapshot from DEVICE to HOST!\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("DETAILS: Error 2 (in MemCpySnDH2): "), std::string::npos) << out;

    std::vector<float> traces[8];
    float* buffers[8];
    for (int b = 0; b < 8; ++b) {
        traces[b].assign(51 * kTestReceivers, 0.0f);
        buffers[b] = traces[b].data();
    }
    scope.device.FailCall(1, 2);
    out = captured([&] { EXPECT_EQ(gpu.Seismograms(buffers), EGpuResult::kFailed); });
    EXPECT_NE(out.find("Calculation on GPU successfully complete!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error! CUDA: Error copying seismorgam from DEVICE to HOST!\n"), std::string::npos)
        << out;

    SetDeviceValue(3, 12, 20, {std::numeric_limits<float>::quiet_NaN(), 0.0f}); // t11 at the first receiver
    ASSERT_TRUE(gpu.Advance(t, true));
    EXPECT_EQ(gpu.Snapshot(3, grid.data()), EGpuResult::kUnstable);
    EXPECT_EQ(gpu.Seismograms(buffers), EGpuResult::kUnstable);
    EXPECT_GT(scope.device.LiveAllocations(), 0u); // kept until the plane is released
}

} // namespace
