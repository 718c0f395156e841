// Tests of the console and log printers: which process shows what, the log
// files, colours on a terminal, rulers, progress and state lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CString.h"

namespace {

namespace fs = std::filesystem;

// The byte that starts a terminal colour sequence. Finding none of it in a log or a redirected
// console shows that no colour was written.
const std::string kEsc = "\x1b";

// Reads the file unchanged in binary mode. A file that cannot be opened yields an empty string, so
// a caller who must know whether it exists has to ask separately.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs every test in a fresh working directory (the printers write their logs
// there) and restores the process-wide printing state afterwards.
class PrintTest : public testing::Test {
  protected:
    void SetUp() override {
        // Taken before the move into the new folder; TearDown needs it to get back out.
        m_oldDir = fs::current_path();
        char pattern[] = "/tmp/sim25d-print-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::current_path(m_dir);
        // The globals are saved first and overwritten afterwards. Each test then starts as process
        // 0 of 1 whatever ran before it.
        m_nNode = g_nNode;
        m_nSize = g_nSize;
        memcpy(m_szLogFileName, g_szLogFileName, sizeof m_szLogFileName);
        m_strt = strt;
        m_prevTotal = prev_total;
        g_nNode = 0;
        g_nSize = 1;
        // -1 means not yet tested: the next printer looks at standard output and keeps the answer,
        // so a stale value would decide about colour wrongly.
        g_IsTerminal = -1;
        // -1 stands for no percentage shown yet, which lets the first u_Percent of a test print.
        prev_total = -1;
        // Drops messages that an earlier test postponed and never printed; otherwise they would
        // appear in this one.
        u_Error_Reset();
    }

    void TearDown() override {
        g_nNode = m_nNode;
        g_nSize = m_nSize;
        memcpy(g_szLogFileName, m_szLogFileName, sizeof m_szLogFileName);
        strt = m_strt;
        prev_total = m_prevTotal;
        g_IsTerminal = -1;
        u_Error_Reset();
        // Leaves the folder before deleting it, so the process is not left in a directory that no
        // longer exists.
        fs::current_path(m_oldDir);
        fs::remove_all(m_dir);
    }

    // Console output of fn with standard output redirected to a file.
    static std::string CaptureConsole(const std::function<void()>& fn) {
        // Text still buffered from before has to go out first, or it would end up in the captured
        // file.
        fflush(stdout);
        // Keeps a second descriptor for the real output, since dup2 closes the original one when
        // it puts the file in its place.
        const int saved = dup(STDOUT_FILENO);
        const int fd = open("console.out", O_RDWR | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        // Standard output is a file now, so the terminal test has to be made again. It is reset
        // once more after the restore, for the same reason.
        g_IsTerminal = -1;
        fn();
        // The text of fn may still be in the buffer; restoring the descriptor first would send it
        // to the real console and leave the capture short.
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        g_IsTerminal = -1;
        const std::string text = ReadFile("console.out");
        // Removed at once so that FilesHere sees only what the printers themselves have created.
        fs::remove("console.out");
        return text;
    }

    // Console output of fn with standard output on a raw pseudo-terminal.
    static bool CaptureTerminal(const std::function<void()>& fn, std::string& text) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        // False means that no pseudo-terminal could be set up; the callers then skip instead of
        // failing. O_NOCTTY keeps the device from becoming the controlling terminal of the test
        // process.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) {
            close(master);
            return false;
        }
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw); // no LF -> CR LF translation
        tcsetattr(slave, TCSANOW, &raw);

        fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        dup2(slave, STDOUT_FILENO);
        g_IsTerminal = -1;
        // Nothing reads the master side while fn runs, so its output has to fit into the
        // terminal's buffer. A much longer text would block here.
        fn();
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        g_IsTerminal = -1;

        // A sentinel written after the output marks its end, so the read
        // never waits on a timeout once everything has arrived.
        const char sentinel = '\x01';
        text.clear();
        // Written straight to the descriptor after the flush, so it follows everything fn printed.
        // If the write fails, the loop below is not entered, because the end mark would never
        // come.
        const bool written = write(slave, &sentinel, 1) == 1;
        pollfd p{master, POLLIN, 0};
        char buf[4096];
        // Output may arrive in several pieces, so reading goes on until the last byte received is
        // the mark.
        while (written && (text.empty() || text.back() != sentinel)) {
            // Only a fallback: two seconds without data end the loop, and the comparison in the
            // test then fails on incomplete text.
            if (poll(&p, 1, 2000) <= 0) break;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        // The mark is not part of the output, and it may be absent when the loop ended early.
        if (!text.empty() && text.back() == sentinel) text.pop_back();
        // The slave stays open until the reading is done. On Linux a read from the master fails
        // once the last slave descriptor is closed.
        close(slave);
        close(master);
        return true;
    }

