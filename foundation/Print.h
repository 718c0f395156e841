// Console and per-process log printers, progress and state lines, and the
// ANSI colour functions of the console.
#pragma once

// Every printer formats into a 4096-byte buffer (longer messages are cut to
// 4095 characters), drops a leading "$%<>%$" marker where noted, shows the
// text on the console of the right process and appends it to this process's
// log "Sim25D-%d.log" (opened and closed per message). The console belongs to
// every process while g_nSize is below 2, and to process 0 alone, with the
// prefix "{%d}: ", from 2 processes on. Safe to call from worker threads; the
// progress and title state is for the main thread only.

// Plain message; strips the marker. Returns the formatted length before
// stripping.
int u_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As u_Print, console in bold red on a terminal of process 0.
int u_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As u_Print, console in bright yellow.
int u_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As u_Print, console underlined green.
int u_Success(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a ready text (no formatting, no marker test); with bNewLine a line
// end goes before it (and before the "{%d}: " prefix). A null text prints
// only the line end or prefix and is not logged. Returns 0.
int u_DoPrint(const char* text, bool bNewLine);
// A ruler of 71 '-' and a line end. Returns 0.
int u_Line();
// A text shorter than 69 characters centred on a 71-column line.
int u_CenterPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A text shorter than 69 characters written over the middle of a 71-dash
// ruler, printed after a line end.
int u_LinePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Progress line at every new tenth percent, with elapsed time since the last
// u_FaceTitle; percent above 100 prints "The end.", overall outside 0..100
// and total not above 0 leave their parts out. Returns 0.
int u_Percent(int percent, int overall, int done, int total);
// "%s at %s" with the title and the local time; restarts the elapsed clock.
// The same pointer as last time, or an empty text, prints nothing. Returns 0.
int u_FaceTitle(const char* title);
// "%s %3d:%02d:%02d elapsed at %s" on process 0 only (others neither show nor
// log it); the same pointer as last time, or an empty text, prints nothing.
int u_FaceState(const char* state);

// Appends the formatted text (marker stripped) to g_PostPonedError.
int u_Error_Postponed(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints the pending error text in the warning colour, then clears it.
int u_Error_Now();
// Clears the pending error text.
int u_Error_Reset();

// "%d >> %s" with g_nNode on the console of every process, then appends the
// text to the file named by g_szLogFileName as it stands. Returns 0.
int BrimcoveDoPrint(const char* text);
// Reports a failed call on standard output of every process (not logged).
void LogError(const char* what, int code, const char* file, int line);

// Writes one ANSI select-graphic-rendition sequence to standard output on
// process 0 when standard output is a terminal. attributes: 32 bold, 64
// underline, 128 reverse video. foreground/background: ANSI colour index 0-7
// (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white),
// +16 for the bright variant, negative for the default colour.
void textcolor(int attributes, int foreground, int background);
// True when standard output is a terminal; tested once, then remembered in
// g_IsTerminal.
bool is_inside_terminal();
// Console colour number of a colour index: 1-7 map to themselves, others to 0.
int GetSysConsoleColor(int colour);
// Diagnostic display of every attribute and colour pair on the console.
void textcolor_show();
