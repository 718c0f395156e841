// Device data layout of one plane and the parameter records that every kernel
// launch receives by value.
//
// Every plane array has W x H elements, W = nx rounded up to 16 and H = nz
// rounded up to 8; cell (ix, iz) is element c = iz*W + ix. The model is 22
// such planes in one allocation: plane 0 |Ro| (scaled buoyancy), planes 1..21
// the scaled moduli in the engine's slot order (A11 A22 A33 A44 A55 A66 A12 A13
// A14 A15 A16 A23 A24 A25 A26 A34 A35 A36 A45 A46 A56).
#pragma once

#include <stddef.h>

namespace devk {

// Threads per block of the update kernels (x by z) and of the source and
// receiver kernels.
constexpr int kBlockX = 16;
constexpr int kBlockZ = 8;
constexpr int kBlockList = 16;

// Model planes of the moduli the kernels read.
constexpr int kPlaneA11 = 1, kPlaneA22 = 2, kPlaneA33 = 3, kPlaneA44 = 4, kPlaneA55 = 5, kPlaneA66 = 6,
              kPlaneA12 = 7, kPlaneA13 = 8, kPlaneA14 = 9, kPlaneA15 = 10, kPlaneA16 = 11, kPlaneA23 = 12,
              kPlaneA24 = 13, kPlaneA25 = 14, kPlaneA26 = 15, kPlaneA34 = 16, kPlaneA35 = 17, kPlaneA36 = 18,
              kPlaneA45 = 19, kPlaneA46 = 20, kPlaneA56 = 21;
constexpr int kModelPlanes = 22;

// Entries of the border damping table (distance 0..56 cells from the edge).
constexpr int kDampEntries = 57;

// Layer schemes of the general stencil: recursive convolution of each cell's
// own velocity and stress differences, or split memories of the fields that
// the differences of neighbouring cells take.
constexpr int kLayerConvolutional = 0;
constexpr int kLayerSplit = 1;

// Sub-buffers of the seismogram buffer.
constexpr int kSeisBuffers = 8;

} // namespace devk

// A complex value on the device: real and imaginary part in a 16-byte slot
// whose last 8 bytes are unused.
struct alignas(16) TDeviceComplex {
    float re, im;
    float unused[2];
};

// The nine wavefield planes.
struct TDeviceField {
    TDeviceComplex *u1, *u2, *u3;    // particle velocities along x, y, z
    TDeviceComplex *t11, *t22, *t33; // normal stresses
    TDeviceComplex *t12, *t13, *t23; // shear stresses
};

// The cells an update launch covers and the border damping it applies.
struct TUpdateArea {
    int width, height; // W, H
    int nx, nz;        // the plane's cells
    int ix0, iz0;      // first column and row of the active window
    int ixEnd, izEnd;  // last column and row of the active window
    const float* k;    // border damping table (kDampEntries values), read by the kernels without PML
    int kShift;        // offset into the table while the window is far from the border
};

// Elastic stress kernels.
struct T25DTask_Tau {
    float k2dx;  // k2 * dx: the crossline derivative of f is i*k2dx*f in grid units
    float dempf; // start-up taper, 1 after upload
    TDeviceField f;
    const float* ro;            // model plane 0, the base of all 22 planes
    const float *attsP, *attsS; // per-cell attenuation of normal and shear stresses, or null
    TUpdateArea a;
};

// Relaxation mechanisms of the visco-elastic stress kernels: mechanism j of
// cell c at c*mech + j.
struct TViscoPlanes {
    int mech;                                          // mechanisms per cell
    float dt;                                          // time step, s
    const float *kp, *ks, *kd;                         // strengths and relaxation time
    TDeviceComplex *g11, *g22, *g33, *g23, *g13, *g12; // memory variables of the six stresses
};

// Visco-elastic stress kernels (the attenuation planes of the elastic record are null).
struct T25DTask_Tau_V {
    T25DTask_Tau tau;
    TViscoPlanes v;
};

// Velocity kernels.
struct T25DTask_U {
    float k2dx;
    TDeviceField f;
    const float* ro;
    TUpdateArea a;
};

// Source kernels: one thread per source.
struct T25DTask_Sig {
    int type;             // source type 0..10
    int step;             // index of the step into the signal
    int nSrc;             // sources; threads from nSrc on do nothing
    const int* srcCells;  // device index of each source cell
    const double* signal; // wavelet value of every step
    const float* weight;  // per-source factor, or null for 1
    const double* slip;   // fault-slip angle of the first nSlip sources, rad
    int nSlip;
    TDeviceField f;
    const float* model; // model plane 0
    int width, height;
};

// Receiver kernel: one thread per receiver writes rows rowFirst..rowLast.
struct T25DTask_Seis {
    int rowFirst, rowLast;
    int width, nz;
    int nRec;
    const int* recCells;             // device index of each receiver cell, -1 outside the plane
    float* seis[devk::kSeisBuffers]; // u3 u1 u2 normal-stress sums, real then imaginary parts
    TDeviceField f;
};

// Self-test kernel.
struct TSquareTask {
    float* a;
    int n;
};

// Perfectly matched layer of the plane, read by the layer kernels through a
// device copy. Strip index of cell (ix, iz): left iz*width + ix, right
// iz*width + (nx-1-ix), top ix*width + iz, bottom ix*width + (nz-1-iz).
struct T25DPML {
    int width; // strip width in cells, 0 without layer
    int nx, nz;
    int scheme; // devk::kLayerConvolutional or devk::kLayerSplit, for the general stencil
    // Recursion coefficients (psi := B*psi + A*D), side strips width*nz, top and bottom width*nx.
    float *pmlAXL, *pmlAXR, *pmlBXL, *pmlBXR, *pmlAXhL, *pmlAXhR, *pmlBXhL, *pmlBXhR;
    float *pmlAZT, *pmlAZB, *pmlBZT, *pmlBZB, *pmlAZhT, *pmlAZhB, *pmlBZhT, *pmlBZhB;
    // Memories of the side strips (width*nz each).
    TDeviceComplex *pmlU1L, *pmlU1R, *pmlU2L, *pmlU2R, *pmlU3L, *pmlU3R;
    TDeviceComplex *pmlT11L, *pmlT11R, *pmlT12L, *pmlT12R, *pmlT13L, *pmlT13R;
    // Memories of the top and bottom strips (width*nx each).
    TDeviceComplex *pmlU1T, *pmlU1B, *pmlU2T, *pmlU2B, *pmlU3T, *pmlU3B;
    TDeviceComplex *pmlT33T, *pmlT33B, *pmlT23T, *pmlT23B, *pmlT13T, *pmlT13B;
    // Memories of the general stencil's averaged terms under the convolutional
    // scheme, null otherwise: N5 (the mean G13 at the normal point) in every
    // strip, Q1 and Q3 (the mean E11 and E33 at the t13 point) in the side and
    // in the top and bottom strips.
    TDeviceComplex *pmlN5L, *pmlN5R, *pmlQ1L, *pmlQ1R; // width*nz each
    TDeviceComplex *pmlN5T, *pmlN5B, *pmlQ3T, *pmlQ3B; // width*nx each
};

// Position of one thread in its launch.
struct TThreadPos {
    int blockX, blockY;
    int threadX, threadY;
    int blockDimX, blockDimY;
};