    // The path is relative and so depends on SetUp having changed the folder. A missing log and an
    // empty one look the same here; tests that must tell them apart use FilesHere or fs::exists.
    static std::string Log(int node) {
        const fs::path path = "Sim25D-" + std::to_string(node) + ".log";
        return fs::exists(path) ? ReadFile(path) : std::string();
    }

    // Names in a set compare without regard to the order in which the directory returns them, so
    // one equality check covers missing and unexpected files alike.
    static std::set<std::string> FilesHere() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator("."))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path m_oldDir, m_dir;
    int m_nNode = 0, m_nSize = 1, m_prevTotal = -1;
    // Has the size of the global array, so the whole buffer can be copied in both directions.
    char m_szLogFileName[sizeof g_szLogFileName];
    time_t m_strt = 0;
};

// Shared by both parameter tables. gtest puts the result into the test name, so it must be unique
// within a table and hold only letters, digits and underscores.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

struct ProcessCase {
    const char* name;
    int node;
    int size;
    const char* console;
};

// With more than one process only number 0 reaches the console, and its text gets the prefix. With
// a size of 1 the number does not matter, so process 3 of 1 prints plainly. The log is written in
// every row.
TEST_F(PrintTest, ConsoleBelongsToProcessZeroOnceThereAreSeveral) {
    const ProcessCase rows[] = {
        {"single process", 0, 1, "x\n"}, {"process 0 of 4", 0, 4, "{0}: x\n"},
        {"process 2 of 4", 2, 4, ""},    {"process 3 of 1 prints plainly", 3, 1, "x\n"},
        {"process 7 of 8", 7, 8, ""},
    };
    for (const ProcessCase& row : rows) {
        SCOPED_TRACE(row.name);
        g_nNode = row.node;
        g_nSize = row.size;
        int result = -1;
        EXPECT_EQ(CaptureConsole([&] { result = u_Print("%c\n", 'x'); }), row.console);
        // The result counts the formatted text, x and the line break, even when the console stayed
        // silent, and it leaves out the prefix.
        EXPECT_EQ(result, 2);
        const std::string logName = "Sim25D-" + std::to_string(row.node) + ".log";
        EXPECT_EQ(Log(row.node), "x\n");
        // Printing has settled the global log name on the current process number, which changes
        // from row to row.
        EXPECT_STREQ(g_szLogFileName, logName.c_str());
        // With this log gone the folder must be empty, which shows that nothing else was written.
        fs::remove(logName);
        EXPECT_EQ(FilesHere(), std::set<std::string>{});
    }
}

struct PrinterCase {
    const char* name;
    int node;
    int size;
    // Called only after the test has set node and size, so a row can depend on both.
    std::function<int()> print;
    std::string console;
    std::string log; // content of this process's log; empty when none is written
    // What print returns: for the formatting printers the length of the formatted text before a
    // marker is stripped, and 0 for u_DoPrint and u_Line.
    int result;
};

std::string Dashes(size_t n) {
    return std::string(n, '-');
}

// These two lengths lie on either side of the centring limit: 68 characters still get (71 - 68) /
// 2 = 1 blank, while 69 are printed as they are.
const std::string k68(68, 'c');
const std::string k69(69, 'd');
// Longer than a message can be. The text is cut to 4095 characters, and the result reports the cut
// length, not 5000.
const std::string k5000(5000, 'L');

