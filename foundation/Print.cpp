// Console and log printers: message formatting, the console/log output step,
// rulers, progress and state lines, the postponed error and the plain
// standard-output reporters.
#include "foundation/Print.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "foundation/ProcessGlobals.h"

namespace {

constexpr size_t kMessageSize = 4096;
constexpr char kMarker[] = "$%<>%$";
constexpr size_t kMarkerLength = sizeof kMarker - 1;
constexpr int kRulerWidth = 71;
// Texts this long or longer are printed as they are by the centring printers.
constexpr size_t kCentreLimit = 69;
constexpr size_t kLogNameSize = 64;
constexpr size_t kTimeTextSize = 64;

// Colours of the engine's own messages (attributes, foreground).
constexpr int kBold = 32, kUnderline = 64;
constexpr int kRed = 1, kGreen = 2, kBrightYellow = 16 + 3;

// The log name is settled once per process number: printers on worker threads
// then only read g_szLogFileName, never rewrite it under another's feet.
std::mutex g_logNameLock;
std::atomic<int> g_nNamedNode{INT_MIN};

const char* g_lastTitle = nullptr;
const char* g_lastState = nullptr;

// Formats into buf (kMessageSize bytes); longer messages are cut. Returns the
// length held in buf.
int FormatMessage(char* buf, const char* format, va_list args) {
    if (format == nullptr) {
        buf[0] = '\0';
        return 0;
    }
    const int n = vsnprintf(buf, kMessageSize, format, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return n < static_cast<int>(kMessageSize) ? n : static_cast<int>(kMessageSize - 1);
}

const char* StripMarker(const char* text) {
    return strncmp(text, kMarker, kMarkerLength) == 0 ? text + kMarkerLength : text;
}

// This process's log name, "Sim25D-%d.log" with g_nNode; also brings
// g_szLogFileName to that name the first time a process number is seen.
void SettleLogFileName(char (&name)[kLogNameSize]) {
    const int node = g_nNode;
    snprintf(name, sizeof name, "Sim25D-%d.log", node);
    if (g_nNamedNode.load(std::memory_order_acquire) != node) {
        std::lock_guard<std::mutex> lock(g_logNameLock);
        if (g_nNamedNode.load(std::memory_order_relaxed) != node) {
            snprintf(g_szLogFileName, sizeof g_szLogFileName, "%s", name);
            g_nNamedNode.store(node, std::memory_order_release);
        }
    }
}

// One open-append-close per message keeps every line on disk even when the
// process dies; a log that cannot be opened is skipped.
void AppendToFile(const char* fileName, const char* lineEnd, const char* text) {
    FILE* file = fopen(fileName, "a");
    if (file == nullptr) return;
    fprintf(file, "%s%s", lineEnd, text);
    fclose(file);
}

void ConsoleStep(const char* text, bool bNewLine) {
    const char* lineEnd = bNewLine ? "\n" : "";
    if (g_nSize < 2)
        fprintf(stdout, "%s%s", lineEnd, text);
    else if (g_nNode == 0)
        fprintf(stdout, "%s{%d}: %s", lineEnd, g_nNode, text);
    fflush(stdout);
}

void LogStep(const char* text, bool bNewLine) {
    char name[kLogNameSize];
    SettleLogFileName(name);
    AppendToFile(name, bNewLine ? "\n" : "", text);
}

void OutputStep(const char* text, bool bNewLine = false) {
    ConsoleStep(text, bNewLine);
    LogStep(text, bNewLine);
}

// Formats, strips the marker and prints, in a colour when attributes or
// foreground are given (colour on the console only, reset after the log).
int PrintMessage(bool coloured, int attributes, int foreground, const char* format, va_list args) {
    char buf[kMessageSize];
    const int n = FormatMessage(buf, format, args);
    if (coloured) textcolor(attributes, foreground, -1);
    OutputStep(StripMarker(buf));
    if (coloured) textcolor(0, -1, -1);
    return n;
}

// A ruler of kRulerWidth dashes and a line end.
void FillRuler(char (&ruler)[kRulerWidth + 2]) {
    memset(ruler, '-', kRulerWidth);
    ruler[kRulerWidth] = '\n';
    ruler[kRulerWidth + 1] = '\0';
}

// Centres a short message on the 71-column line: after blanks, or over the
// middle of a ruler printed after a line end. Long texts go out unchanged.
int PrintCentred(bool overRuler, const char* format, va_list args) {
    char buf[kMessageSize];
    const int n = FormatMessage(buf, format, args);
    const char* text = StripMarker(buf);
    const size_t length = strlen(text);
    if (length >= kCentreLimit) {
        OutputStep(text);
        return n;
    }
    const size_t indent = (kRulerWidth - length) / 2;
    char line[kRulerWidth + 2];
    if (overRuler) {
        FillRuler(line);
        memcpy(line + indent, text, length);
    } else {
        memset(line, ' ', indent);
        memcpy(line + indent, text, length + 1);
    }
    OutputStep(line, overRuler);
    return n;
}

// Whole seconds since the last title, rounded to nearest.
int ElapsedSeconds(time_t now) {
    return static_cast<int>(difftime(now, strt) + 0.5);
}

void TimeText(time_t now, char (&text)[kTimeTextSize]) {
    if (ctime_r(&now, text) == nullptr) snprintf(text, sizeof text, "\n");
}

void AppendLine(char* line, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void AppendLine(char* line, size_t size, const char* format, ...) {
    const size_t used = strlen(line);
    va_list args;
    va_start(args, format);
    vsnprintf(line + used, size - used, format, args);
    va_end(args);
}

} // namespace

int u_Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = PrintMessage(false, 0, 0, format, args);
    va_end(args);
    return n;
}

int u_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = PrintMessage(true, kBold, kRed, format, args);
    va_end(args);
    return n;
}

