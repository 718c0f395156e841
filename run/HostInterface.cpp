// Host callbacks and the master's progress line.
#include "run/HostInterface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"

namespace {

void Append(char* line, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* line, size_t size, const char* format, ...) {
    const size_t used = std::strlen(line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, size - used, format, args);
    va_end(args);
}

} // namespace

bool IsMainWindowIconic() {
    return true;
}

void Brimcove_DoGridView(const char*, const char*, void*) {}

int u_SendEstimatedTime(double) {
    return 0;
}

int u_Percent_master(int total, int done, int shot, int node) {
    const time_t now = time(nullptr);
    const int s = static_cast<int>(difftime(now, strt) + 0.5);
    if (done < 0) strt = now;

    char line[256] = "";
    // A count past the total is the end of the work; a negative count (a
    // restart) or a total of 0 has no share.
    const long long percent = total > 0 && done >= 0 ? static_cast<long long>(done) * 100 / total : -1;
    if (percent >= 0 && percent <= 100)
        Append(line, sizeof line, ".. %d%% ", static_cast<int>(percent));
    else if (percent > 100)
        Append(line, sizeof line, ".. The end. ");
    if (shot > 0 && node > 0) Append(line, sizeof line, "(shot #%d on node #%d) ", shot, node);
    Append(line, sizeof line, "- %d of %d. ", done, total);
    Append(line, sizeof line, "%3d:%02d:%02d elapsed. \n", s / 3600, s / 60 - 60 * (s / 3600), s % 60);
    u_DoPrint(line, false);
    return 0;
}
