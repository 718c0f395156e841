// The sim25d program as a user runs it: banner and messages, exit codes of
// the failures a user meets, the plane files it leaves, reruns that find
// their planes, stale planes, thread counts and the legacy task file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "foundation/Size.h"
#include "tracefiles/QvfHeader.h"

namespace {

// The k2 planes of the layered task's five values from -k2max to k2max,
// k2max = 2 pi 25 Hz / 1800 m/s = 0.0872665 1/m,
// named cut to five decimals in gather files and rounded in snapshot files.
const char* const kLayerPlanes[] = {"0", "0.04363", "0.08726"};
const char* const kLayerSnapshotPlanes[] = {"0", "0.04363", "0.08727"};

} // namespace

TEST(Program, APlaneRunPrintsItsCourseAndLeavesThePlanesOfEveryShot) {
    for (const bool launcher : {false, true}) {
        SCOPED_TRACE(launcher ? "through the MPI launcher" : "started directly");
        CScratchFolder folder;
        PrepareLayersRun(LayersTask());
        const ProgramRun run = RunProgram({}, launcher ? 1 : 0);
        ASSERT_EQ(run.code, 0) << run.output;
        for (const char* line :
             {"main started.\n", "Sim25D_run started.\n", "0 of 1: MPI started!\n",
              "2.5D 64-bit Computation Engine version ",
              "This version will run on CPU only (no GPU support).\n", "\nK2 planes are being calculated.\n",
              "WorkDir directory 'layers' was created.\n", "MPI_Barrier started 1\n",
              "k2=0.0872665 (3 of 3).\n", "\nK2 calculation is finished...\n", "MPI_Barrier ended 5\n",
              "MPI_Finalize_our ended. The process returns 0\n", "The program has succeeded.\n",
              "The program has finished with result 0.\n"})
            EXPECT_NE(run.output.find(line), std::string::npos) << line;
        EXPECT_NE(ReadTextFile("Sim25D-0.log").find("K2 calculation is finished"), std::string::npos);
        // The CPU program has no device keys to look up.
        EXPECT_EQ(run.output.find("[GPU]"), std::string::npos) << run.output;
        EXPECT_TRUE(FileExists("layers+Wave25-1.qvf"));
        for (int shot : {1, 2})
            for (int plane = 0; plane < 3; ++plane) {
                for (const std::string& name : PlaneFiles("layers", shot, kLayerPlanes[plane]))
                    EXPECT_TRUE(FileExists(name)) << name;
                // Snapshots every 0.04 s of "ht" up to the end of the record.
                for (const char* t : {"0.04", "0.08"}) {
                    const std::string s = std::to_string(shot);
                    const std::string name = "layers/" + s + "/snap_imUz-" + s +
                                             "(k2=" + kLayerSnapshotPlanes[plane] + ",t=" + t + ").qvf";
                    EXPECT_TRUE(FileExists(name)) << name;
                }
            }
        EXPECT_EQ(FilesUnder("layers").size(), 2u * 3u * (8u + 8u * 2u) + 1u) << "planes, snapshots, record";
    }
}

TEST(Program, FailuresAUserMeetsEndWithTheirCodeAndMessage) {
    struct Case {
        const char* name;
        std::string task;    // empty: no task file at all
        bool model;          // the model file is present
        const char* blocker; // a plain file in the place of the temporary folder
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"noTaskFile", "", true, nullptr, 255,
         "Can not read 'Sim25D.in' file!\n\nThe computation is stopped.\n"},
        {"noModelName", "[modeling]\nDebug = 0\n", true, nullptr, 2, "\nReadTask exited with code 2\n"},
        {"unreadableModel", LayersTask(), false, nullptr, 3, "Can not load 'layers.vek' file!\n"},
        {"folderBlocked", LayersTask(), true, "layers", 255, "WorkDir directory 'layers' is inaccessible!\n"},
        {"badTemplate", LayersTask({{"[modeling]", "File Template = %s_%d"}}), true, nullptr, 4,
         "Key '[modeling]\\File Template'"},
        {"notANumber", LayersTask({{"[VSP]", "Radial Shots = many"}}), true, nullptr, 4,
         "has the value 'many'"},
        {"missingGrid", LayersTask({{"[modeling]", "Raster Model = velocities.qvf"}}), true, nullptr, 4,
         "the file 'velocities.qvf' cannot be read."},
        {"layeredMode",
         LayersTask({{"[modeling]", "Run Computation = Haskel"}, {"[Haskel]", "co-ordinate X = 100"}}), true,
         nullptr, 999 % 256, "\nReadTask exited with code 999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        if (c.model) CopyFixture("run", "layers.vek", "layers.vek");
        if (!c.task.empty()) WriteTextFile("runtask.ini", c.task);
        if (c.blocker) WriteTextFile(c.blocker, "not a folder");
        const ProgramRun run = RunProgram();
        EXPECT_EQ(run.code, c.code) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        if (c.blocker) {
            EXPECT_EQ(ReadTextFile(c.blocker), "not a folder");
        }
    }
}