int u_Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = PrintMessage(true, 0, kBrightYellow, format, args);
    va_end(args);
    return n;
}

int u_Success(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = PrintMessage(true, kUnderline, kGreen, format, args);
    va_end(args);
    return n;
}

int u_DoPrint(const char* text, bool bNewLine) {
    ConsoleStep(text != nullptr ? text : "", bNewLine);
    if (text != nullptr) LogStep(text, bNewLine);
    return 0;
}

int u_Line() {
    char ruler[kRulerWidth + 2];
    FillRuler(ruler);
    OutputStep(ruler);
    return 0;
}

int u_CenterPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = PrintCentred(false, format, args);
    va_end(args);
    return n;
}

int u_LinePrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = PrintCentred(true, format, args);
    va_end(args);
    return n;
}

int u_Percent(int percent, int overall, int done, int total) {
    if (percent <= 0 || percent % 10 != 0 || percent == prev_total) return 0;
    const time_t now = time(nullptr);
    const int s = ElapsedSeconds(now);
    char timeText[kTimeTextSize];
    TimeText(now, timeText);

    char line[256] = "";
    if (percent <= 100)
        AppendLine(line, sizeof line, ".. %d%% ", percent);
    else
        AppendLine(line, sizeof line, ".. The end. ");
    if (overall >= 0 && overall <= 100) AppendLine(line, sizeof line, "(Overall: %d%%) ", overall);
    if (total > 0) AppendLine(line, sizeof line, "%d of %d. ", done, total);
    AppendLine(line, sizeof line, "%3d:%02d:%02d elapsed. %s", s / 3600, s / 60 - 60 * (s / 3600), s % 60,
               timeText);
    OutputStep(line);
    prev_total = percent;
    return 0;
}

int u_FaceTitle(const char* title) {
    if (title == g_lastTitle || title == nullptr || title[0] == '\0') return 0;
    strt = time(nullptr);
    prev_total = -1;
    char timeText[kTimeTextSize];
    TimeText(strt, timeText);
    u_Print("%s at %s", title, timeText);
    g_lastTitle = title;
    return 0;
}

int u_FaceState(const char* state) {
    if (state == g_lastState || state == nullptr || state[0] == '\0') return 0;
    prev_total = -1;
    const time_t now = time(nullptr);
    const int s = ElapsedSeconds(now);
    if (g_nNode == 0) {
        char timeText[kTimeTextSize];
        TimeText(now, timeText);
        u_Print("%s %3d:%02d:%02d elapsed at %s", state, s / 3600, s / 60 - 60 * (s / 3600), s % 60,
                timeText);
    }
    g_lastState = state;
    return 0;
}

int u_Error_Postponed(const char* format, ...) {
    char buf[kMessageSize];
    va_list args;
    va_start(args, format);
    const int n = FormatMessage(buf, format, args);
    va_end(args);
    g_PostPonedError += StripMarker(buf);
    return n;
}

int u_Error_Now() {
    if (!g_PostPonedError.IsEmpty()) {
        textcolor(0, kBrightYellow, -1);
        OutputStep(g_PostPonedError.GetString());
        textcolor(0, -1, -1);
    }
    g_PostPonedError.Empty();
    return 0;
}

int u_Error_Reset() {
    g_PostPonedError.Empty();
    return 0;
}

int BrimcoveDoPrint(const char* text) {
    fprintf(stdout, "%d >> %s", g_nNode, text != nullptr ? text : "");
    fflush(stdout);
    if (text == nullptr) return 0;
    char name[sizeof g_szLogFileName];
    {
        std::lock_guard<std::mutex> lock(g_logNameLock);
        snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof name - 1), g_szLogFileName);
    }
    AppendToFile(name, "", text);
    return 0;
}

void LogError(const char* what, int code, const char* file, int line) {
    if (file == nullptr) file = "";
    if (what == nullptr)
        fprintf(stdout, "Unknown ERROR in file %s at line %d\n", file, line);
    else if (code == 0)
        fprintf(stdout, "ERROR: %s, File %s, Line %d\n", what, file, line);
    else
        fprintf(stdout, "ERROR: %s, rc = %d, File %s, Line %d\n", what, code, file, line);
    fflush(stdout);
}
