// The shot-gather mode run as the program with one and with three MPI
// processes: the same joined gathers to the byte, each shot computed from its
// own source, positions turned into map coordinates along the task's profile,
// shots without receivers skipped, only the run's own per-shot files removed,
// and every failure ending every process with 1.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"

namespace {

constexpr int kShotGatherDone = 998 % 256; // exit status after the mode's code 998
const char* const kComponents[3] = {"X", "Y", "Z"};

bool Exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// Model files of shots 1 and 2, the second shot 200 m further along.
void WriteTwoShots(const std::string& folder = "") {
    ShotModelSetup model;
    WriteTextFile(folder + "two1.vek", ShotModelText(model));
    model.sourceX = 1200;
    WriteTextFile(folder + "two2.vek", ShotModelText(model));
}

// The three joined gathers of a run, as bytes.
std::vector<std::string> JoinedGathers(const std::string& base = "two") {
    std::vector<std::string> files;
    for (const char* c : kComponents)
        files.push_back(ReadTextFile(base + "+GathH" + c + ".sgy"));
    return files;
}

void ExpectIdenticalRuns(int shots) {
    std::string output;
    ASSERT_EQ(RunSim25d(0, &output), kShotGatherDone) << output;
    const std::vector<std::string> single = JoinedGathers();
    for (const std::string& gather : single)
        ASSERT_GT(gather.size(), 3600u);
    for (const char* c : kComponents)
        for (int shot = 1; shot <= shots; shot++)
            EXPECT_FALSE(Exists(std::string(c) + "-" + std::to_string(shot) + ".sgy")) << "per-shot gathers";
    for (const char* c : kComponents)
        std::remove((std::string("two+GathH") + c + ".sgy").c_str());
    ASSERT_EQ(RunSim25d(3, &output, 120), kShotGatherDone) << output;
    const std::vector<std::string> distributed = JoinedGathers();
    for (int c = 0; c < 3; c++)
        EXPECT_TRUE(distributed[size_t(c)] == single[size_t(c)]) << kComponents[c] << " gathers differ";
}

// Two shots on two receiver lines (the slowness sum over the plane, each
// frequency formed anew) along a profile that runs north from (5000, 7000):
// a position s along it lies at (5000, 7000 + s), a line's crossline offset y
// at (5000 - y, ...).
TEST(ShotGatherProcesses, TwoShotsOnTwoLines) {
    CScratchDir dir;
    WriteTwoShots();
    WriteTextFile("runtask.ini",
                  ShotGatherTaskText(1, 2,
                                     "coeff P1 = 1\nnumber P1 = 21\nnumber P2 = 21\nYbeg reciever = -100\n"
                                     "dy reciever = 200\nKolY reciever = 2\n",
                                     "left = 5000\ntop = 7000\nright = 5000\nbottom = 8000\n"));
    ExpectIdenticalRuns(2);

    const SegyFile z = ReadSegyWithSegyio("two+GathHZ.sgy");
    ASSERT_TRUE(z.read) << z.error;
    ASSERT_EQ(z.traces.size(), 2u * 2u * 9u);
    EXPECT_EQ(z.samples, 251);
    EXPECT_EQ(z.intervalMs, 2.0);
    for (size_t i = 0; i < z.traces.size(); i++) {
        const SegyTrace& t = z.traces[i];
        const int shot = int(i / 18) + 1;
        const double source = shot == 1 ? 1000 : 1200;
        const double receiver = 600 + 100 * double(i % 9);
        const double line = (i % 18) < 9 ? -100 : 100;
        SCOPED_TRACE(testing::Message() << "trace " << i);
        EXPECT_EQ(t.record, shot);
        EXPECT_NEAR(t.sourceX, 5000, 0.5);
        EXPECT_NEAR(t.sourceY, 7000 + source, 0.5);
        EXPECT_NEAR(t.receiverX, 5000 - line, 0.5);
        EXPECT_NEAR(t.receiverY, 7000 + receiver, 0.5);
        EXPECT_EQ(t.sourceDepth, 0);
        EXPECT_EQ(t.receiverDepth, 0);
        // A laterally homogeneous model: shot 2 records at every offset what
        // shot 1 records at the same offset.
        if (shot == 2 && receiver - 200 >= 600) {
            EXPECT_EQ(t.samples, z.traces[i - 18 - 2].samples);
        }
    }
}

// The single line through the shot, without loss: the layers' modes come
// from tables made once per shot, on every process that computes.
TEST(ShotGatherProcesses, SingleLineFromModeTables) {
    CScratchDir dir;
    WriteTwoShots();
    WriteTextFile("runtask.ini", ShotGatherTaskText(1, 2, "coeff P1 = 1\nnumber P1 = 41\n"));
    ExpectIdenticalRuns(2);
}

// A slowness grid of 251 x 251 (about 49,500 samples inside the aperture)
// gives each frequency some 147,000 values, which travel whole from a worker;
// a 10 ms sampling of 40 ms and a 2 Hz wavelet leave one frequency in the
// band.
TEST(ShotGatherProcesses, LargeResponsesTravelWhole) {
    CScratchDir dir;
    ShotModelSetup model;
    model.recordEnd = 0.04;
    model.sampleInterval = 0.01;
    model.signalHz = 2;
    WriteTextFile("two1.vek", ShotModelText(model));
    WriteTextFile("runtask.ini", ShotGatherTaskText(1, 1,
                                                    "coeff P1 = 1\nnumber P1 = 251\nnumber P2 = 251\n"
                                                    "dy reciever = 100\nKolY reciever = 2\n"));
    ExpectIdenticalRuns(1);
}

// Shot 2 of the run has no receiver inside its computation area; the gathers
// start with shot 3. A per-shot gather of shot 1, from another run, stays. The
// model name carries a dot in its folder.
TEST(ShotGatherJoin, SkipsShotsWithoutReceiversAndKeepsOtherFiles) {
    CScratchDir dir;
    ASSERT_EQ(mkdir("sub.d", 0755), 0);
    ShotModelSetup model;
    model.firstReceiverX = 2100;
    model.lastReceiverX = 2300;
    WriteTextFile("sub.d/two2.vek", ShotModelText(model));
    WriteTextFile("sub.d/two3.vek", ShotModelText(ShotModelSetup()));
    WriteTextFile("X-1.sgy", "another run's gather");
    std::string task = ShotGatherTaskText(2, 3, "coeff P1 = 1\nnumber P1 = 21\n");
    task.replace(task.find("Model Name = two.vek"), 20, "Model Name = sub.d/two.vek");
    WriteTextFile("runtask.ini", task);
    std::string output;
    ASSERT_EQ(RunSim25d(0, &output), kShotGatherDone) << output;
    EXPECT_NE(output.find("can't add the shotgather #2"), std::string::npos) << output;
    for (const char* c : kComponents) {
        SCOPED_TRACE(c);
        const SegyFile f = ReadSegyWithSegyio(std::string("sub.d/two+GathH") + c + ".sgy");
        ASSERT_TRUE(f.read) << f.error;
        ASSERT_EQ(f.traces.size(), 9u);
        EXPECT_EQ(f.traces[0].record, 3);
        EXPECT_FALSE(Exists(std::string(c) + "-3.sgy"));
    }
    EXPECT_EQ(ReadTextFile("X-1.sgy"), "another run's gather");
}

struct Failure {
    const char* name;
    std::string task;
    void (*prepare)();
    const char* message;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

class ShotGatherFailure : public testing::TestWithParam<Failure> {};

// Whatever fails, on whichever process, every process ends with 1 (not with
// the mode's code and without waiting for the others), after a message, and
// no joined gather is left.
TEST_P(ShotGatherFailure, EndsEveryProcessWithOne) {
    for (int processes : {0, 3}) {
        SCOPED_TRACE(testing::Message() << processes << " processes");
        CScratchDir dir;
        WriteTextFile("runtask.ini", GetParam().task);
        GetParam().prepare();
        std::string output;
        EXPECT_EQ(RunSim25d(processes, &output, 60), 1) << output;
        EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
        EXPECT_NE(output.find("The layered-medium shot-gather mode failed"), std::string::npos) << output;
        for (const char* c : kComponents)
            EXPECT_FALSE(Exists(std::string("two+GathH") + c + ".sgy"));
    }
}

const char* const kCheapKeys = "coeff P1 = 1\nnumber P1 = 21\n";

INSTANTIATE_TEST_SUITE_P(
    Causes, ShotGatherFailure,
    testing::Values(Failure{"MissingModelOfShot2", ShotGatherTaskText(1, 2, kCheapKeys),
                            [] { WriteTextFile("two1.vek", ShotModelText(ShotModelSetup())); },
                            "Can not load 'two2.vek' file!"},
                    Failure{"GatherCannotBeWritten", ShotGatherTaskText(1, 1, kCheapKeys),
                            [] {
                                WriteTextFile("two1.vek", ShotModelText(ShotModelSetup()));
                                mkdir("Z-1.sgy", 0755);
                            },
                            "Cannot open file Z-1.sgy for writing!"},
                    Failure{"DownWaveOutOfRange",
                            ShotGatherTaskText(1, 1, std::string(kCheapKeys) + "down wave = 4\n"),
                            [] { WriteTextFile("two1.vek", ShotModelText(ShotModelSetup())); }, "down wave"},
                    Failure{"ResponseNotFinite", ShotGatherTaskText(1, 1, kCheapKeys),
                            [] {
                                // A P-velocity whose stiffness overflows single precision.
                                ShotModelSetup overflowing;
                                overflowing.lower.vp = 1e25;
                                WriteTextFile("two1.vek", ShotModelText(overflowing));
                            },
                            "X-1.sgy, Y-1.sgy and Z-1.sgy are not written"},
                    Failure{"NoSolidLayer", ShotGatherTaskText(1, 1, kCheapKeys),
                            [] {
                                ShotModelSetup gaps;
                                gaps.upper = gaps.lower = {200, 0, 0};
                                WriteTextFile("two1.vek", ShotModelText(gaps));
                            },
                            "No layer under x=1000 m"}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

} // namespace
