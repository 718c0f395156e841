// The GPU module's functions: device services and error texts, the upload of
// one plane, the stepping loop and the downloads. Each returns the runtime's
// error code (0 for success) or a small negative code of its own, never
// throws, and tags every runtime step so that CUDA_Error_Explain can name it.
// Only the process's main thread calls them; one plane is on the device at a time.
#pragma once

#include "fdengine/Pml25D.h"
#include "fdengine/ViscoCalc.h"
#include "gpu/DeviceRecords.h"

// Codes of the module's own.
constexpr int kGpuBadRequest = -2; // a component or border the download cannot serve
constexpr int kGpuNoPlane = -3;    // nothing uploaded
constexpr int kGpuNaN = -150;      // a downloaded value is not a number: the plane diverged

// ---- Device services and error texts ----

// Number of devices; 0 when the runtime cannot tell.
int CUDA_GetDeviceCount();
int CUDA_SetDevice(int device);
// Kept for callers that claim and give back a device around their work; the
// runtime needs neither step, so both do nothing and return 0.
int CUDA_AcquireDevice();
int CUDA_ReleaseDevice();
// The module version text.
const char* CUDA_25D_GetVersion();
// Versions and capability as major.minor (driver 4010 gives 4.1); 0 without
// devices or for a device number past the last.
double CUDA_GetDriverVersion(int device);
double CUDA_GetRuntimeVersion(int device);
double CUDA_GetDeviceCapability(int device);
// The device's name, or the text that says why there is none; valid until the next call.
const char* CUDA_GetDeviceName(int device);
// Reads and clears the runtime's last error; a failure records place as the
// pending place of the error text and returns the code, else 0.
int CheckError(const char* place);
// With a place: records it as pending and returns an empty text. Without:
// "Error %d (in %s): %s" with the pending place (which it consumes), or
// "Error %d: %s", the last part the explanation of the code. Valid until the
// next call.
const char* CUDA_Error_Explain(int code, const char* place = nullptr);
// Squares 0..9 on the device: 0 when right, -1 when a square is off by more
// than 1e-4, else the code of the failing step.
int CUDA_IsCalcTestOK();

// ---- One plane on the device ----

// What the upload takes of a plane. Host cells are numbered ix + nx*iz.
struct T25DUpload {
    int nx = 0, nz = 0;
    const float* model = nullptr; // 22 floats per cell: Ro, then the 21 scaled moduli
    const float* attsP = nullptr; // nx*nz attenuation factors of an elastic plane, or null
    const float* attsS = nullptr;
    double time = 0.0;  // clock before the first step, s
    float dt = 0.0f;    // time step, s
    float k2dx = 0.0f;  // crossline wave number times the cell size
    int sourceType = 0; // 0..10
    int nSrc = 0;
    const int* srcCells = nullptr;  // host cells of the sources
    const float* weights = nullptr; // nSrc factors, or null for 1
    int nSlip = 0;                  // fault-slip angles of the first nSlip sources, rad
    const double* slip = nullptr;
    int nSignal = 0;
    const double* signal = nullptr; // source value of every step, as the CPU step takes it
    int nRec = 0;
    const int* recCells = nullptr;                          // host cells of the receivers
    double recStart = 0.0, recEnd = 0.0, recInterval = 0.0; // recording window and sampling, s
    bool ortho = false;                                     // nine-modulus stencil
    int L = 0;                                              // relaxation mechanisms per cell, 0 for elastic
    const TViscoM_GPU* visco = nullptr;                     // L records per cell
    const float* damping = nullptr;                         // border damping table of the plane (57 entries)
    int window[4] = {0, 0, 0, 0};     // first active window: first column, row, last column, row
    int surfaceType = 2;              // the calculator's surface type
    const int* surfaceRows = nullptr; // nx first medium rows; cells above read as 0 in snapshots
};

int CUDA_25D_LoadData(const T25DUpload& plane);
// The layer strips of width `width` (0: no layer, the damping border absorbs)
// with the coefficients of `layer`, whose sizes must be the plane's; scheme
// devk::kLayerConvolutional or devk::kLayerSplit for a general plane.
int CUDA_25D_LoadPML(int width, const CPml25D& layer, int scheme);
// The start-up taper of the following steps.
int CUDA_25D_SetDempf(float d);
// Frees every device array of the plane and the host snapshot buffer; safe to repeat.
int CUDA_25D_FreeData();

// Advances the plane by nSteps steps, recording the receivers after each step
// as the CPU plane job does; steps before a failure stay done.
int CUDA_25D_RunModeling(int nSteps);
// Time of the plane's clock, s.
double CUDA_25D_Time();
// Seismogram rows recorded so far.
int CUDA_25D_RecordedSamples();

// Recorded seismograms into out (u3, u1, u2, mean normal stress of the real
// parts, then the same of the imaginary parts), nRec values per recorded
// sample each, sample j of receiver k at k + j*nRec; real parts times the
// scale, imaginary parts times minus the scale.
int CUDA_25D_GrabSeigmogram(float* out0, float* out1, float* out2, float* out3, float* out4, float* out5,
                            float* out6, float* out7, float velocityScale, float stressScale);
// Snapshot of component m (0..2: u1, u2, u3; 3: mean normal stress; 4..7 the
// same, imaginary parts) without `border` cells on each side into out, as the
// CPU snapshot reads a plane: the mean over the cell and its in-plane
// neighbours, 0 above the free surface.
int CUDA_25D_GrabSnapshot2(float* out, int component, int border, float velocityScale, float stressScale);
// The whole plane (nx * nz values, ix + nx*iz, no border left out) of u3, u1,
// u2 and t33 as they stand on the device, unscaled: real parts into out0..out3,
// imaginary parts into out4..out7. 0, kGpuNaN when a value is not a number
// (every value is still written), kGpuNoPlane, or the code of a failed copy
// (the components before it are written).
int CUDA_25D_GrabSnapshot(float* out0, float* out1, float* out2, float* out3, float* out4, float* out5,
                          float* out6, float* out7);