TEST(Program, TheLauncherPassesTheExitCodeOn) {
    CScratchFolder folder;
    WriteTextFile("runtask.ini", "[modeling]\nDebug = 0\n");
    const ProgramRun run = RunProgram({}, 1);
    EXPECT_EQ(run.code, 2) << run.output;
}

TEST(Program, ARerunFindsItsPlanesAndAChangedModelComputesThemAgain) {
    CScratchFolder folder;
    PrepareLayersRun(LayersTask());
    ASSERT_EQ(RunProgram().code, 0);
    const std::string plane = PlaneFiles("layers", 1, "0.04363")[2];
    const std::vector<char> first = ReadBytes(plane);

    // Other threads do not change a plane.
    WriteTextFile("runtask.ini", LayersTask({{"[optimization]", "threads per process = 3"}}));
    ProgramRun run = RunProgram();
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(Occurrences(run.output, "were found"), 6) << run.output;

    // A faster top layer: every plane of both shots is stale.
    std::string model = ReadTextFile("layers.vek");
    model.replace(model.find("lp= 1800"), 8, "lp= 1900");
    WriteTextFile("layers.vek", model);
    run = RunProgram();
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(Occurrences(run.output, "were found"), 0) << run.output;
    EXPECT_NE(run.output.find("computed from another model or task"), std::string::npos) << run.output;
    EXPECT_NE(ReadBytes(plane), first);

    // A task key that shapes the planes makes them stale too.
    WriteTextFile("runtask.ini", LayersTask({{"[2.5D]", "Stress Direction = Z"}}));
    run = RunProgram();
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(Occurrences(run.output, "were found"), 0) << run.output;
}

