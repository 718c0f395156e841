// How many threads step a CPU plane: the task's "threads per process" as the
// most, capped where the kernels stop taking more, and for each plane only
// as many as its cells keep busy.
#pragma once

// Most threads that step one plane: a kernel phase is cut into at most 4096
// work units, and every thread keeps four of its own.
constexpr int kMostPlaneThreads = 1024;

// Cells of a plane per thread below which one more thread saves little of a
// step and mostly waits at the barriers. On the 32-core bench machine
// (bench/plane_threads_bench, ms per step at 1, 2, 4, 8, 16, 32 threads):
// 317 x 217 cells 5.6, 3.6, 2.1, 2.6, 2.3, 1.9; 633 x 433 cells 16.9, 11.2,
// 6.7, 4.2, 3.1, 3.4; 1265 x 865 cells 56, 35, 24, 13, 8.2, 8.6.
constexpr long long kCellsPerPlaneThread = 16384;

// The task's threads per process, at least 1 and at most kMostPlaneThreads
// (a warning naming the key when it is lowered); warns when they exceed the
// processors this process may run on (its affinity mask).
int CheckedTaskThreads(int threads);

// Processors in this process's affinity mask; the online processors when
// the mask cannot be read.
int AffinityProcessorCount();

// Threads for a plane of nx x nz cells: one per kCellsPerPlaneThread cells
// (rounded to the nearest count), at least 1 and at most `most`.
int PlaneThreadCount(int nx, int nz, int most);

// While it lives, g_nNumThreads is the plane's thread count (the log says
// so whenever the count changes); afterwards the task's count again, unless
// the plane had to fall back to one thread, which then holds for the run.
class CPlaneThreadScope {
  public:
    CPlaneThreadScope(int nx, int nz);
    ~CPlaneThreadScope();
    CPlaneThreadScope(const CPlaneThreadScope&) = delete;
    CPlaneThreadScope& operator=(const CPlaneThreadScope&) = delete;

  private:
    int m_nTaskThreads;
    int m_nPlaneThreads;
};