// In a format the marker is written with doubled percent signs and comes out as six characters, so
// "$%%<>%%$abc" returns 6 + 3 = 9 though only "abc" is shown. It is stripped at the start of a
// text only. Ruler lines are 71 wide: " Done " has 32 dashes before it and 33 after, the odd one
// going to the right.
const PrinterCase kPrinterCases[] = {
    {"PrintStripsMarker", 0, 1, [] { return u_Print("$%%<>%%$abc"); }, "abc", "abc", 9},
    {"MarkerOnlyAtStart", 0, 1, [] { return u_Print("a$%%<>%%$"); }, "a$%<>%$", "a$%<>%$", 7},
    {"ErrorStripsMarkerNoColourInFile", 0, 1, [] { return u_Error("$%%<>%%$E%d\n", 1); }, "E1\n", "E1\n", 9},
    {"WarningToFile", 0, 1, [] { return u_Warning("Warning! %s\n", "w"); }, "Warning! w\n", "Warning! w\n",
     11},
    {"SuccessToFile", 0, 3, [] { return u_Success("ok\n"); }, "{0}: ok\n", "ok\n", 3},
    {"LongMessageIsCut", 0, 1, [] { return u_Print("%s", k5000.c_str()); }, std::string(4095, 'L'),
     std::string(4095, 'L'), 4095},
    {"DoPrintKeepsMarker", 0, 1, [] { return u_DoPrint("$%<>%$abc", false); }, "$%<>%$abc", "$%<>%$abc", 0},
    {"DoPrintNewLineWithPrefix", 0, 2, [] { return u_DoPrint("abc", true); }, "\n{0}: abc", "\nabc", 0},
    {"DoPrintNullIsNotLogged", 0, 1, [] { return u_DoPrint(nullptr, true); }, "\n", "", 0},
    {"Line", 0, 1, [] { return u_Line(); }, Dashes(71) + "\n", Dashes(71) + "\n", 0},
    {"Centre68GetsOneBlank", 0, 1, [] { return u_CenterPrint("%s", k68.c_str()); }, " " + k68, " " + k68, 68},
    {"Centre69Unchanged", 0, 1, [] { return u_CenterPrint("%s", k69.c_str()); }, k69, k69, 69},
    {"CentreShortText", 0, 1, [] { return u_CenterPrint(" Done "); }, std::string(32, ' ') + " Done ",
     std::string(32, ' ') + " Done ", 6},
    {"CentreAfterStrippingMarker", 0, 1, [] { return u_CenterPrint("$%%<>%%$abc"); },
     std::string(34, ' ') + "abc", std::string(34, ' ') + "abc", 9},
    {"LinePrintOverRuler", 0, 1, [] { return u_LinePrint(" Done "); },
     "\n" + Dashes(32) + " Done " + Dashes(33) + "\n", "\n" + Dashes(32) + " Done " + Dashes(33) + "\n", 6},
    {"LinePrintOddLength", 0, 1, [] { return u_LinePrint("%d", 12345); },
     "\n" + Dashes(33) + "12345" + Dashes(33) + "\n", "\n" + Dashes(33) + "12345" + Dashes(33) + "\n", 5},
    {"LinePrintPrefixedOnProcessZero", 0, 2, [] { return u_LinePrint("ab"); },
     "\n{0}: " + Dashes(34) + "ab" + Dashes(35) + "\n", "\n" + Dashes(34) + "ab" + Dashes(35) + "\n", 2},
    {"LinePrint69Unchanged", 0, 1, [] { return u_LinePrint("%s", k69.c_str()); }, k69, k69, 69},
    {"LinePrintOnWorkerLogsOnly", 1, 2, [] { return u_LinePrint("ab"); }, "",
     "\n" + Dashes(34) + "ab" + Dashes(35) + "\n", 2},
    {"PostponedErrorsPrintOnce", 0, 1,
     [] {
         // The result is 1 + 7 = 8, because the second text counts its marker. Nothing is printed
         // yet.
         const int n = u_Error_Postponed("a") + u_Error_Postponed("$%%<>%%$b");
         // The first call prints both texts joined and clears them, so the second has nothing left
         // to show; printing twice would give "abab".
         u_Error_Now();
         u_Error_Now();
         return n;
     },
     "ab", "ab", 8},
    {"ResetDropsPostponedError", 0, 1,
     [] {
         u_Error_Postponed("lost");
         // After the reset u_Error_Now finds nothing: it returns 0 and writes neither to the
         // console nor to a log.
         u_Error_Reset();
         return u_Error_Now();
     },
     "", "", 0},
};

class PrinterTable : public PrintTest, public testing::WithParamInterface<PrinterCase> {};

