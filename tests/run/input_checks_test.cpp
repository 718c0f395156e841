// Runs that cannot be trusted end before any plane is computed, with the
// task reader's code and a message naming the model, shot, key, file or
// limit: models that cannot radiate, files the task names that are no grid or
// dictionary, steps and counts beyond what the run can index, result names
// beyond the file system's, and phases beyond the memory the process may use.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "foundation/Size.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// The layered model with one text replaced (every occurrence).
void EditModel(const std::string& from, const std::string& to, const std::string& file = "layers.vek") {
    std::string model = ReadTextFile(file);
    ASSERT_NE(model.find(from), std::string::npos) << from;
    for (size_t at = model.find(from); at != std::string::npos; at = model.find(from, at + to.size()))
        model.replace(at, from.size(), to);
    WriteTextFile(file, model);
}

// The layered model's flag word with a free surface instead of an invisible one.
const char* const kInvisibleSurface = "gcr= -1 0 0 2 524288 96";
const char* const kFreeSurface = "gcr= -1 0 0 2 136839168 96";

// The run ended while the task was read: no folder of planes was made.
void ExpectEndedBeforeThePlanes(const ProgramRun& run, int code) {
    EXPECT_EQ(run.code, code) << run.output;
    EXPECT_NE(run.output.find("\nReadTask exited with code " + std::to_string(code) + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Model preparation"), std::string::npos) << run.output;
    EXPECT_FALSE(FileExists("layers"));
}

// Limits the address space of the programs started while it lives.
class CAddressSpaceLimit {
  public:
    explicit CAddressSpaceLimit(rlim_t bytes) {
        getrlimit(RLIMIT_AS, &m_saved);
        struct rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_AS, &limited);
    }
    ~CAddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }

  private:
    struct rlimit m_saved;
};

} // namespace

TEST(InputChecks, AModelThatCannotRadiateEndsTheRunNamingTheShotAndTheModel) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits; // on layers.vek
        const char* message;
    };
    const std::string cut = "lh= 'Top' lx= lz= 0 -5 200 -5";
    const Case cases[] = {
        {"noBody",
         {{"lh= 'Top' lx= lz= 0 -5 200 -5 200 45 0 45 lp= 1800 lq= 2000 lr= 900\n", ""},
          {"lh= 'Bottom' lx= lz= 0 45 200 45 200 105 0 105 lp= 2600 lq= 2200 lr= 1400\n", ""}},
         "Error! The model 'layers.vek' has no body, so shot 1 would radiate into no medium"},
        {"voidBodyUnderAFreeSurface",
         {{"lp= 1800 lq= 2000 lr= 900", "lp= 0 lq= 0 lr= 0"}, {kInvisibleSurface, kFreeSurface}},
         "Error! Shot 1 of the model 'layers.vek' lies at x=80 m, z=10 m in the body 'Top', which has no "
         "P-velocity there"},
        {"droppedValues",
         {{"lp= 1800", "lp= nan"}, {kInvisibleSurface, kFreeSurface}},
         "Error! Shot 1 of the model 'layers.vek' lies at x=80 m, z=10 m in the body 'Top'"},
        // Shot 2 alone sits in a void pocket.
        {"secondShotInAVoid",
         {{"lh= 'Bottom'", "lh= 'Pocket' lx= lz= 110 0 130 0 130 20 110 20 lp= 0 lq= 0 lr= 0\nlh= 'Bottom'"},
          {kInvisibleSurface, kFreeSurface}},
         "Error! Shot 2 of the model 'layers.vek' lies at x=120 m, z=10 m in the body 'Pocket'"},
        // Below the surface the plane keeps the void, whatever the surface.
        {"pocketBelowAnInvisibleSurface",
         {{"asx= asz= 80 10 120 10", "asx= asz= 80 10 120 70"},
          {"lr= 1400\n", "lr= 1400\nlh= 'Pocket' lx= lz= 110 60 130 60 130 80 110 80 lp= 0 lq= 0 lr= 0\n"}},
         "Error! Shot 2 of the model 'layers.vek' lies at x=120 m, z=70 m in the body 'Pocket'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        PrepareLayersRun(LayersTask());
        for (const auto& e : c.edits)
            EditModel(e.first, e.second);
        const ProgramRun run = RunProgram();
        ExpectEndedBeforeThePlanes(run, 3);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }

    // A model file cut inside its first body record.
    CScratchFolder folder;
    PrepareLayersRun(LayersTask());
    std::string model = ReadTextFile("layers.vek");
    WriteTextFile("layers.vek", model.substr(0, model.find(cut) + cut.size()));
    const ProgramRun run = RunProgram();
    ExpectEndedBeforeThePlanes(run, 3);
    EXPECT_NE(run.output.find("Shot 1 of the model 'layers.vek' lies at x=80 m, z=10 m outside every body"),
              std::string::npos)
        << run.output;
}

