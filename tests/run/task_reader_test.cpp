// The task reader on the tests' layered model: grid and time steps, k2 and
// receiver-line sampling, shot ranges, rotation names, templates, the
// undersampling draw and the legacy task file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/ComputeDevice.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"

namespace {

// What ReadTask hands back.
struct TaskRead {
    int code = -100;
    int taskType = -1, firstShot = 0, lastShot = 0, nK2 = 0, nLines = 0;
    double k2First = 0, k2Last = 0, yOffset = 0, firstLineY = 0, lastLineY = 0;
    std::string printed;
    std::unique_ptr<CCalc25D> calc;
};

TaskRead Read(int firstShot = 0, int lastShot = 0) {
    TaskRead r;
    r.firstShot = firstShot;
    r.lastShot = lastShot;
    r.calc.reset(new CCalc25D(400, 340, 5e-5f, 10.0f, 10.0f));
    r.printed = Printed([&] {
        r.code = ReadTask(*r.calc, r.taskType, r.firstShot, r.lastShot, r.k2First, r.k2Last, r.nK2, r.yOffset,
                          r.firstLineY, r.lastLineY, r.nLines);
    });
    return r;
}

TaskRead ReadLayers(const std::vector<std::pair<std::string, std::string>>& extra) {
    PrepareLayersRun(LayersTask(extra));
    return Read();
}

} // namespace

TEST(TaskReader, GridStepsAreEqualAndTheTimeStepStable) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    // dx = dz: the larger of two different steps.
    TaskRead r = ReadLayers({{"[2.5D]", "dz = 20"}});
    ASSERT_EQ(r.code, 0) << r.printed;
    EXPECT_EQ(r.calc->m_fDx, 20.0f);
    EXPECT_EQ(r.calc->m_fDz, 20.0f);
    EXPECT_NE(r.printed.find("  dX=10 differs from dZ=20. Both dX and dZ are changed to 20\n"),
              std::string::npos);
    // Grid of the model's 200 x 100 m at 20 m plus a border of 58 cells on each side.
    EXPECT_EQ(r.calc->m_nx, 11 + 116);
    EXPECT_EQ(r.calc->m_nz, 6 + 116);

    // A time step above the limit 0.64 * dx / (1.4618326 * fastest P-velocity 2600 m/s).
    r = ReadLayers({{"[2.5D]", "dt = 0.01"}});
    ASSERT_EQ(r.code, 0) << r.printed;
    const float limit = static_cast<float>(0.64 * (10.0 / 2600.0) / 1.4618326099921428);
    EXPECT_EQ(r.calc->m_fDt, limit);
    EXPECT_EQ(g_Doc.m_Header.Range(RG_G, RA_T).step, static_cast<double>(limit));
    EXPECT_NE(r.printed.find("dT=0.01 is bigger then stability threshold"), std::string::npos);

    // Without steps in the task: the model's step, capped for the slowest shear
    // wave (900 m/s, eight points per 25 Hz wavelength, then halved twice).
    PrepareLayersRun("[modeling]\nModel Name = layers.vek\n");
    r = Read();
    ASSERT_EQ(r.code, 0) << r.printed;
    EXPECT_EQ(r.calc->m_fDx, static_cast<float>(0.5 * 900.0 / (8 * 25) * 0.5));
    EXPECT_EQ(r.calc->m_fDz, r.calc->m_fDx);

    r = ReadLayers({{"[2.5D]", "dx = 0"}});
    EXPECT_EQ(r.code, kTaskInvalid);
    EXPECT_NE(r.printed.find("Key '[2.5D]\\dx'"), std::string::npos) << r.printed;
}

// The layered model (25 Hz Ricker, shear velocities from 900 m/s, P from
// 1800 to 2600 m/s, a 0.1 s record) read with the given k2 keys only.
static TaskRead ReadK2Keys(const std::vector<std::string>& keys) {
    std::string task = "[modeling]\nModel Name = layers.vek\n[2.5D]\ndx = 10\ndz = 10\ndt = 0.001\n";
    for (const std::string& k : keys)
        task += k + "\n";
    PrepareLayersRun(task);
    return Read();
}