TEST(Program, PlanesDoNotDependOnTheThreadCountOrThePlanesBefore) {
    // The same task with 1 and with 8 threads, and the last plane alone; the
    // record is long enough for the waves to reach the absorbing layers.
    struct Variant {
        const char* folder;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    const Variant variants[] = {
        {"one", {{"[optimization]", "threads per process = 1"}}},
        {"eight", {{"[optimization]", "threads per process = 8"}}},
        {"alone",
         {{"[2.5D]", "First k2 = 0.08726646259971647"}, {"[2.5D]", "Last k2 = 0.08726646259971647"}}},
    };
    CScratchFolder folder;
    for (const Variant& v : variants) {
        std::filesystem::create_directory(v.folder);
        std::filesystem::current_path(v.folder);
        PrepareLayersRun(LayersTask(v.keys));
        std::string model = ReadTextFile("layers.vek");
        model.replace(model.find("ft= 0 0.1 "), 10, "ft= 0 0.4 ");
        WriteTextFile("layers.vek", model);
        const ProgramRun run = RunProgram();
        std::filesystem::current_path("..");
        ASSERT_EQ(run.code, 0) << v.folder << "\n" << run.output;
    }
    const std::vector<std::string> files = FilesUnder("one/layers");
    ASSERT_EQ(files.size(), FilesUnder("eight/layers").size());
    for (const std::string& f : files) {
        if (f.find("run-inputs") != std::string::npos) continue;
        const std::string rest = f.substr(std::string("one/").size());
        EXPECT_EQ(ReadBytes(f), ReadBytes("eight/" + rest)) << rest;
        if (rest.find("k2=0.08726") != std::string::npos) {
            EXPECT_EQ(ReadBytes(f), ReadBytes("alone/" + rest)) << rest;
        }
    }
}

TEST(Program, APlaneFileThatCannotBeWrittenFailsTheRun) {
    CScratchFolder folder;
    PrepareLayersRun(LayersTask());
    // A folder holding a file where a plane file of shot 1 is to go.
    const std::string blocked = PlaneFiles("layers", 1, "0.04363")[5];
    std::filesystem::create_directories(blocked);
    WriteTextFile(blocked + "/keep", "user data");
    const ProgramRun run = RunProgram();
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("Error! The file '" + blocked + "' cannot be written: Is a directory."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ReadTextFile(blocked + "/keep"), "user data");
    // The failed plane does not count as computed: not all of its files are there.
    EXPECT_FALSE(FileExists(PlaneFiles("layers", 1, "0.04363")[7]));
}

TEST(Program, TheCommandLineShotRangeIsLimitedToTheModel) {
    CScratchFolder folder;
    PrepareLayersRun(LayersTask({{"[2.5D]", "First k2 = 0"}, {"[2.5D]", "Last k2 = 0"}}));
    const ProgramRun run = RunProgram({"ignored", "2", "9"});
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Shots 2 to 9 of the command line are limited to shots 2 to 2"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(FileExists("layers/1"));
    EXPECT_TRUE(FileExists(PlaneFiles("layers", 2, "0")[0]));
    EXPECT_FALSE(FileExists("layers/3"));
}

TEST(Program, TheLegacyTaskFileDescribesItsOwnMedium) {
    CScratchFolder folder;
    // dx dz dt f0 | first k2, count, step | Y | density vp vs eps del gam tilt azimuth | Qp Qs | sets |
    // snapshots
    WriteTextFile("Sim25D.in", "10 5 0.001 20\n0 1 0\n0\n2400 3000 1600 0 0 0 0 0\n0 0\n0\n0.1 0.2 0.3\n");
    // The legacy task asks for every phase.
    const ProgramRun run = RunProgram();
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Can not read 'runtask.ini' file!\n\nReading Sim25D.in...\n"),
              std::string::npos);
    EXPECT_NE(run.output.find("!! Both the values are set to their max: dx=dz=10!\n"), std::string::npos);
    EXPECT_TRUE(FileExists("signal.txt"));
    // The medium the file describes, not an empty model: the explosion in the
    // middle of the grid, 1115 m deep, reaches the receivers at the surface.
    CSizeN size;
    const std::vector<float> traces = ReadTraceFile("tmp+GathUz.sgy", size);
    ASSERT_EQ(size.cx, 284);
    EXPECT_TRUE(std::any_of(traces.begin(), traces.end(), [](float v) { return v != 0.0f; }));
    EXPECT_TRUE(std::all_of(traces.begin(), traces.end(), [](float v) { return std::isfinite(v); }));
    // The snapshots 0.1, 0.2 and 0.3 s asked for, and every 0.1 s after
    // them up to the end of the record at 0.64 s.
    const std::vector<char> bytes = ReadBytes("tmp+Snap25-1.qvf");
    ASSERT_GE(bytes.size(), sizeof(QVF_FILEHEADER));
    QVF_FILEHEADER h;
    std::memcpy(&h, bytes.data(), sizeof(h));
    EXPECT_EQ(h.nSize[2], 6);
    EXPECT_FLOAT_EQ(h.fAxis3[0], 0.1f);
    EXPECT_FLOAT_EQ(h.fAxis3[1], 0.6f);
    EXPECT_FLOAT_EQ(h.fAxis3[2], 0.1f);
    EXPECT_EQ(bytes.size(), sizeof(h) + 4u * h.nSize[0] * h.nSize[1] * 6 * 4);
}

TEST(Program, AnUnstablePlaneFailsTheRunAndLeavesNoPlaneFiles) {
    CScratchFolder folder;
    // A time step three times above the stability limit of 10 m cells at 3000 m/s.
    WriteTextFile("Sim25D.in", "10 10 0.01 20\n0 1 0\n0\n2400 3000 1600 0 0 0 0 0\n0 0\n0\n0.1 0.2 0.3\n");
    const ProgramRun run = RunProgram();
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("The calculation scheme is unstable"), std::string::npos) << run.output;
    for (const std::string& name : PlaneFiles("tmp", 1, "0"))
        EXPECT_FALSE(FileExists(name)) << name;
}

TEST(Program, ALegacyFileWithTooManyFractureSetsIsRefused) {
    CScratchFolder folder;
    WriteTextFile("Sim25D.in", "10 10 0.001 20\n0 1 0\n0\n2000 1500 800 0 0 0 0 0\n0 0\n4\n"
                               "0 0 0.1 0.1 0 0 0.1 0.1 0 0 0.1 0.1 0 0 0.1 0.1\n0.1 0.2 0.3\n");
    const ProgramRun run = RunProgram();
    EXPECT_EQ(run.code, 4) << run.output;
    EXPECT_NE(run.output.find("4 fracture sets; a medium has 0 to 3"), std::string::npos) << run.output;
    EXPECT_FALSE(FileExists("tmp"));
}
