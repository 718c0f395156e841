// Definitions of the GPU module's state declared in GpuGlobals.h.
#include "gpu/GpuGlobals.h"

namespace gpu25d {

int _s25_cuda_last_error = 0;
char _gCUDA_ERROR_PLACE[100] = "";
char _g_szErrMessage[2048] = "";
char _g_szErrMessageFull[2560] = "";
char _gCUDA_MSG[100] = "";

TDeviceLocation dLoc;
T25DTask_Tau dTau;
T25DTask_Tau_V dV;
T25DTask_U dU;
T25DTask_Sig dSig;
T25DTask_Seis dSeis;
T25DPML dPmlH;
T25DPML* dPmlD = nullptr;
TDeviceArrays dArrays;
std::vector<TDeviceComplex> _pGrid;

} // namespace gpu25d