// The upper edge of a Ricker wavelet's band: its amplitude spectrum
// (f/f0)^2 exp(1 - (f/f0)^2) (peak 1 at f0) falls to 1/100 there.
static double RickerBandEdge(double f0) {
    double lo = 1, hi = 10; // in (f/f0)^2
    for (int i = 0; i < 100; ++i) {
        const double x = 0.5 * (lo + hi);
        (x * std::exp(1 - x) > 0.01 ? lo : hi) = x;
    }
    return f0 * std::sqrt(lo);
}

TEST(TaskReader, K2SamplingWithoutEndsCoversTheSlowestWaveOfTheBandUnderTheFlatTaper) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    // 2 pi f / vs at the band's edge, where the synthesis taper (flat to
    // 0.999 up to 0.62 of the range) has to be flat.
    const double needed = 2 * 3.141592653589793 * RickerBandEdge(25) / 900;
    const double k2max = needed / 0.6;
    // The taper of the gather synthesis at the needed wave number.
    const double c1 = 1 / std::tan(0.4 * 3.141592653589793), c2 = 0.49 * 3.141592653589793 / k2max;
    EXPECT_GT(1 / std::sqrt(1 + std::pow(c1 * std::tan(c2 * needed), 8)), 0.999);

    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int n; // 0: the default count
    };
    const Case cases[] = {
        {"noKeys", {}, 0},
        {"countZero", {"Number of k2 = 0"}, 0},
        {"evenCountIsRaised", {"Number of k2 = 10"}, 11},
        {"firstAloneDerivesBoth", {"First k2 = -0.01"}, 0},
        {"stepWithoutEnds", {"Step of k2 = 0.1"}, static_cast<int>(2 * k2max / 0.1 + 0.5) | 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskRead r = ReadK2Keys(c.keys);
        ASSERT_EQ(r.code, 0) << r.printed;
        EXPECT_NEAR(r.k2Last, k2max, 0.01 * k2max);
        EXPECT_EQ(r.k2First, -r.k2Last);
        if (c.n > 0) {
            EXPECT_EQ(r.nK2, c.n);
            continue;
        }
        // The crossline period of the step outlasts twice the fastest P wave's
        // (2600 m/s) run over the record, and is the coarsest odd count that does.
        ASSERT_EQ(r.nK2 % 2, 1);
        const double span = r.k2Last - r.k2First;
        EXPECT_GT(2 * 3.141592653589793 / (span / (r.nK2 - 1)), 2 * 2600 * 0.1);
        EXPECT_LE(2 * 3.141592653589793 / (span / (r.nK2 - 3)), 2 * 2600 * 0.1);
        char line[128];
        std::snprintf(line, sizeof(line), "  %d k2 from %g to %g step %g\n", r.nK2, r.k2First, r.k2Last,
                      span / (r.nK2 - 1));
        EXPECT_NE(r.printed.find(line), std::string::npos) << r.printed;
    }
}

TEST(TaskReader, K2SamplingWithBothEndsKeepsThem) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int n;
        double first, last;
    };
    const Case cases[] = {
        {"bothEndsAndAStep",
         {"Number of k2 = 0", "First k2 = -0.01", "Last k2 = 0.01", "Step of k2 = 0.005"},
         5,
         -0.01,
         0.01},
        {"bothEndsAndACount", {"Number of k2 = 8", "First k2 = -0.03", "Last k2 = 0.01"}, 9, -0.03, 0.01},
        {"bothEndsWithoutCount", {"Number of k2 = 0", "First k2 = -0.01", "Last k2 = 0.01"}, 1, 0, 0},
        {"equalEnds", {"Number of k2 = 5", "First k2 = 0.02", "Last k2 = 0.02"}, 1, 0.02, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskRead r = ReadK2Keys(c.keys);
        ASSERT_EQ(r.code, 0) << r.printed;
        EXPECT_EQ(r.nK2, c.n);
        EXPECT_EQ(r.k2First, c.first);
        EXPECT_EQ(r.k2Last, c.last);
    }
}