TEST(InputChecks, AVoidAboveAnInvisibleSurfaceTakesTheSurfaceMaterialAndRadiates) {
    // The plane repeats the material of the first cell faster than 300 m/s
    // upwards, so the shots in the void top layer lie in the bottom layer's rock.
    CScratchFolder folder;
    PrepareLayersRun(LayersTask({{"[2.5D]", "Number of k2 = 1"}}));
    EditModel("lp= 1800 lq= 2000 lr= 900", "lp= 0 lq= 0 lr= 0");
    const ProgramRun run = RunProgram();
    ASSERT_EQ(run.code, 0) << run.output;
    CSizeN size;
    const std::vector<float> uz = ReadTraceFile(PlaneFiles("layers", 1, "0")[2], size);
    ASSERT_FALSE(uz.empty());
    float peak = 0;
    for (float v : uz)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);
}

TEST(InputChecks, AFileTheTaskNamesThatIsNoGridOrDictionaryEndsTheRun) {
    struct Case {
        const char* name;
        std::pair<std::string, std::string> key;
        const char* file;
        const char* contents;
        const char* message;
    };
    const Case cases[] = {
        {"emptyRaster",
         {"[modeling]", "Raster Model = velocities.qvf"},
         "velocities.qvf",
         "",
         "Key '[modeling]\\Raster Model' of the 'runtask.ini' file: the file 'velocities.qvf' is not a grid"},
        {"textAsQualityGrid",
         {"[modeling]", "Quality Compressional File = qp.qvf"},
         "qp.qvf",
         "no grid here\n",
         "Key '[modeling]\\Quality Compressional File' of the 'runtask.ini' file: the file 'qp.qvf' is not a "
         "grid"},
        {"textAsEpsilonGrid",
         {"[modeling]", "Anisotropy Epsilon File = eps.qvf"},
         "eps.qvf",
         "0 0 0\n",
         "Key '[modeling]\\Anisotropy Epsilon File' of the 'runtask.ini' file: the file 'eps.qvf' is not a "
         "grid"},
        {"emptyDictionary",
         {"[2.5D]", "FormUpr = moduli.txt"},
         "moduli.txt",
         "",
         "Key '[2.5D]\\FormUpr' of the 'runtask.ini' file: the file 'moduli.txt' holds no line of a quoted "
         "name and 21 moduli"},
        {"dictionaryWithoutARecord",
         {"[2.5D]", "FormUpr = moduli.txt"},
         "moduli.txt",
         "'Top' 1 2 3\n",
         "the file 'moduli.txt' holds no line of a quoted name and 21 moduli"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        PrepareLayersRun(LayersTask({c.key}));
        WriteTextFile(c.file, c.contents);
        const ProgramRun run = RunProgram();
        ExpectEndedBeforeThePlanes(run, 4);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST(InputChecks, StepsAndCountsBeyondWhatTheRunCanIndexEndTheRunNamingTheKeyAndTheLimit) {
    struct Case {
        const char* name;
        Keys keys;
        const char* message;
    };
    const Case cases[] = {
        {"gridStepBeyondTheKernelsIndex",
         {{"[2.5D]", "dx = 0.005"}, {"[2.5D]", "dz = 0.005"}},
         "Key '[2.5D]\\dx' of the 'runtask.ini' file: with dx = dz = 0.005 m the plane of shot 1 spans 200 m "
         "by 100 m, 40117 x 20117 cells; the kernels index at most 97612893 cells"},
        {"gridStepBeyondInt",
         {{"[2.5D]", "dx = 1e-9"}, {"[2.5D]", "dz = 1e-9"}},
         "Key '[2.5D]\\dx' of the 'runtask.ini' file: the model's grid would have more than 2147483647 "
         "cells"},
        {"tinyTimeStep",
         {{"[2.5D]", "dt = 1e-12"}},
         "Key '[2.5D]\\dt' of the 'runtask.ini' file: a step of 1e-12 s"},
        {"k2CountBeyondThePlaneNames",
         {{"[2.5D]", "Number of k2 = 1000000000"}},
         "Key '[2.5D]\\Number of k2' of the 'runtask.ini' file: 1000000001 k2 from -0.0872665 to 0.0872665 "
         "1/m"},
        {"lineStepBeyondInt",
         {{"[2.5D]", "First line Y = 0"},
          {"[2.5D]", "Last line Y = 100"},
          {"[2.5D]", "Step of Y between lines = 1e-9"}},
         "Key '[2.5D]\\Step of Y between lines' of the 'runtask.ini' file: it makes more than 2147483647 "
         "receiver lines"},
        // 6 receivers x 51 samples x 10^8 lines do not fit the gather's int count.
        {"gatherValuesBeyondInt",
         {{"[2.5D]", "First line Y = 0"},
          {"[2.5D]", "Last line Y = 100"},
          {"[2.5D]", "Number of lines = 100000000"}},
         "Key '[2.5D]\\Number of lines' of the 'runtask.ini' file: 100000000 receiver lines of 6 receivers "
         "and 51 "
         "samples make 30600000000 values per gather"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        PrepareLayersRun(LayersTask(c.keys));
        const ProgramRun run = RunProgram({}, 0, 60);
        ExpectEndedBeforeThePlanes(run, 4);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST(InputChecks, AModelNameIsRefusedWhenAResultNameWouldNotFitTheFileSystem) {
    // The longest name of a two-shot run is the snapshot file of shot 2,
    // {model}+Snap25-2.qvf, written first as .part-{model}+Snap25-2-XXXXXX.qvf:
    // 26 characters beside the model name within the 255 of a file name.
    for (const size_t length : {229u, 230u}) {
        SCOPED_TRACE(length);
        CScratchFolder folder;
        const std::string model(length, 'm');
        PrepareLayersRun(LayersTask({{"[TASK]", "taskType = all"},
                                     {"[modeling]", "Model Name = " + model + ".vek"},
                                     {"[2.5D]", "Number of k2 = 1"}}));
        std::rename("layers.vek", (model + ".vek").c_str());
        const ProgramRun run = RunProgram();
        if (length == 229) {
            ASSERT_EQ(run.code, 0) << run.output;
            EXPECT_TRUE(FileExists(model + "+Snap25-2.qvf"));
            EXPECT_TRUE(FileExists(model + "+GathUz.sgy"));
        } else {
            EXPECT_EQ(run.code, 4) << run.output;
            EXPECT_NE(
                run.output.find("Key '[modeling]\\Model Name' of the 'runtask.ini' file: the run writes '" +
                                model + "+Snap25-2.qvf', first under a name 13 characters longer"),
                std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find("must be shorter by 1 characters"), std::string::npos);
            EXPECT_FALSE(FileExists(model));
        }
    }
}

TEST(InputChecks, APhaseBeyondTheMemoryTheProcessMayUseEndsTheRunAndTheEstimateIsLogged) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit these runs set";
#endif
    struct Case {
        const char* name;
        Keys keys;
        const char* phase;
        double mb; // counted here from the layered model
    };
    // Gathers: 6 receivers x 51 samples x 10^6 lines of floats, and one plane's two files.
    const double gatherMB = (6.0 * 51 * 1e6 + 2 * 6 * 51) * 4 / 1048576;
    // Planes at dx = 0.05 m: the 200 m x 100 m window with a border of 58 cells
    // each side, 4117 x 2117 cells of 22 floats, 9 complex values and 5 floats.
    const double planeMB = 4117.0 * 2117 * (22 * 4 + 9 * 8 + 5 * 4) / 1048576;
    const Case cases[] = {
        {"gathers",
         {{"[TASK]", "taskType = gathers"},
          {"[2.5D]", "First line Y = 0"},
          {"[2.5D]", "Last line Y = 1000000"},
          {"[2.5D]", "Number of lines = 1000000"}},
         "gather",
         gatherMB},
        {"planes",
         {{"[2.5D]", "dx = 0.05"}, {"[2.5D]", "dz = 0.05"}, {"[2.5D]", "dt = 0.00001"}},
         "plane",
         planeMB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        PrepareLayersRun(LayersTask(c.keys));
        ProgramRun run;
        {
            const CAddressSpaceLimit limit(800u << 20);
            run = RunProgram();
        }
        ExpectEndedBeforeThePlanes(run, 4);
        const std::string needs = std::string("Error! The ") + c.phase + " phase needs about ";
        const size_t at = run.output.find(needs);
        ASSERT_NE(at, std::string::npos) << run.output;
        const double mb = std::atof(run.output.c_str() + at + needs.size());
        EXPECT_GE(mb, c.mb * 0.98) << run.output;
        EXPECT_LE(mb, c.mb * 1.1) << run.output;
        EXPECT_NE(ReadTextFile("Sim25D-0.log").find("Memory per computing process: "), std::string::npos);
    }

    // The same limit leaves a sound run alone.
    CScratchFolder folder;
    PrepareLayersRun(LayersTask());
    ProgramRun run;
    {
        const CAddressSpaceLimit limit(800u << 20);
        run = RunProgram();
    }
    EXPECT_EQ(run.code, 0) << run.output;
}

TEST(InputChecks, EveryProcessEndsWithTheCodeOfACheckAndComputingProcessesShareTheNodesMemory) {
    CScratchFolder folder;
    PrepareLayersRun(LayersTask());
    EditModel("lp= 1800 lq= 2000 lr= 900", "lp= 0 lq= 0 lr= 0");
    EditModel(kInvisibleSurface, kFreeSurface);
    ProgramRun run = RunProgram({}, 3);
    ExpectEndedBeforeThePlanes(run, 3);
    for (const char* log : {"Sim25D-0.log", "Sim25D-1.log", "Sim25D-2.log"})
        EXPECT_NE(ReadTextFile(log).find("Error! Shot 1 of the model 'layers.vek' lies at x=80 m, z=10 m"),
                  std::string::npos)
            << log;

    // Process 0 only deals the jobs: two processes compute on this node.
    PrepareLayersRun(LayersTask());
    run = RunProgram({}, 3);
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string log = ReadTextFile("Sim25D-1.log");
    EXPECT_NE(log.find("Memory per computing process: planes 3 MB"), std::string::npos) << log;
    if (log.find("(the memory the system has available") != std::string::npos) {
        EXPECT_NE(log.find("shared by 2 processes)"), std::string::npos) << log;
    }
}
