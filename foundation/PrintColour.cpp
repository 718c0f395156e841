// ANSI colour sequences of the console and terminal detection.
#include <cstdio>
#include <initializer_list>
#include <unistd.h>

#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"

namespace {

constexpr char kEsc = 27;
constexpr int kAttrBold = 32, kAttrUnderline = 64, kAttrReverse = 128;
// Colour flag for the bright (+60) variant of an ANSI colour.
constexpr int kBright = 16;

// ANSI code of a foreground (base 30) or background (base 40) colour; a
// negative colour gives base - 1 (29 or 39), the console's "default" codes.
int ColourCode(int colour, int base) {
    if (colour < 0) return base - 1;
    // The low three bits pick the colour and bit 16 lifts it by 60: 17 (bright red) gives 17 & 7 =
    // 1, so 31 and then 91 as a foreground, or 41 and then 101 as a background.
    int code = GetSysConsoleColor(colour & 7) + base;
    if (colour > 0 && (colour & kBright)) code += 60;
    return code;
}

} // namespace

bool is_inside_terminal() {
    // Two threads may both read -1 here and both run the test; they store the same answer, so no
    // lock is needed.
    int answer = g_IsTerminal.load();
    if (answer < 0) {
        answer = isatty(fileno(stdout)) ? 1 : 0;
        g_IsTerminal.store(answer);
    }
    return answer == 1;
}

int GetSysConsoleColor(int colour) {
    // ColourCode masks its argument to 0-7 first, so the range test matters only to direct
    // callers: 8 or -1 becomes 0.
    return colour >= 1 && colour <= 7 ? colour : 0;
}

void textcolor(int attributes, int foreground, int background) {
    // Without the terminal test the escape bytes would end up in a redirected output file.
    if (g_nNode != 0 || !is_inside_terminal()) return;
    // With no attribute this stays 0, the reset code, so (0, 1, -1) sends 0;31 and clears earlier
    // attributes before setting red.
    int a = 0;
    if (attributes & kAttrBold) a = 1;
    if (attributes & kAttrUnderline) a |= 4;
    if (attributes & kAttrReverse) a = 7;
    const int fg = ColourCode(foreground, 30);
    const int bg = ColourCode(background, 40);
    if (foreground > 0 && background < 0)
        fprintf(stdout, "%c[%d;%dm", kEsc, a, fg);
    else if (foreground < 0 && background > 0)
        fprintf(stdout, "%c[%d;%dm", kEsc, a, bg);
    else if (foreground < 0 && background < 0) {
        if (attributes == 0)
            fprintf(stdout, "%c[0m", kEsc);
        else
            fprintf(stdout, "%c[%dm", kEsc, a);
    } else
        fprintf(stdout, "%c[%d;%d;%dm", kEsc, a, fg, bg);
    // The sequence has no line end, so a line-buffered terminal stream could hold it back without
    // this flush.
    fflush(stdout);
}

// The samples are written even where textcolor stays silent; they then appear as plain text.
void textcolor_show() {
    const struct {
        int attributes;
        const char* name;
    } attributeNames[] = {{kAttrBold, "BOLD"}, {kAttrUnderline, "UNDERLINED"}, {kAttrReverse, "REVERSED"}};
    for (const auto& entry : attributeNames) {
        textcolor(entry.attributes, -1, -1);
        fputs(entry.name, stdout);
        // Resetting before the separator keeps the blank from being painted.
        textcolor(0, -1, -1);
        fputs(" ", stdout);
    }
    fputs("\n\n", stdout);

    for (int attributes : {0, kAttrReverse}) {
        for (int colour = 0; colour < 8; ++colour)
            for (int bright = 0; bright < 2; ++bright) {
                textcolor(attributes, colour | (bright ? kBright : 0), -1);
                fprintf(stdout, "%d|%d", colour, bright);
                textcolor(0, -1, -1);
                fputs(" ", stdout);
            }
        fputs("\n", stdout);
    }

    // The loops give 8 * 2 * 8 * 2 = 256 cells, eight to a line, so each foreground variant fills
    // two of the 32 lines.
    int cells = 0;
    for (int fg = 0; fg < 8; ++fg)
        for (int fgBright = 0; fgBright < 2; ++fgBright)
            for (int bg = 0; bg < 8; ++bg)
                for (int bgBright = 0; bgBright < 2; ++bgBright) {
                    textcolor(0, fg | (fgBright ? kBright : 0), bg | (bgBright ? kBright : 0));
                    fprintf(stdout, "%d|%d|%d|%d", fg, bg, fgBright, bgBright);
                    textcolor(0, -1, -1);
                    fputs(++cells % 8 == 0 ? "\n" : " ", stdout);
                }
    fflush(stdout);
}