TEST(TaskReader, ReceiverLines) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;
        int n;
        double first, last;
    };
    const Case cases[] = {
        {"offsetOnly", {{"[2.5D]", "Y offset = 30"}}, 1, 30, 30},
        {"byStep",
         {{"[2.5D]", "First line Y = 0"},
          {"[2.5D]", "Last line Y = 200"},
          {"[2.5D]", "Step of Y between lines = 50"}},
         5,
         0,
         200},
        {"byCount",
         {{"[2.5D]", "First line Y = -100"},
          {"[2.5D]", "Last line Y = 100"},
          {"[2.5D]", "Number of lines = 3"}},
         3,
         -100,
         100},
        {"lastMissing", {{"[2.5D]", "Y offset = 7"}, {"[2.5D]", "First line Y = 0"}}, 1, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskRead r = ReadLayers(c.keys);
        ASSERT_EQ(r.code, 0) << r.printed;
        EXPECT_EQ(r.nLines, c.n);
        EXPECT_EQ(r.firstLineY, c.first);
        EXPECT_EQ(r.lastLineY, c.last);
    }
    const TaskRead r = ReadLayers(
        {{"[2.5D]", "First line Y = 0"}, {"[2.5D]", "Last line Y = 200"}, {"[2.5D]", "Number of lines = 0"}});
    EXPECT_EQ(r.code, kTaskInvalid) << r.printed;
}

TEST(TaskReader, ShotRangesAreLimitedToTheModel) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;
        int first, last;
    };
    const Case cases[] = {
        {"theModelsOwnRange", {}, 1, 2},
        {"zeroAndBeyond", {{"[modeling]", "First Point = 0"}, {"[modeling]", "Last Point = 99"}}, 1, 2},
        {"firstAboveLast", {{"[modeling]", "First Point = 5"}, {"[modeling]", "Last Point = 3"}}, 2, 2},
        {"one", {{"[modeling]", "First Point = 2"}, {"[modeling]", "Last Point = 2"}}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskRead r = ReadLayers(c.keys);
        ASSERT_EQ(r.code, 0) << r.printed;
        EXPECT_EQ(r.firstShot, c.first);
        EXPECT_EQ(r.lastShot, c.last);
    }
}

TEST(TaskReader, TaskTypesAndLayeredModes) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    struct Case {
        const char* value;
        int type;
    };
    const Case cases[] = {{"step1", 1},     {"gathers-only", 2}, {"Gathers", 0}, {"merge", 3},
                          {"snapshots", 4}, {"qvf", 5},          {"all", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TaskRead r = ReadLayers({{"[TASK]", std::string("taskType = ") + c.value}});
        ASSERT_EQ(r.code, 0) << r.printed;
        EXPECT_EQ(r.taskType, c.type);
    }
    // A layered mode returns before the model name is looked at.
    PrepareLayersRun("[modeling]\nRun Computation = HaskelModel\n");
    EXPECT_EQ(Read().code, kTaskLayeredModel);
    PrepareLayersRun("[modeling]\nRun Computation = Haskel ; AVO\n");
    EXPECT_EQ(Read().code, kTaskNoModelName);
}

