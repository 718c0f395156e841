// The plane job on the emulated device: a plane whose device step, snapshot
// download or field fails is lost with its messages, writes no trace files
// and leaves nothing on the device; a failed snapshot download does not stop
// the later snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GpuTestSupport.h"
#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "gpu/GpuComputeDevice.h"
#include "gpu/GpuGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/RunControl.h"

namespace {

struct JobRun {
    bool computed = false;
    std::string printed;
    std::vector<std::string> calls; // the device calls, in order
};

// Plane k2 = 0 of shot 1 of the layered model, computed by the plane job on an
// emulated device that arm prepares, in the working directory.
JobRun RunPlaneJob(const std::function<void(CEmulatedDevice&)>& arm) {
    CRunGlobalsGuard guard;
    PrepareLayersRun(LayersTask());
    CCalc25D calc(400, 340, 5e-5f, 10.0f, 10.0f);
    int type, first = 0, last = 0, nK2, lines;
    double k2a, k2b, y0, y1, y2;
    JobRun run;
    run.printed = Printed([&] {
        EXPECT_EQ(ReadTask(calc, type, first, last, k2a, k2b, nK2, y0, y1, y2, lines), kTaskRead);
        EXPECT_TRUE(CreateTempFolder(true));
        g_Doc.m_ExplPoints.SetCurPoint(1);
        EXPECT_TRUE(CreateTempFolder(false));
    });
    calc.m_nShot = 1;

    EmulatedDeviceScope scope;
    CGpuComputeDevice device;
    SetComputeDevice(&device);
    g_nGPU = 1;
    arm(scope.device);
    run.printed = Printed([&] { run.computed = sim25_calc_step(calc, 0.0, 0, 100); });
    SetComputeDevice(nullptr);
    for (const char* name : scope.device.CallNames())
        run.calls.push_back(name);
    EXPECT_EQ(scope.device.LiveAllocations(), 0u) << "the plane stays on the device";
    return run;
}

// Number (from 1) of the n-th call named `name` after the first call named `after`.
long CallNumber(const std::vector<std::string>& calls, const char* after, const char* name, int n) {
    size_t i = 0;
    while (i < calls.size() && calls[i] != after)
        ++i;
    for (; i < calls.size(); ++i)
        if (calls[i] == name && --n == 0) return static_cast<long>(i) + 1;
    return 0;
}

std::string PlaneFile(const char* component) {
    return std::string("layers/1/") + component + "-1(k2=0).rec";
}

std::string SnapshotFile(const char* component, const char* t) {
    return std::string("layers/1/snap_") + component + "-1(k2=0,t=" + t + ").qvf";
}

} // namespace

TEST(DevicePlaneJob, AFailureOnTheDeviceLosesThePlane) {
    JobRun plain;
    {
        CScratchFolder folder;
        plain = RunPlaneJob([](CEmulatedDevice&) {});
        ASSERT_TRUE(plain.computed) << plain.printed;
        EXPECT_NE(plain.printed.find("Calculation on GPU successfully complete!\n"), std::string::npos);
        EXPECT_TRUE(FileExists(PlaneFile("imUz")));
        EXPECT_TRUE(FileExists(SnapshotFile("imUc", "0.04")));
    }
    // The stepping launches kernels and downloads nothing until the first snapshot.
    const long step = CallNumber(plain.calls, "Launch", "Launch", 30);
    const long snapshot = CallNumber(plain.calls, "Launch", "Memcpy", 1);
    ASSERT_GT(step, 0);
    ASSERT_GT(snapshot, step);

    const struct {
        const char* name;
        std::function<void(CEmulatedDevice&)> arm;
        std::vector<const char*> lines;
        bool laterSnapshots; // the snapshots after the failure are written
    } rows[] = {
        {"step",
         [step](CEmulatedDevice& d) { d.FailCall(step, 719); },
         {"Error! CUDA: Error running simulation on GPU!\n", "DETAILS: Error 719 (in Model("},
         false},
        {"snapshot download",
         [snapshot](CEmulatedDevice& d) { d.FailCall(snapshot, 2); },
         {"Error! CUDA: Error copying snapshot from DEVICE to HOST!\n",
          "DETAILS: Error 2 (in MemCpySnDH2): cudaErrorMemoryAllocation:\n"},
         true},
        {"field not a number",
         [](CEmulatedDevice& d) {
             long launches = 0;
             d.SetAfterLaunch([launches](const TKernelLaunch&) mutable {
                 if (++launches == 30)
                     SetDeviceValue(3, gpu25d::dLoc.nx / 2, gpu25d::dLoc.nz / 2,
                                    {std::numeric_limits<float>::quiet_NaN(), 0.0f});
             });
         },
         {"!!!WARNING: The calculation scheme is unstable: further calculations are impossible! Please "
          "decrease dt.\n"},
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CScratchFolder folder;
        const JobRun run = RunPlaneJob(r.arm);
        EXPECT_FALSE(run.computed);
        for (const char* line : r.lines)
            EXPECT_NE(run.printed.find(line), std::string::npos) << line << run.printed;
        EXPECT_NE(run.printed.find("sim25_calc_step returns 'false'"), std::string::npos);
        EXPECT_EQ(run.printed.find("Calculation on GPU successfully complete!"), std::string::npos);
        EXPECT_FALSE(FileExists(PlaneFile("reUx")));
        EXPECT_FALSE(FileExists(SnapshotFile("imUc", "0.04")));
        EXPECT_EQ(FileExists(SnapshotFile("imUc", "0.08")), r.laterSnapshots);
    }
}
