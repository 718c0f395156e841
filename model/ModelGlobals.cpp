// Definitions of the model subsystem's process-wide values.
#include "model/ModelGlobals.h"

#include "model/RudUzadorazDoc.h"

// Holds the model document and its shared settings in static storage with their start values: an
// empty name, flags and unit selectors at zero, and formatter widths of 3.
CRudUzadorazDoc g_Doc;

char g_strModelNameP[4096] = "";
int g_bMultiVekFiles = 0;
bool g_AnisOrientation = false;
bool g_FractOrientation = false;

const char g_szCorrelationTableInit[324] =
    "|| Standard Correlation\n"
    "001|dp=   300 1500 2000 2500 3000 4000 5000 6000 6500 7000 7500 8000 8500 9000 10000 || C Velocity\n"
    "001|dq=  1000 1970 2010 2200 2200 2350 2500 2650 2810 2970 3130 3300 3400 3500 3800  || Density\n"
    "001|dr=        0   900 1150 1450 1730 2310 2900 3510 3750 4050 4350 4650 4800 5000  6000  || S "
    "Velocity\n";
// One character longer than the initial text's array, so a copy of all 324 characters leaves room
// for a terminating zero.
char g_szCorrelationTable[325] = "";

int LinearSizesUnits = 0;
int DensityUnits = 0;
int TimeUnits = 0;
int FrequencyUnits = 0;
int VelocityUnits = 0;
int LinearSizesWidth = 3;
int DensityWidth = 3;
int TimeWidth = 3;
int FrequencyWidth = 3;
int VelocityWidth = 3;
int OtherWidth = 3;
int g_bUnitsFlag = 0;
