// Threads of a CPU plane: the task's count is capped where the kernels stop
// taking threads and checked against the processors the process may use, and
// each plane takes only as many threads as its cells keep busy.
#include <gtest/gtest.h>

#include <sched.h>

#include <memory>
#include <string>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "run/PlaneThreads.h"
#include "run/RunControl.h"

namespace {

// Restores the process's affinity mask and g_nNumThreads on scope exit.
class CAffinityGuard {
  public:
    CAffinityGuard() : m_nThreads(g_nNumThreads) { sched_getaffinity(0, sizeof(m_set), &m_set); }
    ~CAffinityGuard() {
        sched_setaffinity(0, sizeof(m_set), &m_set);
        g_nNumThreads = m_nThreads;
    }

  private:
    cpu_set_t m_set;
    int m_nThreads;
};

// Runs the task reader on the layered model with the given threads key;
// what it printed.
std::string ReadWithThreads(const std::string& threads) {
    PrepareLayersRun(LayersTask({{"[optimization]", "threads per process = " + threads}}));
    std::unique_ptr<CCalc25D> calc(new CCalc25D(400, 340, 5e-5f, 10.0f, 10.0f));
    int taskType = 0, firstShot = 0, lastShot = 0, nK2 = 0, nLines = 0;
    double k2First = 0, k2Last = 0, yOffset = 0, firstLineY = 0, lastLineY = 0;
    int code = -100;
    const std::string printed = Printed([&] {
        code = ReadTask(*calc, taskType, firstShot, lastShot, k2First, k2Last, nK2, yOffset, firstLineY,
                        lastLineY, nLines);
    });
    EXPECT_EQ(code, 0) << printed;
    return printed;
}

} // namespace

TEST(PlaneThreadChoice, APlaneTakesOneThreadPerBusyShareOfItsCellsUpToTheTasksCount) {
    struct Case {
        const char* name;
        int nx, nz, most, threads;
    };
    const Case cases[] = {
        {"underHalfAShare", 90, 90, 32, 1},
        {"twoSharesLessAFifth", 177, 177, 32, 2},
        {"fourSharesAndAFifth", 317, 217, 32, 4},
        {"exactlySixteenShares", 512, 512, 32, 16},
        {"manySharesCappedByTheTask", 1265, 865, 8, 8},
        {"manySharesCappedAt32", 2000, 1000, 32, 32},
        {"noCells", 0, 0, 4, 1},
        {"taskCountBelowOne", 2000, 1000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaneThreadCount(c.nx, c.nz, c.most), c.threads);
    }
}

TEST(PlaneThreadChoice, TheTasksCountIsCappedAtWhatTheKernelsTakeAndCheckedAgainstTheAffinityMask) {
    CScratchFolder folder;
    CRunGlobalsGuard globals;
    CAffinityGuard affinity;

    std::string printed = ReadWithThreads("4096");
    EXPECT_EQ(g_nNumThreads, kMostPlaneThreads);
    EXPECT_NE(printed.find("[optimization]\\threads per process = 4096 is more than the 1024 threads"),
              std::string::npos)
        << printed;

    // Bound to one processor, two threads are more than the process can run.
    cpu_set_t one;
    CPU_ZERO(&one);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(AffinityProcessorCount(), 1);
    printed = ReadWithThreads("2");
    EXPECT_EQ(g_nNumThreads, 2);
    EXPECT_NE(printed.find("threads per process = 2 is more than the 1 processor this process may run on"),
              std::string::npos)
        << printed;
    printed = ReadWithThreads("1");
    EXPECT_EQ(printed.find("may run on"), std::string::npos) << printed;
}

TEST(PlaneThreadChoice, AProgramAskingForMoreThreadsThanTheKernelsTakeRunsAndLogsThePlaneThreadsOnce) {
    CScratchFolder folder;
    PrepareLayersRun(LayersTask({{"[optimization]", "threads per process = 5000"}}));
    const ProgramRun run = RunProgram({}, 0);
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("threads per process = 5000 is more than the 1024 threads a plane can use"),
              std::string::npos)
        << run.output;
    // Six planes of 137 x 127 cells (the model and its border), each on one thread.
    const std::string log = ReadTextFile("Sim25D-0.log");
    const std::string line = "A plane of 137 x 127 cells is stepped by 1 of the 1024 threads per process";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "said once";
}
