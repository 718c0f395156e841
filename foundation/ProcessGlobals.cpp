// Definitions of the foundation's process-wide values.
#include "foundation/ProcessGlobals.h"

int g_nNode = 0;
int g_nSize = 1;
char g_szLogFileName[4096] = "Sim25D.log";
std::atomic<int> g_IsTerminal{-1};
CString g_PostPonedError;
time_t strt = 0;
int prev_total = -1;
