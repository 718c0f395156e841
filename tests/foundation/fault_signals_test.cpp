// Fault and interrupt reporting: texts, error codes, ignoring repeats, ending on real faults.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/CString.h"

namespace {
// Each case runs in a forked child that works in its own folder, so the
// process log it appends to can be read back here.
class FaultSignals : public testing::Test {
  protected:
    // Holds an absolute path, so the parent can reach the logs without changing its own directory
    // while each child moves into the folder.
    std::string m_folder;

    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array,
        // and the finished name is read back from it afterwards.
        char templ[] = "/tmp/sim25d_sig_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        m_folder = templ;
    }
    void TearDown() override { os::DeleteFolderRecursive(m_folder.c_str()); }

    // Reads the log of the given process number through the fixture's folder. A log that was never
    // created yields an empty string, because nothing can be read from a stream that failed to
    // open.
    std::string Log(int node = 0) const {
        std::ifstream in(m_folder + "/Sim25D-" + std::to_string(node) + ".log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// In the child: work in the folder and let the console text reach the death
// test's captured stderr. A handler that kept returning into a fault would
// loop; the alarm ends such a child instead of hanging the suite.
void EnterChild(const std::string& folder) {
    // Under its default action SIGALRM kills the child after five seconds, which matches neither
    // an expected exit code nor an expected SIGINT or SIGTERM, so the case fails.
    alarm(5);
    // 90 is not among the exit codes the cases expect, so a failed chdir shows up as itself rather
    // than as a wrong result of the handler.
    if (chdir(folder.c_str()) != 0) _exit(90);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // Arming comes last, when folder and output are already in place, so that a report from here
    // on lands where the parent looks for it.
    fprotect(true);
}

// Counts by searching again one character after each hit, so overlapping occurrences would count
// separately. The texts searched for here cannot overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// Real faults, kept away from the sanitizers' own checks.
volatile int g_sink;

// The volatile operands and the volatile sink keep the compiler from folding or dropping the
// division, so the processor really executes it. The attribute keeps the undefined-behaviour
// sanitizer from reporting it before the signal is raised.
__attribute__((no_sanitize("undefined"))) void DivideByZero() {
    volatile int zero = 0;
    volatile int x = 7;
    g_sink = x / zero;
}

// The page is mapped but readable only, so the write is refused for lack of permission. That gives
// signal code 2, the one in the expected "Signal 11(2)!"; an unmapped address, such as null, would
// give code 1.
void WriteToReadOnlyPage() {
    void* p = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mapping ends the child with its own code, 91, instead of writing through MAP_FAILED
    // and producing a segment violation for the wrong reason.
    if (p == MAP_FAILED) _exit(91);
    *static_cast<volatile char*>(p) = 1;
}
} // namespace

// SIGFPE is 8, so the child has to exit with 128 + 8 = 136. If the division raised nothing, the
// child would reach _exit(0) and the case would fail. The brackets are escaped because the console
// text is matched as a regular expression.
TEST_F(FaultSignals, IntegerDivisionByZeroIsReportedOnceAndEndsTheProcess) {
    EXPECT_EXIT(
        {
            EnterChild(m_folder);
            DivideByZero();
            _exit(0);
        },
        testing::ExitedWithCode(128 + SIGFPE),
        "Signal 8\\(1\\)!\nFloating point error: integer division by zero\\.");
    // The pattern above only has to be found somewhere in the console text; comparing the whole
    // log is what proves that there was a single report.
    const std::string log = Log();
    EXPECT_EQ(log, "Signal 8(1)!\nFloating point error: integer division by zero.");
}

TEST_F(FaultSignals, SegmentViolationEndsTheProcess) {
    EXPECT_EXIT(
        {
            EnterChild(m_folder);
            WriteToReadOnlyPage();
            _exit(0);
        },
        testing::ExitedWithCode(128 + SIGSEGV), "Signal 11\\(2\\)!\nError: Segment violation\\.");
    // One occurrence shows that the handler did not return to the faulting write, which would have
    // raised the signal and reported it again.
    EXPECT_EQ(Count(Log(), "Signal 11("), 1u);
}

// nError lives in the child's memory, out of the parent's reach, so the child passes it back as
// its exit status. It is copied before fprotect(true) and the last SIGTRAP, so neither can affect
// the value checked. The expected 1 is the code SIGHUP leaves.
TEST_F(FaultSignals, OtherRequestsAreReportedAndTheWorkGoesOn) {
    // SIGHUP then two SIGTRAP: both reported once, the first code kept, the
    // second SIGTRAP ignored until fprotect re-arms.
    EXPECT_EXIT(
        {
            EnterChild(m_folder);
            raise(SIGHUP);
            raise(SIGTRAP);
            raise(SIGTRAP);
            const int code = nError;
            fprotect(true);
            raise(SIGTRAP);
            _exit(code);
        },
        testing::ExitedWithCode(1), "The terminal was disconnected\\.");
    const std::string log = Log();
    EXPECT_EQ(Count(log, "Signal 1("), 1u);
    EXPECT_EQ(Count(log, "Signal 5("), 2u);
    EXPECT_EQ(Count(log, "User breakpoint encounter."), 2u);
}

// kill delivers the signal with code 0, hence the "(0)" in the expected text; on Linux raise would
// deliver -6. These two requests must end the child by the signal itself, not by an exit code of
// 128 plus its number.
TEST_F(FaultSignals, InterruptAndTerminationEndTheProcessAfterTheirReport) {
    const int signals[] = {SIGINT, SIGTERM};
    for (const int sig : signals) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                EnterChild(m_folder);
                kill(getpid(), sig);
                _exit(0);
            },
            testing::KilledBySignal(sig), "Signal " + std::to_string(sig) + "\\(0\\)!");
    }
    // Both children append to the same log in the shared folder, so it is read once after the loop
    // and has to hold one text of each.
    const std::string log = Log();
    EXPECT_EQ(Count(log, "Error: Interrupt!"), 1u);
    EXPECT_EQ(Count(log, "Error: Software termination signal from kill."), 1u);
}