TEST_P(PrinterTable, ConsoleLogAndResult) {
    const PrinterCase& c = GetParam();
    g_nNode = c.node;
    g_nSize = c.size;
    // A value none of the rows expects, so a printer that was never called cannot pass unnoticed.
    int result = -1;
    // The capture is what runs the printer, so it has to come before the checks of log and result.
    EXPECT_EQ(CaptureConsole([&] { result = c.print(); }), c.console);
    EXPECT_EQ(Log(c.node), c.log);
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Table, PrinterTable, testing::ValuesIn(kPrinterCases), CaseName<PrinterCase>);

struct ColourCase {
    const char* name;
    int node;
    int size;
    std::function<void()> print;
    // The exact bytes expected on the terminal, including the sequence that resets the colour
    // after the text.
    std::string terminal;
};

// The colour is switched on before the process prefix and reset after the line break. Process 1 of
// 1 prints its text without colour, because only process 0 sends sequences. Postponed texts share
// one pair of sequences in the warning colour.
const ColourCase kColourCases[] = {
    {"Error", 0, 1, [] { u_Error("E\n"); }, kEsc + "[1;31mE\n" + kEsc + "[0m"},
    {"Warning", 0, 1, [] { u_Warning("W\n"); }, kEsc + "[0;93mW\n" + kEsc + "[0m"},
    {"Success", 0, 1, [] { u_Success("S\n"); }, kEsc + "[4;32mS\n" + kEsc + "[0m"},
    {"PlainHasNoColour", 0, 1, [] { u_Print("P\n"); }, "P\n"},
    {"PostponedInWarningColour", 0, 1,
     [] {
         u_Error_Postponed("a");
         u_Error_Postponed("b");
         u_Error_Now();
     },
     kEsc + "[0;93mab" + kEsc + "[0m"},
    {"ErrorOnProcessZeroOfThree", 0, 3, [] { u_Error("E\n"); }, kEsc + "[1;31m{0}: E\n" + kEsc + "[0m"},
    {"ErrorOnProcessOneOfThree", 1, 3, [] { u_Error("E\n"); }, ""},
    {"OnlyProcessZeroColours", 1, 1, [] { u_Error("E\n"); }, "E\n"},
    {"TerminalTestedOnce", 0, 1,
     [] {
         // Set inside the printing function because CaptureTerminal resets the value to -1 just
         // before calling it. With 0 already stored, the printer does not look at the output again
         // and leaves out the colour.
         g_IsTerminal = 0;
         u_Error("E\n");
     },
     "E\n"},
};

