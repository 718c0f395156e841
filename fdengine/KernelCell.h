// Small helpers shared by the update kernels: the float layout of a wavefield
// cell, complex values as float pairs and the layer recursion.
#pragma once

#include <complex>
#include <cstdint>

#include "fdengine/KernelGlobals.h"

// Float offsets inside the 18 floats (9 complex values) of a wavefield cell.
namespace fieldoff {
constexpr int kV1 = 0, kV2 = 2, kV3 = 4, kT11 = 6, kT22 = 8, kT33 = 10, kT23 = 12, kT13 = 14, kT12 = 16;
constexpr int kCell = 18;
} // namespace fieldoff

// Floats per cell in the material block.
constexpr int kModelCell = 22;

// A complex value as two floats, so products with a float never go through
// the library's checked complex multiplication.
struct cplx {
    float r, i;
};

inline cplx Load(const float* p) { return cplx{p[0], p[1]}; }
inline cplx operator+(cplx a, cplx b) { return cplx{a.r + b.r, a.i + b.i}; }
inline cplx operator-(cplx a, cplx b) { return cplx{a.r - b.r, a.i - b.i}; }
inline cplx operator*(float s, cplx a) { return cplx{s * a.r, s * a.i}; }
// (0, k) * a: the crossline derivative factor times a plane amplitude.
inline cplx TimesI(float k, cplx a) { return cplx{-(k * a.i), k * a.r}; }

// A float view of a complex array (the layout the standard guarantees).
inline float* Floats(std::complex<float>* p) { return reinterpret_cast<float*>(p); }

// Layer recursion at strip index j: m := B*m + A*d, then d := d + m.
inline void LayerFilter(float* mem, int64_t j, const float* a, const float* b, cplx& d) {
    float* m = mem + 2 * j;
    m[0] = b[j] * m[0] + a[j] * d.r;
    m[1] = b[j] * m[1] + a[j] * d.i;
    d.r += m[0];
    d.i += m[1];
}

// Layer memory fed by a value without correcting it: m := B*m + A*v.
inline void LayerFeed(float* mem, int64_t j, const float* a, const float* b, cplx v) {
    float* m = mem + 2 * j;
    m[0] = b[j] * m[0] + a[j] * v.r;
    m[1] = b[j] * m[1] + a[j] * v.i;
}

// Width of the perfectly matched layer strips the kernels apply to the current
// grid, 0 when the layer is off or its arrays were sized for another grid.
inline int ActiveLayerWidth(bool usePml) {
    if (!usePml || pml.width <= 0 || pml.nx != nx || pml.nz != nz)
        return 0;
    return pml.width;
}

// Calls row(xa, xb, inStrip) for the pieces of row iz between columns xa and xb
// (ends included) that lie inside a layer strip of width w and outside all strips,
// so the interior loop carries no layer test.
template <class RowFn> inline void SplitRowByStrips(int iz, int xa, int xb, int w, RowFn&& row) {
    if (w <= 0) {
        row(xa, xb, false);
        return;
    }
    if (iz < w || iz >= nz - w) {
        row(xa, xb, true);
        return;
    }
    const int leftEnd = xb < w - 1 ? xb : w - 1;
    if (xa <= leftEnd)
        row(xa, leftEnd, true);
    const int midStart = xa > w ? xa : w;
    const int midEnd = xb < nx - w - 1 ? xb : nx - w - 1;
    if (midStart <= midEnd)
        row(midStart, midEnd, false);
    int rightStart = nx - w > w ? nx - w : w;
    if (rightStart < xa)
        rightStart = xa;
    if (rightStart <= xb)
        row(rightStart, xb, true);
}
