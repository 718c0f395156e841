// The program's result files: joined gathers read back by segyio, the same
// files from one full run, from staged runs and at 1 and 8 threads, snapshots
// up to the end of a record that starts before zero, failing phases that
// name their file, and the bundled example.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "SegyReadback.h"
#include "foundation/Size.h"
#include "tracefiles/QvfHeader.h"

namespace {

const char* const kComponents[] = {"Ux", "Uy", "Uz", "Uc"};

// The layered model's task with two receiver lines, 30 m either side of the
// profile, snapshots and the given task type.
std::string Task(const char* type, const char* threads = "2") {
    return LayersTask({{"[TASK]", std::string("taskType = ") + type},
                       {"[2.5D]", "First line Y = -30"},
                       {"[2.5D]", "Last line Y = 30"},
                       {"[2.5D]", "Number of lines = 2"},
                       {"[optimization]", std::string("threads per process = ") + threads}});
}

// The result files a full run of the layered model leaves.
std::vector<std::string> ResultFiles() {
    std::vector<std::string> names;
    for (const char* c : kComponents)
        names.push_back(std::string("layers+Gath") + c + ".sgy");
    names.push_back("layers+Snap25-1.qvf");
    names.push_back("layers+Snap25-2.qvf");
    return names;
}

bool AnyPartFile(const std::string& folder) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind(".part-", 0) == 0) return true;
    return false;
}

// Runs the task types in turn in folder (made here); false after a test
// failure when one does not end with code 0.
bool RunIn(const std::string& folder, const std::vector<std::string>& tasks) {
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    bool ok = true;
    for (const std::string& task : tasks) {
        if (ok) PrepareLayersRun(task);
        const ProgramRun run = ok ? RunProgram() : ProgramRun{0, ""};
        EXPECT_EQ(run.code, 0) << folder << "\n" << task << "\n" << run.output;
        ok = ok && run.code == 0;
    }
    std::filesystem::current_path("..");
    return ok;
}

