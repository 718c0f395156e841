// Process-wide values through which the update kernels see the plane in work:
// array pointers, grid size, active window and per-step values.
//
// The pointers borrow the arrays of the one CCalc25D of the process and are set
// by CCalc25D::AllocateMemory on the main thread (cleared by FreeMemory); the
// window, CompIk2 and dempf are written by the main thread between barriers
// (sources, CCalc25D::ModelingStep); the extremes are merged by every kernel
// call under crU/crT. One plane is in work per process at a time.
#pragma once

#include <complex>

#include "fdengine/Pml25D.h"
#include "fdengine/ViscoCalc.h"
#include "foundation/CString.h"

// Wavefield components of cell 0; stride 9 complex values per cell.
extern std::complex<float>*v1, *v2, *v3, *t11, *t22, *t33, *t23, *t13, *t12;

// Scaled moduli C_IJ of cell 0 (dt/dx/15000 * Pa); stride 22 floats per cell.
extern float *A11, *A12, *A13, *A14, *A15, *A16;
extern float *A22, *A23, *A24, *A25, *A26;
extern float *A33, *A34, *A35, *A36;
extern float *A44, *A45, *A46;
extern float *A55, *A56;
extern float* A66;

// Slot 0 of cell 0: scaled buoyancy (dt/dx)*15000/rho, its sign marks the cell
// kind (0 void, negative nine-modulus, positive coupled); stride 22.
extern float* Ro;

// Per-cell P-velocity (m/s), density (kg/m^3) and S-velocity (m/s).
extern float *PVelocity, *Density, *SVelocity;

// Per-cell attenuation factors of normal (LP) and shear (LS) stresses, or null.
extern float *LP, *LS;

// Relaxation records, m_nL per cell, or null for an elastic plane; set by the
// plane set-up after the cells are filled.
extern TViscoM_GPU* VM;
extern TViscoG* VG;

// Grid size in cells; nxr = 22*nx floats per material row, nxc = 9*nx complex
// values per wavefield row.
extern int nx, nz, nxr, nxc;

// Active window, both ends included; the wavefield outside it is still zero.
extern int ix1, iz1, ix2, iz2;

// (0, k2*dx): the crossline derivative of a plane amplitude is CompIk2/dx times it.
extern std::complex<float> CompIk2;

// Source SV-suppression taper of the current step, 0..1.
extern float dempf;

// Extremes of the real parts written in the current step (velocities, stresses).
extern float Umin, Umax, Tmin, Tmax;
extern CAsyncLock crU; // guards Umin, Umax
extern CAsyncLock crT; // guards Tmin, Tmax

// Perfectly matched layer strips of the plane.
extern CPml25D pml;

// Number of entries of the border damping table.
constexpr int kDampTableSize = 57;

// Border damping factor by distance in cells from the nearest grid edge.
extern float _K[kDampTableSize];
