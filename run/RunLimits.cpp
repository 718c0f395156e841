// Limits of a run: plane cells the kernels can index, the counts of the
// time axis and the k2 sampling, and the memory the process may use.
#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "fdengine/Calc25D.h"
#include "fdengine/Pml25D.h"
#include "foundation/Print.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/RunLimits.h"
#include "run/TaskReaderInternal.h"

namespace {

// Plane gather files name k2 with five decimals: k2 closer than this share a name.
constexpr double kK2NameResolution = 1e-5;

constexpr int64_t kNoLimit = INT64_MAX;

// A "Key: value kB" line of a /proc status file, in MB; kNoLimit when absent.
int64_t ProcKilobytesMB(const char* file, const char* key) {
    std::ifstream in(file);
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':')
            return std::strtoll(line.c_str() + length + 1, nullptr, 10) / 1024;
    return kNoLimit;
}

// What a resource limit leaves beside what the process already uses, in MB.
int64_t RlimitLeftMB(int resource, const char* usedKey) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
    const int64_t used = ProcKilobytesMB("/proc/self/status", usedKey);
    const int64_t total = static_cast<int64_t>(limit.rlim_cur / (1024 * 1024));
    return used == kNoLimit ? total : std::max<int64_t>(total - used, 0);
}

// A number of bytes in a control-group file, in MB; kNoLimit for "max" or none.
int64_t CgroupFileMB(const std::string& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text == "max") return kNoLimit;
    return std::strtoll(text.c_str(), nullptr, 10) / (1024 * 1024);
}

// The memory limit of the process's control group (version 2) less what the group uses.
int64_t CgroupLeftMB() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "0::") != 0) continue;
        const std::string folder = "/sys/fs/cgroup" + line.substr(3);
        const int64_t max = CgroupFileMB(folder + "/memory.max");
        if (max == kNoLimit) return kNoLimit;
        const int64_t current = CgroupFileMB(folder + "/memory.current");
        return current == kNoLimit ? max : std::max<int64_t>(max - current, 0);
    }
    return kNoLimit;
}

} // namespace

int64_t PlaneCellsAlong(double span, double h, int border) {
    if (!(h > 0) || !std::isfinite(span)) return -1;
    const double cells = (span + 2 * border * h) / h + 1.5;
    if (!(cells >= 1) || cells >= static_cast<double>(kMaxIndex)) return -1;
    return static_cast<int64_t>(cells);
}

int64_t PlaneMemoryMB(int64_t nx, int64_t nz, int L, bool gpu, bool pml, int pmlWidth, bool aniso) {
    const int64_t m = nx * nz;
    int64_t mb = ((22 * m) >> 18) + ((9 * m) >> 17);
    if (L > 0) {
        mb += (12 * m * L) >> 20;
        if (!gpu) mb += (3 * m * L) >> 16;
    }
    if (pml)
        mb += static_cast<int64_t>(
            CPml25D::GetRequiredMemory(static_cast<int>(nx), static_cast<int>(nz), pmlWidth, aniso));
    return mb;
}

int64_t UsableMemoryMB(std::string& what) {
    struct Limit {
        int64_t mb;
        const char* what;
    };
    const Limit limits[] = {
        {ProcKilobytesMB("/proc/meminfo", "MemAvailable"), "the memory the system has available"},
        {RlimitLeftMB(RLIMIT_AS, "VmSize"), "the address-space limit of the process (ulimit -v)"},
        {RlimitLeftMB(RLIMIT_DATA, "VmData"), "the data-size limit of the process (ulimit -d)"},
        {CgroupLeftMB(), "the memory limit of the process's control group"}};
    int64_t least = kNoLimit;
    what = "no limit is known";
    for (const Limit& l : limits)
        if (l.mb < least) {
            least = l.mb;
            what = l.what;
        }
    return least;
}

bool CheckTimeSteps(const CCalc25D& calc) {
    const CDocHeader& h = g_Doc.m_Header;
    const DOC_RANGE& ft = h.Range(RG_F, RA_T);
    const DOC_RANGE& gt = h.Range(RG_G, RA_T);
    // The wavelet table spans the record; the time loop runs from the model's
    // start time to one sample past the record.
    const double span = std::fabs(ft.max) + std::fabs(ft.step) + std::fabs(gt.min);
    const double steps = span / calc.m_fDt + 2.0;
    if (steps < static_cast<double>(kMaxIndex)) return true;
    char why[384];
    std::snprintf(why, sizeof why,
                  "a step of %g s over the record of %g s makes %.3g time steps; at most %" PRId64
                  " can be counted, so dt must be at least %g s (the grid step dx = %g m bounds dt for "
                  "stability: a finer grid needs a finer dt)",
                  static_cast<double>(calc.m_fDt), span, steps, kMaxIndex, span / (kMaxIndex - 2.0),
                  static_cast<double>(calc.m_fDx));
    return RejectTaskValue("[2.5D]", "dt", why);
}

bool CheckK2Count(double k2First, double k2Last, int nK2) {
    if (nK2 < 2 || k2First == k2Last) return true;
    const double range = std::fabs(k2Last - k2First);
    const double step = range / (nK2 - 1);
    if (step >= kK2NameResolution) return true;
    char why[320];
    std::snprintf(why, sizeof why,
                  "%d k2 from %g to %g 1/m lie %.3g 1/m apart, but planes closer than %g 1/m share one plane "
                  "file; at most %d k2 fit this range (the same holds for \"Step of k2\")",
                  nK2, k2First, k2Last, step, kK2NameResolution,
                  static_cast<int>(std::min(range / kK2NameResolution + 1.0, 2147483647.0)));
    return RejectTaskValue("[2.5D]", "Number of k2", why);
}