TEST(ProgramResults, StagedRunsAndThreadCountsGiveTheFilesOfOneFullRun) {
    CScratchFolder folder;
    ASSERT_TRUE(RunIn("full", {Task("all", "8")}));
    ASSERT_TRUE(RunIn("one", {Task("all", "1")}));
    ASSERT_TRUE(
        RunIn("staged", {Task("step1"), Task("gathers"), Task("merge"), Task("snapshots"), Task("qvf")}));
    for (const std::string& name : ResultFiles()) {
        SCOPED_TRACE(name);
        const std::vector<char> full = ReadBytes("full/" + name);
        ASSERT_FALSE(full.empty());
        EXPECT_TRUE(ReadBytes("one/" + name) == full);
        EXPECT_TRUE(ReadBytes("staged/" + name) == full);
    }
    // The full run removed its temporary folder; staged runs keep theirs for the next stage.
    EXPECT_FALSE(FileExists("full/layers"));
    EXPECT_TRUE(FileExists("staged/layers/Uc-2.rec"));
    EXPECT_FALSE(AnyPartFile("staged"));

    // Every joined gather read back by segyio: two shots (x = 80, 120, 10 m
    // deep), six receivers from x = 50 every 20 m on two lines at y = -30 and
    // 30, 51 samples every 2 ms, the values of the shots' summed gathers.
    std::filesystem::current_path("staged");
    for (const char* c : kComponents) {
        SCOPED_TRACE(c);
        SegyReadback segy;
        ASSERT_TRUE(ReadWithSegyio(std::string("layers+Gath") + c + ".sgy", segy));
        ASSERT_EQ(segy.traces, 24);
        EXPECT_EQ(segy.samples, 51);
        EXPECT_EQ(segy.intervalMicro, 2000);
        EXPECT_EQ(segy.format, 1); // IBM floating point
        for (int shot = 1; shot <= 2; ++shot) {
            CSizeN size;
            const std::vector<float> summed =
                ReadTraceFile("layers/" + std::string(c) + "-" + std::to_string(shot) + ".rec", size);
            ASSERT_EQ(size.cx, 12);
            ASSERT_EQ(size.cy, 51);
            const float peak = std::fabs(*std::max_element(
                summed.begin(), summed.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
            ASSERT_GT(peak, 0.0f);
            for (int i = 0; i < 12; ++i) {
                const int t = (shot - 1) * 12 + i;
                SCOPED_TRACE(testing::Message() << "trace " << t);
                const SegyTraceHeader& h = segy.headers[static_cast<size_t>(t)];
                const int sx = shot == 1 ? 80 : 120, rx = 50 + 20 * (i % 6), ry = i < 6 ? -30 : 30;
                EXPECT_EQ(h.sequence, t + 1);
                EXPECT_EQ(h.coordinateScaler, 1);
                EXPECT_EQ(h.sourceX, sx);
                EXPECT_EQ(h.sourceY, 0);
                EXPECT_EQ(h.sourceElevation, -10);
                EXPECT_EQ(h.receiverX, rx);
                EXPECT_EQ(h.receiverY, ry);
                EXPECT_EQ(h.offset, static_cast<int>(std::sqrt((sx - rx) * (sx - rx) + ry * ry) + 0.5));
                EXPECT_EQ(h.group, shot);
                EXPECT_EQ(h.traceInGroup, i + 1);
                EXPECT_EQ(h.samples, 51);
                EXPECT_EQ(h.intervalMicro, 2000);
                // IBM floating point keeps at least 21 bits of the value.
                for (int n = 0; n < 51; ++n)
                    ASSERT_NEAR(segy.data[static_cast<size_t>(t)][static_cast<size_t>(n)],
                                summed[static_cast<size_t>(n) * 12 + i], 1e-6 * peak)
                        << "sample " << n;
            }
        }
    }
    std::filesystem::current_path("..");
}

TEST(ProgramResults, ARecordThatStartsBeforeZeroHasItsSnapshotsUpToItsEnd) {
    CScratchFolder folder;
    PrepareLayersRun(Task("all"));
    std::string model = ReadTextFile("layers.vek");
    model.replace(model.find("ft= 0 0.1 "), 10, "ft= -0.02 0.1 ");
    WriteTextFile("layers.vek", model);
    const ProgramRun run = RunProgram();
    ASSERT_EQ(run.code, 0) << run.output;
    // Snapshots every 0.04 s from 0.04 s: 0.04 and 0.08 before the end at 0.1 s.
    const std::vector<char> bytes = ReadBytes("layers+Snap25-1.qvf");
    ASSERT_GE(bytes.size(), sizeof(QVF_FILEHEADER));
    QVF_FILEHEADER h;
    std::memcpy(&h, bytes.data(), sizeof(h));
    EXPECT_EQ(h.nSize[2], 2);
    EXPECT_FLOAT_EQ(h.fAxis3[0], 0.04f);
    EXPECT_FLOAT_EQ(h.fAxis3[1], 0.08f);
    EXPECT_EQ(h.nComponents, 4);
    EXPECT_EQ(std::string(h.szComponents, 4), "ZXYC");
    EXPECT_EQ(bytes.size(), sizeof(h) + 4u * h.nSize[0] * h.nSize[1] * 2 * 4);
}

TEST(ProgramResults, APhaseThatCannotReadItsInputFailsNamingItAndLeavesNoResult) {
    CScratchFolder folder;
    PrepareLayersRun(Task("step1"));
    ASSERT_EQ(RunProgram().code, 0);

    const std::string plane = "layers/1/imUy-1(k2=0.04363).rec";
    std::filesystem::remove(plane);
    PrepareLayersRun(Task("gathers"));
    ProgramRun run = RunProgram();
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_NE(run.output.find("can't read '" + plane + "'"), std::string::npos) << run.output;
    EXPECT_FALSE(FileExists("layers/Uy-1.rec"));

    // The planes again, every gather; then a merge without one of them.
    PrepareLayersRun(Task("step1"));
    ASSERT_EQ(RunProgram().code, 0);
    PrepareLayersRun(Task("gathers"));
    ASSERT_EQ(RunProgram().code, 0);
    std::filesystem::remove("layers/Uz-2.rec");
    PrepareLayersRun(Task("merge"));
    run = RunProgram();
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_NE(run.output.find("sim25d_join_gathers failed as not opened layers/Uz-2.rec"), std::string::npos)
        << run.output;
    EXPECT_FALSE(FileExists("layers+GathUz.sgy"));
    EXPECT_FALSE(AnyPartFile("."));
}

TEST(ProgramResults, TheBundledExampleLeavesItsGathersAndSnapshots) {
    CScratchFolder folder;
    for (const char* file : {"runtask.ini", "two-layers.vek"})
        std::filesystem::copy_file(std::string(SIM25D_FIXTURE_DIR) + "/../../examples/" + file, file);
    const ProgramRun run = RunProgram({}, 0, 280);
    ASSERT_EQ(run.code, 0) << run.output;
    for (const char* c : kComponents) {
        SegyReadback segy;
        ASSERT_TRUE(ReadWithSegyio(std::string("two-layers+Gath") + c + ".sgy", segy));
        EXPECT_EQ(segy.traces, 21);
    }
    EXPECT_TRUE(FileExists("two-layers+Snap25-1.qvf"));
    EXPECT_FALSE(FileExists("two-layers"));
}

} // namespace

// "MergeQVF" joins the shots' snapshot files into one file of one block per
// shot: each block is its shot's file with the block count and index set,
// the shot's source X in its header; "Delete Original = 0" keeps the shots' files.
TEST(ProgramResults, TheShotsSnapshotFilesAreJoinedBlockByBlock) {
    CScratchFolder folder;
    PrepareLayersRun(LayersTask({{"[TASK]", "taskType = all"},
                                 {"[Merge]", "MergeQVF = 1"},
                                 {"[Merge]", "Delete Original = 0"},
                                 {"[2.5D]", "First k2 = 0"},
                                 {"[2.5D]", "Last k2 = 0.04"},
                                 {"[2.5D]", "Number of k2 = 5"}}));
    const ProgramRun run = RunProgram();
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("sim25d_join_snaps succeeded"), std::string::npos) << run.output;
    const std::vector<char> joined = ReadBytes("layers+Snap25.qvf");
    size_t at = 0;
    for (int shot = 1; shot <= 2; ++shot) {
        SCOPED_TRACE(testing::Message() << "shot " << shot);
        const std::vector<char> own = ReadBytes("layers+Snap25-" + std::to_string(shot) + ".qvf");
        ASSERT_GT(own.size(), sizeof(QVF_FILEHEADER));
        ASSERT_GE(joined.size(), at + own.size());
        QVF_FILEHEADER h, o;
        std::memcpy(&h, joined.data() + at, sizeof(h));
        std::memcpy(&o, own.data(), sizeof(o));
        EXPECT_EQ(h.nBlocks, 2);
        EXPECT_EQ(h.nBlock, shot - 1);
        EXPECT_FLOAT_EQ(h.fSrcX, shot == 1 ? 80 : 120);
        EXPECT_EQ(std::memcmp(h.nSize, o.nSize, sizeof(h.nSize)), 0);
        EXPECT_TRUE(std::equal(own.begin() + sizeof(QVF_FILEHEADER), own.end(),
                               joined.begin() + static_cast<std::ptrdiff_t>(at + sizeof(QVF_FILEHEADER))));
        at += own.size();
    }
    EXPECT_EQ(joined.size(), at);
}

TEST(ProgramResults, AStageAfterThePlanesRefusesPlanesOfOtherInputs) {
    // Planes computed, then the model or a key that shapes the planes edited
    // before the stage that sums them: the stage ends with the phase's code
    // and names the cause instead of summing planes of other inputs.
    struct Case {
        const char* stage;
        const char* file;
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"gathers", "layers.vek", "lp= 1800", "lp= 1900", "were computed from another model"},
        {"snapshots", "runtask.ini", "dt = 0.001", "dt = 0.0009", "were computed from another task"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        CScratchFolder folder;
        PrepareLayersRun(Task("step1"));
        ProgramRun run = RunProgram();
        ASSERT_EQ(run.code, 0) << run.output;
        PrepareLayersRun(Task(c.stage));
        std::string text = ReadTextFile(c.file);
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
        WriteTextFile(c.file, text);
        run = RunProgram();
        EXPECT_EQ(run.code, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(FileExists("layers/Ux-1.rec"));
        EXPECT_FALSE(FileExists("layers+Snap25-1.qvf"));
    }
}
