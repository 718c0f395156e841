// The host callbacks and the job master's progress line: its text for counts
// before, inside and past the total, where it goes with one and with several
// processes, and the elapsed clock it reads and restarts.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "RunTestSupport.h"
#include "foundation/ProcessGlobals.h"
#include "run/HostInterface.h"

namespace {

// Restores the printers' clock and the process numbers.
class CClockGuard {
  public:
    CClockGuard() : m_strt(strt), m_nNode(g_nNode), m_nSize(g_nSize) {}
    ~CClockGuard() {
        strt = m_strt;
        g_nNode = m_nNode;
        g_nSize = m_nSize;
    }

  private:
    time_t m_strt;
    int m_nNode, m_nSize;
};

// The line printed with the clock started 1 h 2 min 5 s ago; the clock may
// tick once while the line is made.
bool IsLine(const std::string& printed, const std::string& head) {
    return printed == head + "  1:02:05 elapsed. \n" || printed == head + "  1:02:06 elapsed. \n";
}

} // namespace

TEST(HostInterface, CallbacksDoNothing) {
    EXPECT_TRUE(IsMainWindowIconic());
    int grid = 7;
    Brimcove_DoGridView("title", "text", &grid);
    EXPECT_EQ(grid, 7);
    EXPECT_EQ(u_SendEstimatedTime(12.5), 0);
}

TEST(HostInterface, MasterPercentLine) {
    CScratchFolder folder;
    CClockGuard guard;
    g_nNode = 0;
    g_nSize = 1;
    struct Case {
        const char* name;
        int total, done, shot, node;
        const char* head;
    };
    const Case cases[] = {
        {"below zero", 10, -1, 0, 0, "- -1 of 10. "},
        {"below zero, small", 1000, -5, 0, 0, "- -5 of 1000. "},
        {"zero", 10, 0, 0, 0, ".. 0% - 0 of 10. "},
        {"inside, cut down", 3, 2, 0, 0, ".. 66% - 2 of 3. "},
        {"all", 8, 8, 4, 2, ".. 100% (shot #4 on node #2) - 8 of 8. "},
        {"past the total", 10, 11, 0, 0, ".. The end. - 11 of 10. "},
        {"shot without node", 10, 5, 3, 0, ".. 50% - 5 of 10. "},
        {"node without shot", 10, 5, 0, 1, ".. 50% - 5 of 10. "},
        {"no total", 0, 5, 0, 0, "- 5 of 0. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("Sim25D-0.log");
        strt = time(nullptr) - 3725;
        int result = -1;
        const std::string printed =
            Printed([&] { result = u_Percent_master(c.total, c.done, c.shot, c.node); });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(IsLine(printed, c.head)) << printed;
        EXPECT_EQ(ReadTextFile("Sim25D-0.log"), printed);
    }
}

TEST(HostInterface, MasterPercentRestartsItsClockOnANegativeCount) {
    CScratchFolder folder;
    CClockGuard guard;
    g_nNode = 0;
    g_nSize = 1;
    strt = time(nullptr) - 3725;
    const std::string first = Printed([] { u_Percent_master(4, -1, 0, 0); });
    EXPECT_TRUE(IsLine(first, "- -1 of 4. ")) << first;
    const std::string next = Printed([] { u_Percent_master(4, 1, 0, 0); });
    EXPECT_TRUE(next == ".. 25% - 1 of 4.   0:00:00 elapsed. \n" ||
                next == ".. 25% - 1 of 4.   0:00:01 elapsed. \n")
        << next;
}

TEST(HostInterface, MasterPercentWithSeveralProcesses) {
    CScratchFolder folder;
    CClockGuard guard;
    g_nSize = 3;
    for (int node : {0, 2}) {
        SCOPED_TRACE(node);
        g_nNode = node;
        strt = time(nullptr) - 3725;
        const std::string printed = Printed([] { u_Percent_master(10, 5, 1, 2); });
        const std::string log = ReadTextFile("Sim25D-" + std::to_string(node) + ".log");
        EXPECT_TRUE(IsLine(log, ".. 50% (shot #1 on node #2) - 5 of 10. ")) << log;
        // Only process 0 shows it, with its number.
        EXPECT_EQ(printed, node == 0 ? "{0}: " + log : "");
    }
}
