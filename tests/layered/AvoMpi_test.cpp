// The AVO mode run as the program, as one process and as an MPI job: the
// table written by process 0 from the workers' records is the one a single
// process writes, whatever the number of processes (also more workers than
// frequencies) and whatever order the workers finish in; the run ends with
// 999 after a table and with 1 on every process after a refusal.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"

namespace {

const char* const kModel =
    "lbx= 0 10000 10\nlby= 0 600 10\ngy= 0 600 10\n"
    "lh= 'Upper' lac= 10 lx= lz= 0 0 10000 0 10000 205 0 205 lp= 2000 lq= 2000 lr= 1000\n"
    "lh= 'Thin' lx= lz= 0 205 10000 205 10000 235 0 235 lp= 3200 lq= 2400 lr= 1800\n"
    "lh= 'Lower' lx= lz= 0 235 10000 235 10000 600 0 600 lp= 2600 lq= 2200 lr= 1500\n";

// The task file of the AVO mode on the model m.vek, with the [Haskel] keys
// given (one per line).
void WriteTask(const std::string& keys) {
    WriteTextFile("runtask.ini", "[modeling]\nRun Computation = Haskel\nModel Name = m.vek\n"
                                 "[Haskel]\nco-ordinate X = 5000\n" +
                                     keys);
}

// The exit status of a run that ends with the mode's code 999.
constexpr int kAvoDone = 999 % 256;

// Runs the program as one process (n = 0) or on n processes in the current
// folder; returns the table it wrote (empty when none).
std::string RunProcesses(int n, int* code, std::string* output) {
    std::remove("resultAVO.3av");
    *code = RunSim25d(n, output);
    return ReadTextFile("resultAVO.3av");
}

struct Case {
    const char* name;
    std::string keys;
    int lines; // record lines of the table
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ": " << c.keys;
}

class AvoProcesses : public testing::TestWithParam<Case> {};

TEST_P(AvoProcesses, SameTableAsOneProcess) {
    CScratchDir dir;
    WriteTextFile("m.vek", kModel);
    WriteTask(GetParam().keys);
    int code = -1;
    std::string output;
    const std::string single = RunProcesses(0, &code, &output);
    ASSERT_EQ(code, kAvoDone) << output;
    ASSERT_EQ(SplitLines(single).size(), 7u + size_t(GetParam().lines)) << single; // three layers
    for (int n : {3, 5}) {
        SCOPED_TRACE(testing::Message() << n << " processes");
        EXPECT_EQ(RunProcesses(n, &code, &output), single);
        EXPECT_EQ(code, kAvoDone) << output;
    }
}

// Frequencies 1 to 10 step 2 hand out 11 once; half-hertz steps keep their
// labels; two frequencies leave most of four workers without a job; the
// S-wave table covers many angles per frequency.
INSTANTIATE_TEST_SUITE_P(
    Tasks, AvoProcesses,
    testing::Values(
        Case{"OddFrequencies", "Last frec = 10\nstep frec = 2\n", 5 * 10},
        Case{"HalfHertz",
             "First frec = 2\nLast frec = 7\nstep frec = 0.5\nFirst angle = 0\nLast angle = 30\n"
             "step angle = 5\n",
             11 * 7},
        Case{"FewerFrequenciesThanWorkers", "First frec = 4\nLast frec = 5\n", 2 * 10},
        Case{"ShearManyAngles",
             "tipe of wave = 3\nFirst frec = 10\nLast frec = 14\nFirst angle = 0\nLast angle = 25\n"
             "step angle = 0.05\n",
             5 * 501}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A task every process refuses, or a table that would hold coefficients that
// are not finite (a P-velocity whose stiffness overflows single precision),
// ends every process with 1, not with the mode's code, and leaves no file.
TEST(AvoProcessesRefuse, RefusedTablesStopEveryProcess) {
    std::string overflowing = kModel;
    overflowing.replace(overflowing.find("lp= 2600"), 8, "lp= 1e+25");
    const struct {
        const char* name;
        std::string model, keys;
        const char* message;
    } cases[] = {{"bad step", kModel, "step frec = 0\n", "step frec = 0"},
                 {"not finite", overflowing, "", "are not finite; \"resultAVO.3av\" is not written"}};
    for (const auto& c : cases)
        for (int n : {0, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << n << " processes");
            CScratchDir dir;
            WriteTextFile("m.vek", c.model);
            WriteTask(c.keys);
            int code = 0;
            std::string output;
            EXPECT_EQ(RunProcesses(n, &code, &output), "");
            EXPECT_EQ(code, 1) << output;
            EXPECT_NE(output.find(c.message), std::string::npos) << output;
            EXPECT_NE(output.find("The layered-medium AVO mode failed"), std::string::npos) << output;
            EXPECT_EQ(ReadTextFile("resultAVO.3av.part"), "");
        }
}

} // namespace
