// Definitions of the run-control values declared in FdGlobals.h.
#include "fdengine/FdGlobals.h"

bool g_bUsePML = true;
bool g_bUsePML_N = false;
double shiftx = 0.0;
double shiftz = 0.0;
std::atomic<int> threads_exit(0);
int g_nNumThreads = 1;
int g_nGPU = 0;
CAsyncBarrier* barrier1 = nullptr;
CAsyncBarrier* barrier2 = nullptr;
CCalc25D* pCalc = nullptr;
