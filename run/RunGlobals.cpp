// Definitions of the run settings declared in RunGlobals.h.
#include "run/RunGlobals.h"

// Starting values of the run's shared settings, in force until the driver or the task reader
// overwrites them.
char g_szExeDir[4096] = "";
bool g_bMasterNode = false;
bool g_bUseCUDA = true;
int g_nCUDA_Device = -1;
int g_bMergeSGY = 1;
int g_bMergeQVF = 0;
int g_bDeleteTemporaryFiles = 1;
int g_bDeleteOriginalQVFs = 1;
std::unique_ptr<bool[]> g_pbUseK2Flags;
// Kept in step with the array above: null flags go with a count of 0.
int g_nUseK2Flags = 0;
int g_nK2InterpolationOrder = 1;
std::string g_strFileTemplate;
bool bUsePolygons = true;
MonitorSettings g_Monitor = {0, 0, 60.0};
