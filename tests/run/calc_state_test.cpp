// The restart-state table and its file: which files a phase takes up, what a
// reply writes, and a table that cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "run/CalcState.h"

namespace {

void WriteInts(const std::string& path, const std::vector<int>& ints) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(ints.data(), sizeof(int), ints.size(), fp);
    std::fclose(fp);
}

std::vector<int> ReadInts(const std::string& path) {
    const std::vector<char> bytes = ReadBytes(path);
    std::vector<int> ints(bytes.size() / sizeof(int));
    std::memcpy(ints.data(), bytes.data(), ints.size() * sizeof(int));
    return ints;
}

} // namespace

TEST(CalcState, APhaseResumesOnlyFromAWholeFileOfItsOwnCode) {
    // Jobs 0..4 (total 4) of the gather phase: a table of 6 ints. Job 1 done,
    // job 3 failed in the file; the failed one is to do again.
    struct Case {
        const char* name;
        std::vector<int> file; // empty: no file
        bool resumed;
    };
    const Case cases[] = {
        {"none", {}, false},
        {"whole", {2, 0, -1, 0, -2, 0}, true},
        {"longer", {2, 0, -1, 0, -2, 0, 7, 7}, true},
        {"shorter", {2, 0, -1, 0, -2}, false},
        {"otherPhase", {4, 0, -1, 0, -2, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        if (!c.file.empty()) WriteInts("model.stt", c.file);
        CCalcState state(0, 4, 2, "model");
        for (int job = 0; job <= 4; ++job)
            EXPECT_EQ(state.ToDo(job), !(c.resumed && job == 1)) << job;
        if (c.resumed) {
            EXPECT_EQ(ReadInts("model.stt"), c.file) << "a file taken up is left as it is";
        } else {
            EXPECT_EQ(ReadInts("model.stt"), (std::vector<int>{2, 0, 0, 0, 0, 0}));
        }
    }
}

TEST(CalcState, AReplyMarksTheJobOfItsWorkerAndNeverThePhaseCode) {
    CScratchFolder folder;
    // Phase code 2 and a worker of rank 2: the code is no job entry.
    CCalcState state(0, 4, 2, "model");
    ASSERT_TRUE(state.Init(2, 3));
    ASSERT_TRUE(state.Init(1, 0));
    EXPECT_FALSE(state.Init(1, 5));
    EXPECT_TRUE(state.SaveRes(2, false));
    EXPECT_EQ(ReadInts("model.stt"), (std::vector<int>{2, 0, 0, 0, -1, 0}));
    EXPECT_TRUE(state.SaveRes(1, true));
    EXPECT_EQ(ReadInts("model.stt"), (std::vector<int>{2, -2, 0, 0, -1, 0}));
    EXPECT_FALSE(state.ToDo(3));
    EXPECT_TRUE(state.ToDo(0));
}

TEST(CalcState, ATableThatCannotBeWrittenWorksInMemory) {
    CScratchFolder folder;
    std::filesystem::create_directory("model.stt");
    CCalcState state(0, 2, 5, "model");
    state.Init(1, 1);
    EXPECT_TRUE(state.SaveRes(1, false));
    EXPECT_FALSE(state.ToDo(1));
    EXPECT_TRUE(state.ToDo(0));
    EXPECT_TRUE(std::filesystem::is_directory("model.stt"));
}