TEST(TaskReader, RotationAndTemplateShapeTheNames) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    // "azimuth from" is not read as "azimuth": no rotation.
    TaskRead r = ReadLayers({{"[3dRotation]", "azimuth from = -30"}});
    ASSERT_EQ(r.code, 0) << r.printed;
    EXPECT_STREQ(g_strModelNameP, "layers");
    EXPECT_FALSE(r.calc->m_b3dRotation);

    r = ReadLayers({{"[3dRotation]", "azimuth = 30"},
                    {"[3dRotation]", "azimuth from = -30"},
                    {"[3dRotation]", "azimuth kol = 3"},
                    {"[3dRotation]", "azimuth step = 30"}});
    ASSERT_EQ(r.code, 0) << r.printed;
    EXPECT_STREQ(g_strModelNameP, "layers390");
    EXPECT_STREQ(r.calc->m_szModelName, "layers");
    EXPECT_EQ(r.calc->m_nAzimuthFrom, 330);
    EXPECT_EQ(r.calc->m_fAzimuth, 390.0f);

    r = ReadLayers({{"[modeling]", "File Template = %s_%s"}});
    ASSERT_EQ(r.code, 0) << r.printed;
    EXPECT_TRUE(FileExists("layers_Wave-1.qvf"));
    r = ReadLayers({{"[modeling]", "File Template = %s_%s_%s"}});
    EXPECT_EQ(r.code, kTaskInvalid);
    EXPECT_NE(r.printed.find("File Template"), std::string::npos) << r.printed;
}

TEST(TaskReader, UndersamplingIsDrawnTheSameWayEveryTime) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"[2.5D]", "Number of k2 = 41"}, {"[undersampling]", "max = 4"}, {"[undersampling]", "min = 1"}};
    TaskRead r = ReadLayers(keys);
    ASSERT_EQ(r.code, 0) << r.printed;
    ASSERT_TRUE(g_pbUseK2Flags);
    ASSERT_EQ(g_nUseK2Flags, 41);
    const std::vector<bool> first(g_pbUseK2Flags.get(), g_pbUseK2Flags.get() + 41);
    // k2 = 0 (index 20) and its neighbours are kept; the kept planes mirror
    // about it and thin out towards the ends.
    EXPECT_TRUE(first[20]);
    EXPECT_TRUE(first[19]);
    EXPECT_TRUE(first[21]);
    int kept = 0;
    for (int i = 0; i < 41; ++i) {
        EXPECT_EQ(first[i], first[40 - i]) << i;
        kept += first[i];
    }
    EXPECT_LT(kept, 41);
    EXPECT_GT(kept, 41 / 4);
    EXPECT_EQ(g_nK2InterpolationOrder, 1);

    // The draw is fixed: the same in every process, run and build.
    std::string pattern;
    for (bool f : first)
        pattern += f ? '1' : '0';
    EXPECT_EQ(pattern, "00010001101010111111111111101010110001000");
    r = ReadLayers(keys);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(std::vector<bool>(g_pbUseK2Flags.get(), g_pbUseK2Flags.get() + 41), first);

    r = ReadLayers({{"[2.5D]", "Number of k2 = 41"}});
    EXPECT_FALSE(g_pbUseK2Flags);
}

TEST(TaskReader, OnlyAProgramWithADeviceReadsTheDeviceKeys) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    // A device back end that is never asked to compute.
    struct CIdleDevice : IComputeDevice {
        int ChooseDevice() override { return 0; }
        EDevicePlane RunPlane(CPlaneJob&) override { return EDevicePlane::kFailed; }
    } device;
    const std::vector<std::pair<std::string, std::string>> keys = {{"[GPU]", "Use CUDA = 0"},
                                                                   {"[GPU]", "Device = 3"}};
    for (const bool withDevice : {false, true}) {
        SCOPED_TRACE(withDevice);
        SetComputeDevice(withDevice ? &device : nullptr);
        TaskRead r = ReadLayers(keys);
        ASSERT_EQ(r.code, 0) << r.printed;
        EXPECT_EQ(g_bUseCUDA, !withDevice);
        EXPECT_EQ(g_nCUDA_Device, withDevice ? 3 : -1);
        // A task without the section names the missing keys only where they are read.
        r = ReadLayers({});
        SetComputeDevice(nullptr);
        ASSERT_EQ(r.code, 0) << r.printed;
        EXPECT_EQ(r.printed.find("[GPU]") != std::string::npos, withDevice) << r.printed;
        EXPECT_TRUE(g_bUseCUDA);
        EXPECT_EQ(g_nCUDA_Device, -1);
    }
}

