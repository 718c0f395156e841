// The plane in work as the update kernels take it: float views of its arrays
// and the values of the current step, read from the kernel globals once per
// kernel call, and the kernel entry points of every instruction set.
#pragma once

#include <cstdint>

#include "fdengine/KernelShare.h"
#include "fdengine/ViscoCalc.h"

namespace fdkernel {

// Floats per cell of the wavefield (9 complex values) and of the material block.
constexpr int kCell = 18;
constexpr int kModelCell = 22;

// One pointer per float of a record, each at the record of cell 0: component k
// of cell c is at field[k][kCell * c]. The vectoriser then sees every
// component as a stream of its own, which it can load and store across cells.
struct KernelPlane {
    float* field[kCell];          // v1 v2 v3 t11 t22 t33 t23 t13 t12, real then imaginary part
    const float* mat[kModelCell]; // slot 0 (signed buoyancy), then the 21 moduli (1 + pos6x6)
    const float* lp;              // normal-stress attenuation factor per cell, or null
    const float* ls;              // shear-stress attenuation factor per cell, or null
    const TViscoM_GPU* records;   // relaxation records, L per cell (c*L + l), or null
    TViscoG* memories;            // memory variables, L per cell, or null
    int L;                        // relaxation mechanisms per cell
    float dt;                     // time step, s
    float k2dx;                   // Im CompIk2
    float taper;                  // dempf
    int gx, gz;                   // grid size
    int w;                        // width of the layer strips, 0 without layer
    bool splitLayer;              // split layer scheme (else convolutional)
    bool extraMemory;             // pmlX8/pmlZ8 exist for the averaged terms
    Window win;                   // active window
};

// Extremes of the real parts a kernel call wrote, both starting at 0, and
// whether a vertical velocity left +-1e17 or became NaN.
struct KernelExtremes {
    float lo = 0.0f, hi = 0.0f;
    bool unstable = false;
};

// Update kernels over positions [first, last) of the window (KernelShare.h).
struct KernelSet {
    void (*velocity)(const KernelPlane&, int64_t first, int64_t last, KernelExtremes&);
    void (*stressOrtho)(const KernelPlane&, int64_t first, int64_t last, KernelExtremes&);
    void (*stressGeneral)(const KernelPlane&, int64_t first, int64_t last, KernelExtremes&);
    void (*stressViscoOrtho)(const KernelPlane&, int64_t first, int64_t last, KernelExtremes&);
    void (*stressViscoGeneral)(const KernelPlane&, int64_t first, int64_t last, KernelExtremes&);
};

// The kernels built for plain x86-64 (SSE2) and for AVX2.
extern const KernelSet kGenericKernels;
extern const KernelSet kAvx2Kernels;

} // namespace fdkernel
