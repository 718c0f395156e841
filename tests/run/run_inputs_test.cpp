// The record of what a run's planes were computed from: which task lines
// count, stale planes removed shot by shot, and the end-of-run removal of the
// temporary folder, which never touches what no run made.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "RunTestSupport.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunGlobals.h"
#include "run/RunInputs.h"

namespace {

std::string Digest(const CTaskLines& lines) {
    return PlaneTaskDigest(lines);
}

// A model folder M with the files a run leaves for shots 1 and 2.
void MakeRunFolder() {
    for (const char* folder : {"M", "M/1", "M/2"})
        std::filesystem::create_directory(folder);
    for (const char* file :
         {"M/1/reUx-1(k2=0).rec", "M/1/imUc-1(k2=0.005).rec", "M/1/snap_reUz-1(k2=0,t=0.1).qvf",
          "M/1/.part-reUy-1(k2=0).rec", "M/1/reUx-1(k2=0).rec.cr2", "M/2/reUx-2(k2=0).rec",
          "M/recovery-1(k2=0.005)", "M/recovery-1(k2=0.005).bak", "M/Ux-1.rec", "M/Ux-1.rec.cr0",
          "M/snap_Uz-2(t=0.1).sgy"})
        WriteTextFile(file, "x");
}

} // namespace

TEST(RunInputs, OnlyTaskLinesThatShapeAPlaneCount) {
    const CTaskLines base = {
        "[TASK]", "taskType = step1", "[modeling]",       "Model Name = m.vek", "First Point = 1",
        "[2.5D]", "dx = 10",          "Number of k2 = 5", "[optimization]",     "threads per process = 2"};
    const std::string digest = Digest(base);
    struct Case {
        const char* name;
        size_t line;
        const char* text;
        bool changes;
    };
    const Case cases[] = {
        {"taskType", 1, "taskType = gathers", false},
        {"shots", 4, "First Point = 2", false},
        {"k2Count", 7, "Number of k2 = 9", false},
        {"threads", 9, "threads per process = 8", false},
        {"model", 3, "Model Name = n.vek", true},
        {"gridStep", 6, "dx = 5", true},
        // A key that only starts like a neutral one is a key of its own.
        {"lookAlike", 7, "Number of k2s = 9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTaskLines changed = base;
        changed[c.line] = c.text;
        EXPECT_EQ(Digest(changed) != digest, c.changes);
    }
}

TEST(RunInputs, StalePlanesOfAShotAreRemovedAndTheRecordRenewed) {
    CScratchFolder scratch;
    CRunGlobalsGuard guard;
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "M");
    g_bMultiVekFiles = 1; // per-shot model files M1.vek, M2.vek
    g_RunInputs.task = "task";
    MakeRunFolder();
    WriteTextFile("M/1/notes.txt", "user data");
    WriteTextFile("M1.vek", "model of shot 1");
    WriteTextFile("M2.vek", "model of shot 2");

    // No record yet: the planes found are of unknown origin.
    Printed([] { ASSERT_TRUE(CheckPlaneInputs(1, 2, true)); });
    EXPECT_FALSE(FileExists("M/1/reUx-1(k2=0).rec"));
    EXPECT_FALSE(FileExists("M/1/.part-reUy-1(k2=0).rec"));
    EXPECT_FALSE(FileExists("M/recovery-1(k2=0.005).bak"));
    EXPECT_FALSE(FileExists("M/2/reUx-2(k2=0).rec"));
    EXPECT_TRUE(FileExists("M/1/notes.txt"));
    EXPECT_TRUE(FileExists("M/Ux-1.rec"));

    // Unchanged inputs keep the planes; a changed model of shot 2 drops only its planes.
    WriteTextFile("M/1/reUx-1(k2=0).rec", "x");
    WriteTextFile("M/2/reUx-2(k2=0).rec", "x");
    Printed([] { ASSERT_TRUE(CheckPlaneInputs(1, 2, false)); });
    EXPECT_TRUE(FileExists("M/1/reUx-1(k2=0).rec"));
    EXPECT_TRUE(FileExists("M/2/reUx-2(k2=0).rec"));
    WriteTextFile("M2.vek", "model of shot 2, changed");
    const std::string printed = Printed([] { ASSERT_TRUE(CheckPlaneInputs(1, 2, false)); });
    EXPECT_TRUE(FileExists("M/1/reUx-1(k2=0).rec"));
    EXPECT_FALSE(FileExists("M/2/reUx-2(k2=0).rec"));
    EXPECT_NE(printed.find("1 files of shot 2 in 'M' were computed from another model or task"),
              std::string::npos)
        << printed;

    // Another task drops the planes of every shot.
    WriteTextFile("M/2/reUx-2(k2=0).rec", "x");
    g_RunInputs.task = "another task";
    Printed([] { ASSERT_TRUE(CheckPlaneInputs(2, 2, false)); });
    EXPECT_FALSE(FileExists("M/2/reUx-2(k2=0).rec"));
    // Shot 1 lost its record with the old task, so its planes go when it runs next.
    Printed([] { ASSERT_TRUE(CheckPlaneInputs(1, 1, false)); });
    EXPECT_FALSE(FileExists("M/1/reUx-1(k2=0).rec"));
    EXPECT_NE(ReadTextFile("M/run-inputs.txt").find("made 1\n"), std::string::npos);
}

TEST(RunInputs, TheEndOfARunRemovesOnlyWhatRunsMade) {
    CScratchFolder scratch;
    CRunGlobalsGuard guard;
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "M");
    g_bMultiVekFiles = 0;

    // A folder that a run did not make is left alone.
    MakeRunFolder();
    WriteTextFile("M/run-inputs.txt", "made 0\n");
    Printed([] { EXPECT_FALSE(DeleteTempFolder(false)); });
    EXPECT_TRUE(FileExists("M/1/reUx-1(k2=0).rec"));

    // Made by a run, with a file of the user's: only the run's files go.
    WriteTextFile("M/run-inputs.txt", "made 1\n");
    WriteTextFile("M/1/notes.txt", "user data");
    Printed([] { EXPECT_FALSE(DeleteTempFolder(false)); });
    EXPECT_EQ(ReadTextFile("M/1/notes.txt"), "user data");
    for (const char* gone : {"M/1/reUx-1(k2=0).rec", "M/1/reUx-1(k2=0).rec.cr2", "M/recovery-1(k2=0.005)",
                             "M/Ux-1.rec", "M/snap_Uz-2(t=0.1).sgy", "M/2"})
        EXPECT_FALSE(FileExists(gone)) << gone;
    EXPECT_TRUE(FileExists("M/run-inputs.txt"));

    // Gathers that were not joined are the run's only gathers: they stay.
    std::filesystem::remove("M/1/notes.txt");
    MakeRunFolder();
    Printed([] { EXPECT_FALSE(DeleteTempFolder(true)); });
    EXPECT_TRUE(FileExists("M/Ux-1.rec"));
    EXPECT_FALSE(FileExists("M/1"));

    // Nothing else left: the folder goes.
    std::filesystem::remove("M/Ux-1.rec");
    std::filesystem::remove("M/Ux-1.rec.cr0");
    Printed([] { EXPECT_TRUE(DeleteTempFolder(false)); });
    EXPECT_FALSE(FileExists("M"));
}