class ColourTable : public PrintTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTable, SequencesOnATerminalNeverInTheLog) {
    const ColourCase& c = GetParam();
    g_nNode = c.node;
    g_nSize = c.size;
    std::string text;
    if (!CaptureTerminal(c.print, text)) GTEST_SKIP() << "no pseudo-terminal available";
    EXPECT_EQ(text, c.terminal);
    // The same message goes to the log as well, so this checks that the sequences are kept apart
    // from the text that is logged.
    EXPECT_EQ(Log(c.node).find(kEsc), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, ColourTable, testing::ValuesIn(kColourCases), CaseName<ColourCase>);

TEST_F(PrintTest, TextcolorWritesOneSgrSequence) {
    struct Row {
        const char* name;
        // Attributes are bits: 32 bold, 64 underlined, 128 reverse, and reverse overrides the
        // other two. Adding 16 to a colour makes it bright, so 19 is 16 + 3 and gives 93 as
        // foreground, while 20 is 16 + 4 and gives 104 as background. Index 8 wraps to 0, and -1
        // means no colour is given.
        int attributes, foreground, background;
        std::string sequence;
    };
    // Codes from the ANSI definition: 1 bold, 4 underline, 5 both, 7 reverse;
    // foreground 30+colour (90+colour bright, 29 default), background
    // 40+colour (100+colour bright, 39 default).
    const Row rows[] = {
        {"bold red", 32, 1, -1, "[1;31m"},
        {"bright yellow", 0, 19, -1, "[0;93m"},
        {"underlined green", 64, 2, -1, "[4;32m"},
        {"reset", 0, -1, -1, "[0m"},
        {"bold only", 32, -1, -1, "[1m"},
        {"bold underlined", 96, -1, -1, "[5m"},
        {"reverse wins", 128 | 32 | 64, -1, -1, "[7m"},
        {"bright blue background", 0, -1, 20, "[0;104m"},
        {"black on default", 0, 0, -1, "[0;30;39m"},
        {"magenta on green", 32, 5, 2, "[1;35;42m"},
        {"bright cyan on bright white", 0, 22, 23, "[0;96;107m"},
        {"index beyond seven wraps", 0, 8, -1, "[0;30m"},
        {"default on black", 64, -1, 0, "[4;29;40m"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text;
        if (!CaptureTerminal([&] { textcolor(row.attributes, row.foreground, row.background); }, text))
            GTEST_SKIP() << "no pseudo-terminal available";
        EXPECT_EQ(text, kEsc + row.sequence);
    }
    // On a file the same call writes nothing at all, not even the reset sequence.
    EXPECT_EQ(CaptureConsole([] { textcolor(32, 1, -1); }), "");
}

// This mapping knows no bright colours: 19, which textcolor accepts as bright yellow, becomes 0
// here just as -3 and 8 do.
TEST_F(PrintTest, ColourIndexesOutsideOneToSevenMapToBlack) {
    const int indexes[] = {-3, 0, 1, 4, 7, 8, 19};
    const int expected[] = {0, 0, 1, 4, 7, 0, 0};
    for (size_t i = 0; i < std::size(indexes); ++i)
        EXPECT_EQ(GetSysConsoleColor(indexes[i]), expected[i]) << indexes[i];
}

TEST_F(PrintTest, ColourDisplayShowsEveryCellWithoutSequencesInAFile) {
    const std::string text = CaptureConsole([] { textcolor_show(); });
    EXPECT_EQ(text.find(kEsc), std::string::npos);
    // rfind with start position 0 can only match at the beginning, so this tests that the text
    // starts with the heading.
    EXPECT_EQ(text.rfind("BOLD UNDERLINED REVERSED", 0), 0u);
    EXPECT_NE(text.find("7|1 \n"), std::string::npos);
    EXPECT_NE(text.find("0|0|0|0 0|0|0|1 0|1|0|0"), std::string::npos);
    EXPECT_NE(text.find("7|7|1|1\n"), std::string::npos);
    // The colour display goes to the console alone; a printer that logs would have left a file
    // here.
    EXPECT_EQ(FilesHere(), std::set<std::string>{});
}

// True for the C library's calendar text, "Thu Dec 17 19:45:59 2026\n".
bool IsCalendarText(const std::string& text) {
    std::tm parts{};
    // strptime returns the first character it did not use, or null when the text does not fit.
    // Only the final line break may be left over, so trailing text is refused.
    const char* end = strptime(text.c_str(), "%a %b %d %H:%M:%S %Y", &parts);
    return end != nullptr && std::string(end) == "\n";
}

// Expects head + elapsed time + tail + calendar text; the clock may tick once
// between setting strt and printing, so the elapsed time may be one second on.
void ExpectTimedLine(const std::string& line, const std::string& head, const std::string& elapsed,
                     const std::string& elapsedNext, const std::string& tail) {
    bool matched = false;
    for (const std::string& e : {elapsed, elapsedNext}) {
        const std::string expected = head + e + tail;
        // compare can only be equal when the line is at least as long as the expected part, so
        // substr is reached with a valid position.
        if (line.compare(0, expected.size(), expected) == 0 && IsCalendarText(line.substr(expected.size())))
            matched = true;
    }
    EXPECT_TRUE(matched) << line;
}

TEST_F(PrintTest, PercentPrintsEveryNewTenthWithElapsedTime) {
    struct Row {
        const char* name;
        int percent, overall, done, total;
        const char* head; // null when nothing is printed
    };
    // Only positive multiples of ten print. The overall part appears for 0 to 100, so 101 is left
    // out, and the counts need a positive total, so 2 of 0 is left out. Anything above 100 prints
    // the closing text instead of a percentage.
    const Row rows[] = {
        {"not a tenth", 25, -1, 0, 0, nullptr},
        {"zero", 0, -1, 0, 0, nullptr},
        {"negative", -10, -1, 0, 0, nullptr},
        {"plain", 30, -1, 0, 0, ".. 30% "},
        {"overall and counts", 40, 55, 3, 7, ".. 40% (Overall: 55%) 3 of 7. "},
        {"overall 101 left out", 50, 101, 0, 5, ".. 50% 0 of 5. "},
        {"overall zero shown", 100, 0, 2, 0, ".. 100% (Overall: 0%) "},
        {"past the end", 110, -1, 0, 0, ".. The end. "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Forgets the percentage of the previous row, so that each row is judged by itself.
        prev_total = -1;
        // 3725 is 3600 + 2 * 60 + 5. Hours are padded with blanks to three places, which gives "
        // 1:02:05".
        strt = time(nullptr) - 3725; // 1 h 2 min 5 s
        const std::string line =
            CaptureConsole([&] { EXPECT_EQ(u_Percent(row.percent, row.overall, row.done, row.total), 0); });
        if (row.head == nullptr) {
            EXPECT_EQ(line, "");
            continue;
        }
        ExpectTimedLine(line, row.head, "  1:02:05", "  1:02:06", " elapsed. ");
        // A single process has no prefix, so the log has to match the console exactly, calendar
        // text included.
        EXPECT_EQ(Log(0), line);
        // The log is appended to, so without this the next row would find two lines in it.
        fs::remove("Sim25D-0.log");
    }

    // One second short of eleven hours, so a tick of the clock carries through all three fields;
    // the second text allowed is therefore " 11:00:00".
    strt = time(nullptr) - (10 * 3600 + 59 * 60 + 59);
    prev_total = -1;
    ExpectTimedLine(CaptureConsole([] { u_Percent(10, -1, 0, 0); }), ".. 10% ", " 10:59:59", " 11:00:00",
                    " elapsed. ");
}

TEST_F(PrintTest, PercentRepeatsOnlyAfterATitleOrState) {
    strt = time(nullptr);
    const std::string twice = CaptureConsole([] {
        u_Percent(30, -1, 0, 0);
        u_Percent(30, -1, 0, 0);
    });
    // The second call found 30 already shown and printed nothing, so there is a single line break.
    EXPECT_EQ(std::count(twice.begin(), twice.end(), '\n'), 1);
    EXPECT_EQ(twice.rfind(".. 30% ", 0), 0u);

    // Static, because the state printer tells a repeat by the pointer; the array has to keep its
    // address and outlive the call.
    static const char state[] = "phase";
    const std::string again = CaptureConsole([] {
        u_FaceState(state);
        u_Percent(30, -1, 0, 0);
    });
    // u_FaceState set the remembered percentage back, so 30 is shown again, and it starts on a
    // line of its own.
    EXPECT_NE(again.find("\n.. 30% "), std::string::npos);
}

TEST_F(PrintTest, TitleRestartsTheClockAndPrintsOncePerPointer) {
    static const char title[] = "Run started\n";
    // The same words at another address. Printing them again below shows that the pointers are
    // compared, not the texts.
    static const char sameText[] = "Run started\n";
    static const char empty[] = "";
    // Far in the past, so the difference checked below can only be small if the title has set the
    // clock.
    strt = 0;
    const std::string text = CaptureConsole([] {
        u_FaceTitle(title);
        u_FaceTitle(title);
        u_FaceTitle(empty);
        u_FaceTitle(nullptr);
    });
    // The check covers the text to its end, so it also proves that the repeated, the empty and the
    // null title added nothing. A title shows no elapsed time, hence the empty arguments.
    ExpectTimedLine(text, "Run started\n at ", "", "", "");
    const time_t now = time(nullptr);
    EXPECT_LE(now - strt, 1);

    const std::string again = CaptureConsole([] { u_FaceTitle(sameText); });
    ExpectTimedLine(again, "Run started\n at ", "", "", "");
}

TEST_F(PrintTest, StateShowsElapsedTimeOnProcessZeroOnly) {
    static const char done[] = "\nK2 calculation is finished...\n";
    strt = time(nullptr) - 3725;
    const std::string text = CaptureConsole([] {
        u_FaceState(done);
        // The repeated pointer must add nothing, or the text after the calendar part would make
        // the check fail.
        u_FaceState(done);
    });
    ExpectTimedLine(text, "\nK2 calculation is finished...\n ", "  1:02:05", "  1:02:06", " elapsed at ");
    EXPECT_EQ(Log(0), text);

    static const char other[] = "Gathers done";
    g_nNode = 1;
    g_nSize = 4;
    // A value other than -1, so the reset can be seen: a process that prints no state line still
    // forgets its last percentage.
    prev_total = 70;
    EXPECT_EQ(CaptureConsole([] { u_FaceState(other); }), "");
    EXPECT_EQ(prev_total, -1);
    // Unlike u_Print, a state line from another process is left out of the log as well as the
    // console.
    EXPECT_FALSE(fs::exists("Sim25D-1.log"));
}

TEST_F(PrintTest, BrimcoveDoPrintShowsEveryProcessAndKeepsTheLogName) {
    g_nNode = 2;
    g_nSize = 4;
    // A name that does not follow the process number. u_Print would replace it, while this printer
    // has to write to it as it stands.
    snprintf(g_szLogFileName, sizeof g_szLogFileName, "%s", "custom.log");
    // Process 2 of 4 would be silent with u_Print; here it shows its number on the console, and
    // the log gets the text without that prefix.
    EXPECT_EQ(CaptureConsole([] { BrimcoveDoPrint("Error! Model file 'm.vek' cann't be opened."); }),
              "2 >> Error! Model file 'm.vek' cann't be opened.");
    EXPECT_EQ(ReadFile("custom.log"), "Error! Model file 'm.vek' cann't be opened.");
    EXPECT_STREQ(g_szLogFileName, "custom.log");

    // A null text still prints the prefix, and the check after it shows that no further file
    // appears.
    EXPECT_EQ(CaptureConsole([] { BrimcoveDoPrint(nullptr); }), "2 >> ");
    EXPECT_EQ(FilesHere(), std::set<std::string>{"custom.log"});
}

TEST_F(PrintTest, LogErrorGoesToEveryConsoleButNoLog) {
    struct Row {
        const char* what;
        int code;
        const char* expected;
    };
    // Without a description the code is ignored, so 5 does not appear; with one, the return code
    // is shown only when it is not 0.
    const Row rows[] = {
        {nullptr, 5, "Unknown ERROR in file a.cpp at line 12\n"},
        {"open", 0, "ERROR: open, File a.cpp, Line 12\n"},
        {"open", -3, "ERROR: open, rc = -3, File a.cpp, Line 12\n"},
    };
    // Process 1 of 2 is one that u_Print keeps off the console, so the text expected below shows
    // that LogError does not follow that rule.
    g_nNode = 1;
    g_nSize = 2;
    for (const Row& row : rows)
        EXPECT_EQ(CaptureConsole([&] { LogError(row.what, row.code, "a.cpp", 12); }), row.expected);
    EXPECT_EQ(FilesHere(), std::set<std::string>{});
}

TEST_F(PrintTest, ThreadsAppendWholeLinesToASettledLogName) {
    // A process number not printed with before, so the log name is settled
    // while the threads race to print first.
    g_nNode = 41;
    // With more than one process, number 41 stays off the console, so the threads write only to
    // the log.
    g_nSize = 64;
    // A different name to begin with, so the first prints really have to change it while the other
    // threads are running.
    snprintf(g_szLogFileName, sizeof g_szLogFileName, "%s", "Sim25D.log");
    constexpr int kThreads = 8, kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Thread number and line number together make all 8 * 150 = 1200 lines different, so a
            // lost line can be noticed.
            for (int i = 0; i < kLines; ++i)
                u_Print("thread %d line %03d\n", t, i);
        });
    // All threads must have finished before the log is read, or lines could still be missing.
    for (auto& thread : threads)
        thread.join();

    EXPECT_STREQ(g_szLogFileName, "Sim25D-41.log");
    std::istringstream log(Log(41));
    std::set<std::string> seen;
    std::string line;
    while (std::getline(log, line)) {
        int t = -1, i = -1;
        char rebuilt[64] = "";
        // A line is taken apart and written again in the same format; one that was torn or mixed
        // with another does not come out equal. If it cannot be parsed, rebuilt stays empty and
        // the comparison fails as well.
        if (sscanf(line.c_str(), "thread %d line %d", &t, &i) == 2)
            snprintf(rebuilt, sizeof rebuilt, "thread %d line %03d", t, i);
        EXPECT_EQ(line, rebuilt);
        seen.insert(line);
    }
    // The set holds distinct lines only, so 1200 entries mean that each line of each thread
    // arrived.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    // No file named Sim25D.log may exist: a thread that used the old name before it was settled
    // would have created it.
    EXPECT_EQ(FilesHere(), std::set<std::string>{"Sim25D-41.log"});
}

} // namespace
