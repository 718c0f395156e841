// How many threads step a CPU plane: the task's "threads per process" as the
// most, capped where the kernels stop taking more, and for each plane only
// as many as its cells keep busy.
#pragma once

// Most threads that step one plane: a kernel phase is cut into at most 4096
// work units, and every thread keeps four of its own.
constexpr int kMostPlaneThreads = 1024;

// Cells of a plane per thread below which one more thread saves little of a
// step and mostly waits at the barriers: on the 32-core bench machine
// (bench/plane_threads_bench) a plane of 317 x 217 cells steps fastest on 4
// to 8 threads, one of 177 x 177 on 2 to 4, and planes of 633 x 433 cells
// and more gain up to 16 or 32.
constexpr long long kCellsPerPlaneThread = 16384;

// The task's threads per process, at least 1 and at most kMostPlaneThreads
// (a warning naming the key when it is lowered); warns when they exceed the
// processors this process may run on (its affinity mask).
int CheckedTaskThreads(int threads);

// Processors in this process's affinity mask; the online processors when
// the mask cannot be read.
int AffinityProcessorCount();

// Threads for a plane of nx x nz cells: one per kCellsPerPlaneThread cells,
// at least 1 and at most `most`.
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
