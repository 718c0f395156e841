// Process-wide state of the GPU module: the pending error, the text buffers
// of the answers, and the one plane on the device. Written and read only by
// the process's main thread through the functions of Cuda25D.h.
#pragma once

#include <vector>

#include "gpu/DeviceRecords.h"

namespace gpu25d {

// ---- Errors and answers (DeviceServices.cpp) ----
extern int _s25_cuda_last_error;       // code of the last failed check, 0 after a successful one
extern char _gCUDA_ERROR_PLACE[100];   // tag of the pending error, empty when none
extern char _g_szErrMessage[2048];     // explanation of the last code
extern char _g_szErrMessageFull[2560]; // code, place and explanation
extern char _gCUDA_MSG[100];           // answer of CUDA_GetDeviceName

// ---- The plane on the device (DeviceUpload.cpp, DeviceStepping.cpp, DeviceDownload.cpp) ----

// Bookkeeping of the plane.
struct TDeviceLocation {
    bool loaded = false;                      // an upload succeeded and nothing was freed since
    int nx = 0, nz = 0;                       // cells
    int W = 0, H = 0;                         // padded sizes
    double time = 0.0;                        // clock, s; advances by dt as the CPU step does
    float dt = 0.0f;                          // s
    double recStart = 0.0, recInterval = 0.0; // recording start and sample interval, s
    int nSamples = 0;                         // seismogram rows
    int lastSample = -1;                      // last row recorded, -1 before the first
    int ix1 = 0, iz1 = 0, ix2 = 0, iz2 = 0;   // active window, ends included
    bool ortho = false;
    int sourceType = 0;
    int nSrc = 0, nSrcPad = 0, nRec = 0;
    std::vector<double> signal; // host copy: steps with a zero value inject nothing
    int surfaceType = 2;
    std::vector<int> surfaceRows;
};
extern TDeviceLocation dLoc;

// Host copies of the kernel records, passed by value at every launch.
extern T25DTask_Tau dTau;
extern T25DTask_Tau_V dV;
extern T25DTask_U dU;
extern T25DTask_Sig dSig;
extern T25DTask_Seis dSeis;

// Layer record: host copy and its device copy (null without layer).
extern T25DPML dPmlH;
extern T25DPML* dPmlD;

// Device allocations of the plane, null when not held.
struct TDeviceArrays {
    float* model = nullptr;           // 22 planes
    float* damping = nullptr;         // damping table, then AttsP and AttsS planes
    TDeviceComplex* field = nullptr;  // 9 planes
    float* viscoM = nullptr;          // KP, KS, KD
    TDeviceComplex* viscoG = nullptr; // 6 memory arrays
    int* srcCells = nullptr;
    double* signal = nullptr;
    float* weights = nullptr;
    double* slip = nullptr;
    int* recCells = nullptr;
    float* seis = nullptr; // 8 sub-buffers
};
extern TDeviceArrays dArrays;

// Host snapshot buffer of W*H slots, empty when nothing is uploaded.
extern std::vector<TDeviceComplex> _pGrid;

} // namespace gpu25d