// With four processes, process 0 puts "{0}: " before both console lines, while process 2 must
// leave the console empty. Each still writes its own log, without the prefix. The handler returns
// for SIGHUP with code 0, so the child can turn the check of nError into its exit status.
TEST_F(FaultSignals, OnlyProcessZeroWritesTheConsoleOfASeveralProcessJob) {
    struct Row {
        int node;
        const char* console;
    };
    const Row rows[] = {{0, "\\{0\\}: Signal 1\\(0\\)!\n\\{0\\}: The terminal was disconnected\\.$"},
                        {2, "^$"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.node);
        EXPECT_EXIT(
            {
                EnterChild(m_folder);
                g_nSize = 4;
                g_nNode = r.node;
                sig_ftest(SIGHUP, 0);
                _exit(nError == 1 ? 0 : 1);
            },
            testing::ExitedWithCode(0), r.console);
        EXPECT_EQ(Log(r.node), "Signal 1(0)!\nThe terminal was disconnected.");
    }
}

struct MessageCase {
    const char* name;
    // The second argument of sig_ftest. In the table a positive code stands for a real fault and
    // ends the process with 128 + signal; with 0 or -6 the handler returns, except for SIGINT and
    // SIGTERM.
    int signal, code;
    const char* message;
    int exitCode; // 0: the handler returns; -1: the process ends by the signal
};

// IllFromKill and IllFault show the split: the text is the same, but code 0 lets the child go on
// to exit with 0, while code 1 ends it with 128 + 4 = 132. For SIGFPE the code also selects the
// text, and 9 falls back to the general one.
const MessageCase MESSAGES[] = {
    {"Hup", SIGHUP, 0, "The terminal was disconnected.", 0},
    {"Int", SIGINT, 0, "Error: Interrupt!", -1},
    {"IllFromKill", SIGILL, 0, "Error: Illegal instruction - invalid function image.", 0},
    {"IllFault", SIGILL, 1, "Error: Illegal instruction - invalid function image.", 128 + SIGILL},
    {"Trap", SIGTRAP, 0, "User breakpoint encounter.", 0},
    {"Abort", SIGABRT, -6, "Error: Abnormal termination triggered by abort call.", 0},
    {"BusFault", SIGBUS, 2, "Invalid pointer!", 128 + SIGBUS},
    {"SegvFromKill", SIGSEGV, 0, "Error: Segment violation.", 0},
    {"Term", SIGTERM, 0, "Error: Software termination signal from kill.", -1},
    {"Sys", SIGSYS, 0, "Bad system call.", 0},
    {"Usr1", SIGUSR1, 0, "", 0},
    {"FpeSent", SIGFPE, 0, "Floating point error.", 0},
    {"FpeIntOverflow", SIGFPE, 2, "Floating point error: integer overflow.", 128 + SIGFPE},
    {"FpeFltDiv", SIGFPE, 3, "Floating point error: floating point division by zero.", 128 + SIGFPE},
    {"FpeFltOverflow", SIGFPE, 4, "Floating point error: floating pint overflow.", 128 + SIGFPE},
    {"FpeFltUnderflow", SIGFPE, 5, "Floating point error: floating point underflow.", 128 + SIGFPE},
    {"FpeInexact", SIGFPE, 6, "Floating point error: floating point inexact result.", 128 + SIGFPE},
    {"FpeInvalid", SIGFPE, 7, "Floating point error: invalid floating point operation.", 128 + SIGFPE},
    {"FpeSubscript", SIGFPE, 8, "Floating point error: subscript out of range", 128 + SIGFPE},
    {"FpeOther", SIGFPE, 9, "Floating point error.", 128 + SIGFPE},
};

class FaultMessages : public FaultSignals, public testing::WithParamInterface<MessageCase> {};

TEST_P(FaultMessages, HandlerPrintsTheSignalsText) {
    const MessageCase& c = GetParam();
    // Calls the handler directly, so a code can be tested without provoking the matching fault.
    // The final _exit(0) is reached only when the handler returns, which is what an exitCode of 0
    // stands for.
    auto handle = [&] {
        EnterChild(m_folder);
        sig_ftest(c.signal, c.code);
        _exit(0);
    };
    if (c.exitCode < 0)
        EXPECT_EXIT(handle(), testing::KilledBySignal(c.signal), "");
    else
        EXPECT_EXIT(handle(), testing::ExitedWithCode(c.exitCode), "");
    // The whole log is compared; for FpeIntOverflow it is "Signal 8(2)!", a line break and the
    // integer overflow text.
    EXPECT_EQ(Log(),
              "Signal " + std::to_string(c.signal) + "(" + std::to_string(c.code) + ")!\n" + c.message);
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultMessages, testing::ValuesIn(MESSAGES),
                         [](const testing::TestParamInfo<MessageCase>& info) {
                             // Becomes part of the test name, so the names in the table have to be
                             // unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Squaring (0, 1) gives (0 * 0 - 1 * 1, 0) = (-1, 0). These products are exact in single
// precision, so comparing with == is sound.
TEST(FaultConstants, ComplexUnits) {
    EXPECT_EQ(compl_R1, std::complex<float>(1.0f, 0.0f));
    EXPECT_EQ(compl_I1 * compl_I1, -compl_R1);
}
