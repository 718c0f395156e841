// Definitions of the process-wide kernel values declared in KernelGlobals.h.
#include "fdengine/KernelGlobals.h"

// Gives the state shared by the update kernels its storage and an idle start: null arrays, a grid
// of no cells and no source taper.
std::complex<float>*v1 = nullptr, *v2 = nullptr, *v3 = nullptr;
std::complex<float>*t11 = nullptr, *t22 = nullptr, *t33 = nullptr;
std::complex<float>*t23 = nullptr, *t13 = nullptr, *t12 = nullptr;

float *A11 = nullptr, *A12 = nullptr, *A13 = nullptr, *A14 = nullptr, *A15 = nullptr, *A16 = nullptr;
float *A22 = nullptr, *A23 = nullptr, *A24 = nullptr, *A25 = nullptr, *A26 = nullptr;
float *A33 = nullptr, *A34 = nullptr, *A35 = nullptr, *A36 = nullptr;
float *A44 = nullptr, *A45 = nullptr, *A46 = nullptr;
float *A55 = nullptr, *A56 = nullptr;
float* A66 = nullptr;
float* Ro = nullptr;

float *PVelocity = nullptr, *Density = nullptr, *SVelocity = nullptr;
// Both null skips attenuation; with just one set, the general elastic stress kernel updates every
// cell singly.
float *LP = nullptr, *LS = nullptr;
TViscoM_GPU* VM = nullptr;
TViscoG* VG = nullptr;

int nx = 0, nz = 0, nxr = 0, nxc = 0;
// Both ends count, so these zeros span one cell, not none.
int ix1 = 0, iz1 = 0, ix2 = 0, iz2 = 0;

std::complex<float> CompIk2(0.0f, 0.0f);
// At 1 the stress kernels choose their untapered variants.
float dempf = 1.0f;
float Umin = 0.0f, Umax = 0.0f, Tmin = 0.0f, Tmax = 0.0f;
CAsyncLock crU;
CAsyncLock crT;

CPml25D pml;

float _K[kDampTableSize];