TEST(TaskReader, LegacyFileSamplesK2AsItSays) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    // Five k2 from -0.02 in steps of 0.01 end at 0.02.
    WriteTextFile("Sim25D.in", "10 10 0.001 20\n-0.02 5 0.01\n25\n2000 1500 800 0 0 0 0 0\n0 0\n1\n"
                               "30 60 0.1 0.2\n0.1 0.2 0.3\n");
    const TaskRead r = Read();
    ASSERT_EQ(r.code, 0) << r.printed;
    EXPECT_EQ(r.nK2, 5);
    EXPECT_FLOAT_EQ(static_cast<float>(r.k2First), -0.02f);
    EXPECT_FLOAT_EQ(static_cast<float>(r.k2Last), 0.02f);
    EXPECT_EQ(r.yOffset, 25);
    EXPECT_STREQ(g_strModelNameP, "tmp");
    EXPECT_EQ(r.firstShot, 1);
    EXPECT_EQ(r.lastShot, 1);
    // A homogeneous medium with one fracture set in every cell.
    EXPECT_NE(r.printed.find("A=\n"), std::string::npos);
}

TEST(TaskReader, LegacySnapshotsComeAtTheTimesAskedFor) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    struct Case {
        double a, b, c; // first, second and last snapshot time
        double step;    // the smaller spacing of the three
    };
    const Case cases[] = {{0.1, 0.2, 0.3, 0.1}, {0.1, 0.15, 0.3, 0.05}, {0.05, 0.25, 0.3, 0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        WriteTextFile("Sim25D.in", "10 10 0.001 20\n0 1 0\n0\n2000 1500 800 0 0 0 0 0\n0 0\n0\n" +
                                       std::to_string(c.a) + " " + std::to_string(c.b) + " " +
                                       std::to_string(c.c) + "\n");
        const TaskRead r = Read();
        ASSERT_EQ(r.code, 0) << r.printed;
        // Every step of the spacing from the first time to the end of the record at 0.64 s.
        const std::vector<double> times = SnapshotTimes();
        ASSERT_EQ(times.size(), static_cast<size_t>((0.64 - c.a) / c.step + 1e-6) + 1);
        for (size_t k = 0; k < times.size(); ++k)
            EXPECT_NEAR(times[k], c.a + k * c.step, 1e-9) << k;
        for (double t : {c.a, c.b, c.c})
            EXPECT_TRUE(std::any_of(times.begin(), times.end(), [t](double u) {
                return std::fabs(u - t) < 1e-9;
            })) << t;
    }
}

TEST(TaskReader, TheModelNameWithoutItsExtensionNamesTheRunFiles) {
    CScratchFolder folder;
    CRunGlobalsGuard guard;
    std::filesystem::create_directories("data/set.v2");
    struct Case {
        const char* file; // also the "Model Name"
        int code;
        const char* base;
    };
    const Case cases[] = {
        {"layers.vek", kTaskRead, "layers"},
        {"data/layers.vek", kTaskRead, "data/layers"},
        // A leading dot starts a hidden name, not an extension: the run's
        // folder must never become the model's own folder "data/".
        {"data/.vek", kTaskRead, "data/.vek"},
        {"data/set.v2/layers", kTaskRead, "data/set.v2/layers"},
        {"data/", kTaskInvalid, nullptr},
        {"", kTaskInvalid, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.code == kTaskRead) CopyFixture("run", "layers.vek", c.file);
        WriteTextFile("runtask.ini", std::string("[modeling]\nModel Name = ") + c.file + "\n");
        const TaskRead r = Read();
        EXPECT_EQ(r.code, c.code) << r.printed;
        if (c.base) {
            EXPECT_STREQ(g_strModelNameP, c.base);
        }
    }
}
