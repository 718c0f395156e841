// Small helpers shared by the update kernels: the float layout of a wavefield
// cell, complex values as float pairs, exact selects and extremes, and the
// layer recursion.
//
// The kernels are built once per instruction set (KernelPlane.h); FDKERNEL_ISA
// names the set being built, and everything here lives in a namespace of that
// name, so an inline helper compiled for a wider set never replaces the plain
// one at link time. For the same reason nothing here instantiates a template
// of the standard library.
#pragma once

#include <complex>
#include <cstdint>

#include "fdengine/KernelGlobals.h"
#include "fdengine/KernelPlane.h"

#ifndef FDKERNEL_ISA
#define FDKERNEL_ISA generic
#endif

namespace fdkernel {
inline namespace FDKERNEL_ISA {

// Float offsets inside the 18 floats (9 complex values) of a wavefield cell.
namespace fieldoff {
constexpr int kV1 = 0, kV2 = 2, kV3 = 4, kT11 = 6, kT22 = 8, kT33 = 10, kT23 = 12, kT13 = 14, kT12 = 16;
constexpr int kCell = fdkernel::kCell;
} // namespace fieldoff

// A complex value as two floats, so products with a float never go through
// the library's checked complex multiplication.
struct cplx {
    float r, i;
};

inline cplx Load(const float* p) {
    return cplx{p[0], p[1]};
}
inline cplx operator+(cplx a, cplx b) {
    return cplx{a.r + b.r, a.i + b.i};
}
inline cplx operator-(cplx a, cplx b) {
    return cplx{a.r - b.r, a.i - b.i};
}
inline cplx operator*(float s, cplx a) {
    return cplx{s * a.r, s * a.i};
}
// (0, k) * a: the crossline derivative factor times a plane amplitude.
inline cplx TimesI(float k, cplx a) {
    return cplx{-(k * a.i), k * a.r};
}

// A float view of a complex array (the layout the standard guarantees).
inline float* Floats(std::complex<float>* p) {
    return reinterpret_cast<float*>(p);
}

inline float Abs(float x) {
    return __builtin_fabsf(x);
}

// a if c else b, bit for bit, without a branch: the vectoriser turns it into
// a blend and cannot sink the work of either side into a conditional block.
inline float Pick(bool c, float a, float b) {
    uint32_t ua, ub;
    __builtin_memcpy(&ua, &a, sizeof ua);
    __builtin_memcpy(&ub, &b, sizeof ub);
    const uint32_t mask = 0u - static_cast<uint32_t>(c);
    const uint32_t bits = (ua & mask) | (ub & ~mask);
    float out;
    __builtin_memcpy(&out, &bits, sizeof out);
    return out;
}

// Running extremes in the form the extremes of a step are defined with: a
// value replaces the extreme only when strictly beyond it, so NaN never enters
// and a running value that starts at +0 never becomes -0. Extremes folded this
// way from 0 may therefore be merged in any order with the same result.
// Lower and Higher select with Pick, for loops the compiler vectorises; the
// cell-by-cell paths use LowerOf and HigherOf (the same result, a min or max
// instruction each).
inline float Lower(float extreme, float x) {
    return Pick(x < extreme, x, extreme);
}
inline float Higher(float extreme, float x) {
    return Pick(extreme < x, x, extreme);
}
inline float LowerOf(float extreme, float x) {
    return x < extreme ? x : extreme;
}
inline float HigherOf(float extreme, float x) {
    return extreme < x ? x : extreme;
}

// The six stresses of a cell, in wavefield order.
struct CellStresses {
    cplx s11, s22, s33, s23, s13, s12;
};

inline CellStresses LoadStresses(const float* cell) {
    using namespace fieldoff;
    return CellStresses{Load(cell + kT11), Load(cell + kT22), Load(cell + kT33),
                        Load(cell + kT23), Load(cell + kT13), Load(cell + kT12)};
}

inline void Store(float* p, cplx v) {
    p[0] = v.r;
    p[1] = v.i;
}

inline void StoreStresses(float* cell, const CellStresses& s) {
    using namespace fieldoff;
    Store(cell + kT11, s.s11);
    Store(cell + kT22, s.s22);
    Store(cell + kT33, s.s33);
    Store(cell + kT23, s.s23);
    Store(cell + kT13, s.s13);
    Store(cell + kT12, s.s12);
}

// Per-cell attenuation factors of the elastic kernels: lp scales the normal
// stresses, ls the shear stresses; either may be null.
inline void Attenuate(const float* lp, const float* ls, int64_t c, CellStresses& s) {
    if (lp) {
        const float a = lp[c];
        s.s11 = a * s.s11;
        s.s22 = a * s.s22;
        s.s33 = a * s.s33;
    }
    if (ls) {
        const float a = ls[c];
        s.s23 = a * s.s23;
        s.s13 = a * s.s13;
        s.s12 = a * s.s12;
    }
}

// Running extremes of the real parts of the six stresses.
inline void TrackExtremes(const CellStresses& s, float& lo, float& hi) {
    const float values[6] = {s.s11.r, s.s22.r, s.s33.r, s.s12.r, s.s23.r, s.s13.r};
    for (float v : values) {
        lo = LowerOf(lo, v);
        hi = HigherOf(hi, v);
    }
}

// Modulus m faded towards the fluid of bulk modulus c33 by the source taper:
// taper*m in single precision plus (1 - taper)*c33 in double, rounded once.
inline float FadeToFluid(float taper, float m, float c33) {
    return static_cast<float>(static_cast<double>(taper * m) +
                              (1.0 - static_cast<double>(taper)) * static_cast<double>(c33));
}

// Index of cell (ix, iz) in the arrays of each layer strip of width w on a
// gx x gz grid: every strip is stored row by row (the memory order of CPml25D),
// so consecutive cells of a row are consecutive values.
inline int64_t LeftSlot(int ix, int iz, int w) {
    return static_cast<int64_t>(iz) * w + ix;
}
inline int64_t RightSlot(int ix, int iz, int w, int gx) {
    return static_cast<int64_t>(iz) * w + (ix - (gx - w));
}
inline int64_t TopSlot(int ix, int iz, int gx) {
    return static_cast<int64_t>(iz) * gx + ix;
}
inline int64_t BottomSlot(int ix, int iz, int w, int gx, int gz) {
    return static_cast<int64_t>(iz - (gz - w)) * gx + ix;
}

// One stream of a layer strip along a row piece: the memory (complex values as
// float pairs) and the two coefficients of the piece's first cell; the cells
// that follow are the values that follow.
struct LayerStream {
    float* m;
    const float* a;
    const float* b;
};

inline LayerStream StreamAt(std::complex<float>* memory, const float* a, const float* b, int64_t slot) {
    return LayerStream{Floats(memory) + 2 * slot, a ? a + slot : nullptr, b ? b + slot : nullptr};
}

// Recursion m := B*m + A*d of value i of a stream, then d := d + m, as
// LayerFilter does; the memory keeps its value where `keep` (a void cell).
inline void FilterAt(const LayerStream& s, int i, bool keep, float& dr, float& di) {
    const float a = s.a[i], b = s.b[i];
    const float oldR = s.m[2 * i], oldI = s.m[2 * i + 1];
    const float mr = b * oldR + a * dr;
    const float mi = b * oldI + a * di;
    s.m[2 * i] = Pick(keep, oldR, mr);
    s.m[2 * i + 1] = Pick(keep, oldI, mi);
    dr += mr;
    di += mi;
}

// Memory fed without correcting anything, m := B*m + A*v, as LayerFeed does.
inline void FeedAt(const LayerStream& s, int i, bool keep, float vr, float vi) {
    const float a = s.a[i], b = s.b[i];
    const float oldR = s.m[2 * i], oldI = s.m[2 * i + 1];
    s.m[2 * i] = Pick(keep, oldR, b * oldR + a * vr);
    s.m[2 * i + 1] = Pick(keep, oldI, b * oldI + a * vi);
}

// Splits row piece xa..xb at the columns of `cuts` (each the first column of
// a new segment) and calls segment(a, b) for the segments in column order, so
// that every column condition that changes only at a cut holds or fails for a
// whole segment.
template <int N, class SegmentFn>
inline void ForEachSegment(int xa, int xb, const int (&cuts)[N], SegmentFn&& segment) {
    int a = xa;
    while (a <= xb) {
        int b = xb;
        for (int c : cuts)
            if (c > a && c - 1 < b) b = c - 1;
        segment(a, b);
        a = b + 1;
    }
}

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

// Convolutional layer correction of the six velocity differences of the stress
// update at cell (ix, iz) (D1 = dx v1, D3 = dz v3, D4 = dz v2, D5 = dx v3,
// D6 = dz v1, D7 = dx v2) in strips of width w, in the order top, bottom, left, right.
inline void ConvolveVelocityDifferences(int ix, int iz, int w, int gx, int gz, cplx& d1, cplx& d3, cplx& d4,
                                        cplx& d5, cplx& d6, cplx& d7) {
    if (iz < w) {
        const int64_t j = TopSlot(ix, iz, gx);
        LayerFilter(Floats(pml.pmlU1T), j, pml.pmlAZT, pml.pmlBZT, d6);
        LayerFilter(Floats(pml.pmlU2T), j, pml.pmlAZT, pml.pmlBZT, d4);
        LayerFilter(Floats(pml.pmlU3T), j, pml.pmlAZhT, pml.pmlBZhT, d3);
    }
    if (gz - iz <= w) {
        const int64_t j = BottomSlot(ix, iz, w, gx, gz);
        LayerFilter(Floats(pml.pmlU1B), j, pml.pmlAZhB, pml.pmlBZhB, d6);
        LayerFilter(Floats(pml.pmlU2B), j, pml.pmlAZhB, pml.pmlBZhB, d4);
        LayerFilter(Floats(pml.pmlU3B), j, pml.pmlAZB, pml.pmlBZB, d3);
    }
    if (ix < w) {
        const int64_t j = LeftSlot(ix, iz, w);
        LayerFilter(Floats(pml.pmlU1L), j, pml.pmlAXhL, pml.pmlBXhL, d1);
        LayerFilter(Floats(pml.pmlU2L), j, pml.pmlAXL, pml.pmlBXL, d7);
        LayerFilter(Floats(pml.pmlU3L), j, pml.pmlAXL, pml.pmlBXL, d5);
    }
    if (gx - ix <= w) {
        const int64_t j = RightSlot(ix, iz, w, gx);
        LayerFilter(Floats(pml.pmlU1R), j, pml.pmlAXR, pml.pmlBXR, d1);
        LayerFilter(Floats(pml.pmlU2R), j, pml.pmlAXhR, pml.pmlBXhR, d7);
        LayerFilter(Floats(pml.pmlU3R), j, pml.pmlAXhR, pml.pmlBXhR, d5);
    }
}

// The update kernels of this instruction set over positions [first, last) of
// the window (KernelVelocity.cpp, KernelStressOrtho.cpp, KernelStressGeneral.cpp).
void VelocityKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out);
void StressOrthoKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out);
void StressGeneralKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out);
void StressViscoOrthoKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out);
void StressViscoGeneralKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out);

} // namespace FDKERNEL_ISA
} // namespace fdkernel
