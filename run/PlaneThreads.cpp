// The thread count of the task and of each CPU plane.
#include "run/PlaneThreads.h"

#include <sched.h>

#include <algorithm>

#include "fdengine/FdGlobals.h"
#include "foundation/Print.h"
#include "foundation/Os.h"

namespace {

// The count last announced in the log; 0 before the first plane.
int g_nAnnouncedPlaneThreads = 0;

} // namespace

int AffinityProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the system's mask does not fit into cpu_set_t; the processor count below
    // then stands in.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return std::max(os::GetCPUCount(), 1);
}

// The cap comes first, so the processor check sees the count really used. Exceeding the processors
// only warns and does not lower the count.
int CheckedTaskThreads(int threads) {
    threads = std::max(threads, 1);
    if (threads > kMostPlaneThreads) {
        u_Warning(
            "Warning! [optimization]\\threads per process = %d is more than the %d threads a plane can use; "
            "%d are used.\n",
            threads, kMostPlaneThreads, kMostPlaneThreads);
        threads = kMostPlaneThreads;
    }
    const int processors = AffinityProcessorCount();
    if (threads > processors)
        u_Warning(
            "Warning! [optimization]\\threads per process = %d is more than the %d processor%s this process "
            "may run on; the threads of a plane will wait for each other. Start more processes with fewer "
            "threads each, or let the MPI launcher bind each process to more cores.\n",
            threads, processors, processors > 1 ? "s" : "");
    return threads;
}

int PlaneThreadCount(int nx, int nz, int most) {
    const long long cells = static_cast<long long>(std::max(nx, 0)) * std::max(nz, 0);
    // Adding half a share rounds to the nearest count: 633 x 433 cells are 274089, which gives 17
    // threads, while 100 x 100 cells give 1. The product is formed in 64 bits, and negative sizes
    // count as 0.
    const long long busy = std::max((cells + kCellsPerPlaneThread / 2) / kCellsPerPlaneThread, 1LL);
    return static_cast<int>(std::min(busy, static_cast<long long>(std::max(most, 1))));
}

// Both members are initialised from g_nNumThreads before the body overwrites it.
CPlaneThreadScope::CPlaneThreadScope(int nx, int nz)
    : m_nTaskThreads(g_nNumThreads), m_nPlaneThreads(PlaneThreadCount(nx, nz, g_nNumThreads)) {
    g_nNumThreads = m_nPlaneThreads;
    // Successive planes with the same count add no further line to the log.
    if (m_nPlaneThreads != g_nAnnouncedPlaneThreads) {
        g_nAnnouncedPlaneThreads = m_nPlaneThreads;
        u_Print("A plane of %d x %d cells is stepped by %d of the %d thread%s per process (one per %lld "
                "cells).\n",
                nx, nz, m_nPlaneThreads, m_nTaskThreads, m_nTaskThreads > 1 ? "s" : "", kCellsPerPlaneThread);
    }
}

CPlaneThreadScope::~CPlaneThreadScope() {
    // A plane whose workers could not start leaves one thread for the run.
    if (g_nNumThreads == m_nPlaneThreads) g_nNumThreads = m_nTaskThreads;
}
