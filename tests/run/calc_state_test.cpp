// The restart-state table and its file: which files a phase takes up, what a
// reply writes, and a table that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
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

// The table of a file: its first count ints (fewer when it is shorter).
std::vector<int> ReadInts(const std::string& path, size_t count = 6) {
    const std::vector<char> bytes = ReadBytes(path);
    std::vector<int> ints(std::min(count, bytes.size() / sizeof(int)));
    std::memcpy(ints.data(), bytes.data(), ints.size() * sizeof(int));
    return ints;
}

} // namespace

TEST(CalcState, APhaseResumesOnlyFromAWholeFileOfItsOwnCodeAndInputs) {
    // Jobs 0..4 (total 4) of the gather phase: a table of 6 ints, then the
    // digest of the inputs. Job 1 done, job 3 failed in the file; the failed
    // one is to do again.
    struct Case {
        const char* name;
        std::vector<int> table; // empty: no file
        std::string inputs;     // what follows the table in the file
        bool resumed;
    };
    const std::vector<int> progress = {2, 0, -1, 0, -2, 0};
    const Case cases[] = {
        {"none", {}, "", false},
        {"whole", progress, "inputs-A", true},
        {"otherInputs", progress, "inputs-B", false},
        {"noInputs", progress, "", false},
        {"moreAfterTheInputs", progress, "inputs-A7", false},
        {"shorter", {2, 0, -1, 0, -2}, "", false},
        {"otherPhase", {4, 0, -1, 0, -2, 0}, "inputs-A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        if (!c.table.empty()) {
            WriteInts("model.stt", c.table);
            std::FILE* fp = std::fopen("model.stt", "ab");
            std::fwrite(c.inputs.data(), 1, c.inputs.size(), fp);
            std::fclose(fp);
        }
        const std::vector<char> before = ReadBytes("model.stt");
        CCalcState state(0, 4, 2, "model", "inputs-A");
        for (int job = 0; job <= 4; ++job)
            EXPECT_EQ(state.ToDo(job), !(c.resumed && job == 1)) << job;
        if (c.resumed) {
            EXPECT_EQ(ReadBytes("model.stt"), before) << "a file taken up is left as it is";
        } else {
            const std::vector<char> file = ReadBytes("model.stt");
            ASSERT_EQ(file.size(), 6 * sizeof(int) + 8);
            EXPECT_EQ(ReadInts("model.stt"), (std::vector<int>{2, 0, 0, 0, 0, 0}));
            EXPECT_EQ(std::string(file.end() - 8, file.end()), "inputs-A");
        }
    }
}

TEST(CalcState, AReplyMarksTheJobOfItsWorkerAndNeverThePhaseCode) {
    CScratchFolder folder;
    // Phase code 2 and a worker of rank 2: the code is no job entry.
    CCalcState state(0, 4, 2, "model", "in");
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
    CCalcState state(0, 2, 5, "model", "in");
    state.Init(1, 1);
    EXPECT_TRUE(state.SaveRes(1, false));
    EXPECT_FALSE(state.ToDo(1));
    EXPECT_TRUE(state.ToDo(0));
    EXPECT_TRUE(std::filesystem::is_directory("model.stt"));
}
