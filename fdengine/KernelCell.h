// Small helpers shared by the update kernels: the float layout of a wavefield
// cell, complex values as float pairs and the layer recursion.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>

#include "fdengine/KernelGlobals.h"

namespace fdkernel {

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

// The six stresses of a cell, in wavefield order.
struct CellStresses {
    cplx s11, s22, s33, s23, s13, s12;
};

inline CellStresses LoadStresses(const float* cell) {
    using namespace fieldoff;
    return CellStresses{Load(cell + kT11), Load(cell + kT22), Load(cell + kT33),
                        Load(cell + kT23), Load(cell + kT13), Load(cell + kT12)};
}

inline void StoreStresses(float* cell, const CellStresses& s) {
    using namespace fieldoff;
    const cplx* values[6] = {&s.s11, &s.s22, &s.s33, &s.s23, &s.s13, &s.s12};
    const int offsets[6] = {kT11, kT22, kT33, kT23, kT13, kT12};
    for (int k = 0; k < 6; ++k) {
        cell[offsets[k]] = values[k]->r;
        cell[offsets[k] + 1] = values[k]->i;
    }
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
inline void TrackExtremes(const CellStresses& s, float& smallest, float& largest) {
    smallest = std::min(smallest, std::min(std::min(s.s11.r, s.s22.r), std::min(s.s33.r, s.s12.r)));
    smallest = std::min(smallest, std::min(s.s23.r, s.s13.r));
    largest = std::max(largest, std::max(std::max(s.s11.r, s.s22.r), std::max(s.s33.r, s.s12.r)));
    largest = std::max(largest, std::max(s.s23.r, s.s13.r));
}

// Modulus m faded towards the fluid of bulk modulus c33 by the source taper:
// taper*m in single precision plus (1 - taper)*c33 in double, rounded once.
inline float FadeToFluid(float taper, float m, float c33) {
    return static_cast<float>(static_cast<double>(taper * m) +
                              (1.0 - static_cast<double>(taper)) * static_cast<double>(c33));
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
        const int64_t j = static_cast<int64_t>(ix) * w + iz;
        LayerFilter(Floats(pml.pmlU1T), j, pml.pmlAZT, pml.pmlBZT, d6);
        LayerFilter(Floats(pml.pmlU2T), j, pml.pmlAZT, pml.pmlBZT, d4);
        LayerFilter(Floats(pml.pmlU3T), j, pml.pmlAZhT, pml.pmlBZhT, d3);
    }
    if (gz - iz <= w) {
        const int64_t j = static_cast<int64_t>(ix) * w + (gz - 1 - iz);
        LayerFilter(Floats(pml.pmlU1B), j, pml.pmlAZhB, pml.pmlBZhB, d6);
        LayerFilter(Floats(pml.pmlU2B), j, pml.pmlAZhB, pml.pmlBZhB, d4);
        LayerFilter(Floats(pml.pmlU3B), j, pml.pmlAZB, pml.pmlBZB, d3);
    }
    if (ix < w) {
        const int64_t j = static_cast<int64_t>(iz) * w + ix;
        LayerFilter(Floats(pml.pmlU1L), j, pml.pmlAXhL, pml.pmlBXhL, d1);
        LayerFilter(Floats(pml.pmlU2L), j, pml.pmlAXL, pml.pmlBXL, d7);
        LayerFilter(Floats(pml.pmlU3L), j, pml.pmlAXL, pml.pmlBXL, d5);
    }
    if (gx - ix <= w) {
        const int64_t j = static_cast<int64_t>(iz) * w + (gx - 1 - ix);
        LayerFilter(Floats(pml.pmlU1R), j, pml.pmlAXR, pml.pmlBXR, d1);
        LayerFilter(Floats(pml.pmlU2R), j, pml.pmlAXhR, pml.pmlBXhR, d7);
        LayerFilter(Floats(pml.pmlU3R), j, pml.pmlAXhR, pml.pmlBXhR, d5);
    }
}

// Width of the perfectly matched layer strips the kernels apply to the current
// grid, 0 when the layer is off or its arrays were sized for another grid.
inline int ActiveLayerWidth(bool usePml) {
    if (!usePml || pml.width <= 0 || pml.nx != nx || pml.nz != nz) return 0;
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
    if (xa <= leftEnd) row(xa, leftEnd, true);
    const int midStart = xa > w ? xa : w;
    const int midEnd = xb < nx - w - 1 ? xb : nx - w - 1;
    if (midStart <= midEnd) row(midStart, midEnd, false);
    int rightStart = nx - w > w ? nx - w : w;
    if (rightStart < xa) rightStart = xa;
    if (rightStart <= xb) row(rightStart, xb, true);
}

} // namespace fdkernel
