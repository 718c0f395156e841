// Perfectly matched layer terms of the device kernels, strip by strip in the
// order top, bottom, left, right. Two schemes: the convolutional one filters
// each spatial difference of a cell through its own memory; the split one keeps
// filtered copies of the fields and corrects a difference by the difference of
// those copies across the same two cells. Crossline terms are never corrected.
//
// Every strip works along its own axis (z for the top and bottom strips, x for
// the side strips), so one body serves all four: the strip's memories are named
// by their role on that axis. N is the normal pair (u3 and t33 across the top
// and bottom, u1 and t11 across the sides), C the crossline shear pair (u2 with
// t23 or t12), T the other in-plane velocity (u1 or u3) and t13.
#pragma once

#include "gpu/DeviceMath.h"

namespace devk {

// Plain velocity differences of a point: D1 = dx v1, D3 = dz v3, D4 = dz v2,
// D5 = dx v3, D6 = dz v1, D7 = dx v2, each at its staggered position.
struct Diffs {
    cplx d1, d3, d4, d5, d6, d7;
};

// Stress differences of the velocity update: dx t11, dx t12, dx t13, dz t33,
// dz t23, dz t13.
struct StressDiffs {
    cplx d11x, d12x, d13x, d33z, d23z, d13z;
};

// Recursion coefficients of one profile of a strip: psi := B*psi + A*D.
struct LayerCoeffs {
    const float *a, *b;
};

// Layer recursion at strip index j: m := B*m + A*d, then d := d + m.
SIM25D_HD void LayerFilter(TDeviceComplex* mem, long long j, const LayerCoeffs& k, cplx& d) {
    TDeviceComplex& m = mem[j];
    m.re = k.b[j] * m.re + k.a[j] * d.r;
    m.im = k.b[j] * m.im + k.a[j] * d.i;
    d.r += m.re;
    d.i += m.im;
}

// Layer memory fed by a value without correcting it: m := B*m + A*v.
SIM25D_HD void LayerFeed(TDeviceComplex* mem, long long j, const LayerCoeffs& k, cplx v) {
    TDeviceComplex& m = mem[j];
    m.re = k.b[j] * m.re + k.a[j] * v.r;
    m.im = k.b[j] * m.im + k.a[j] * v.i;
}

SIM25D_HD cplx MemDiff(const TDeviceComplex* m, long long a, long long b) {
    return Load(m[a]) - Load(m[b]);
}

// A point of the plane in one strip. The strip's arrays count cells inward
// from its outer edge, so one cell along +x or +z is a step of +1 in the top
// and left strips and of -1 in the bottom and right ones. The whole pair is
// (A, B) of the top and left strips and (Ah, Bh) of the bottom and right ones,
// the half pair the other one: the engine's pairing of profiles with fields.
struct StripPoint {
    long long j;       // the point's index into the strip's arrays
    long long forward; // index step of one cell along +x or +z
    bool vertical;     // top or bottom strip: its axis is z
    const float *a, *b, *ah, *bh;
    TDeviceComplex *uN, *uC, *uT;  // velocity memories
    TDeviceComplex *tN, *tC, *t13; // stress memories
    TDeviceComplex *n5, *q;        // averaged-term memories: N5, and Q3 across z or Q1 across x
    SIM25D_HD LayerCoeffs Whole() const { return LayerCoeffs{a, b}; }
    SIM25D_HD LayerCoeffs Half() const { return LayerCoeffs{ah, bh}; }
};

SIM25D_HD StripPoint TopPoint(const T25DPML& p, long long x, long long z) {
    const long long j = x * p.width + z;
    return {j,        1,        true,      p.pmlAZT,  p.pmlBZT,  p.pmlAZhT, p.pmlBZhT, p.pmlU3T,
            p.pmlU2T, p.pmlU1T, p.pmlT33T, p.pmlT23T, p.pmlT13T, p.pmlN5T,  p.pmlQ3T};
}
SIM25D_HD StripPoint BottomPoint(const T25DPML& p, long long x, long long z) {
    const long long j = x * p.width + (p.nz - 1 - z);
    return {j,        -1,       true,      p.pmlAZhB, p.pmlBZhB, p.pmlAZB, p.pmlBZB, p.pmlU3B,
            p.pmlU2B, p.pmlU1B, p.pmlT33B, p.pmlT23B, p.pmlT13B, p.pmlN5B, p.pmlQ3B};
}
SIM25D_HD StripPoint LeftPoint(const T25DPML& p, long long x, long long z) {
    const long long j = z * p.width + x;
    return {j,        1,        false,     p.pmlAXL,  p.pmlBXL,  p.pmlAXhL, p.pmlBXhL, p.pmlU1L,
            p.pmlU2L, p.pmlU3L, p.pmlT11L, p.pmlT12L, p.pmlT13L, p.pmlN5L,  p.pmlQ1L};
}
SIM25D_HD StripPoint RightPoint(const T25DPML& p, long long x, long long z) {
    const long long j = z * p.width + (p.nx - 1 - x);
    return {j,        -1,       false,     p.pmlAXhR, p.pmlBXhR, p.pmlAXR, p.pmlBXR, p.pmlU1R,
            p.pmlU2R, p.pmlU3R, p.pmlT11R, p.pmlT12R, p.pmlT13R, p.pmlN5R, p.pmlQ1R};
}

// Calls body(point) for every strip that holds cell (ix, iz), in strip order.
template <class Body> SIM25D_HD void ForEachStrip(const T25DPML& p, int ix, int iz, Body body) {
    const int w = p.width;
    if (iz < w) body(TopPoint(p, ix, iz));
    if (p.nz - iz <= w) body(BottomPoint(p, ix, iz));
    if (ix < w) body(LeftPoint(p, ix, iz));
    if (p.nx - ix <= w) body(RightPoint(p, ix, iz));
}

// The split scheme feeds the memories of the cells inside the grid edges only.
SIM25D_HD bool InsideEdges(const T25DPML& p, int ix, int iz) {
    return ix > 0 && ix < p.nx - 1 && iz > 0 && iz < p.nz - 1;
}

// Convolutional scheme: the six velocity differences of the stress update at
// cell (ix, iz).
SIM25D_HD void ConvolveVelocityDifferences(const T25DPML& p, int ix, int iz, Diffs& d) {
    ForEachStrip(p, ix, iz, [&d](const StripPoint& s) {
        LayerFilter(s.uN, s.j, s.Half(), s.vertical ? d.d3 : d.d1);
        LayerFilter(s.uC, s.j, s.Whole(), s.vertical ? d.d4 : d.d7);
        LayerFilter(s.uT, s.j, s.Whole(), s.vertical ? d.d6 : d.d5);
    });
}

// Whether the plane's layer keeps memories of the averaged terms.
SIM25D_HD bool HasAveragedMemories(const T25DPML& p) {
    return p.pmlN5T != nullptr;
}

// Convolutional scheme: the averaged terms N5, Q1 and Q3 of a cell that takes
// the full formulas, each filtered after it is formed through a memory of its
// own with the coefficients of its own difference in that strip: N5 with the
// whole pair, Q1 and Q3 with the half pair.
SIM25D_HD void ConvolveAverages(const T25DPML& p, int ix, int iz, cplx& n5, cplx& q1, cplx& q3) {
    ForEachStrip(p, ix, iz, [&](const StripPoint& s) {
        LayerFilter(s.n5, s.j, s.Whole(), n5);
        LayerFilter(s.q, s.j, s.Half(), s.vertical ? q3 : q1);
    });
}

// Strip terms a point must supply: the normal strains, G23, G13, G12.
enum : unsigned { kNeedE = 1, kNeedG23 = 2, kNeedG13 = 4, kNeedG12 = 8, kNeedAll = 15 };

// Strips of the split scheme whose corrections reach a cell: two or more cells
// from the grid edge and at depth 2 .. width-2 of the strip.
struct SplitStrips {
    bool top, bottom, left, right;
    SIM25D_HD bool Any() const { return top || bottom || left || right; }
};

SIM25D_HD SplitStrips SplitStripsOf(const T25DPML& p, int ix, int iz) {
    const int w = p.width, gx = p.nx, gz = p.nz;
    SplitStrips s{false, false, false, false};
    if (iz > 1 && iz < gz - 2 && ix > 1 && ix < gx - 2) {
        s.top = iz < w - 1;
        s.bottom = gz - iz < w;
        s.left = ix < w - 1;
        s.right = gx - ix < w;
    }
    return s;
}

// Calls body(point) for point (x, z) in every strip of s, in strip order.
template <class Body>
SIM25D_HD void ForEachSplitStrip(const T25DPML& p, const SplitStrips& s, int x, int z, Body body) {
    if (s.top) body(TopPoint(p, x, z));
    if (s.bottom) body(BottomPoint(p, x, z));
    if (s.left) body(LeftPoint(p, x, z));
    if (s.right) body(RightPoint(p, x, z));
}

// Split scheme: the velocity differences Need of point (x, z) get the same
// differences of the filtered velocities of every strip in s.
template <unsigned Need>
SIM25D_HD void SplitCorrectVelocities(const T25DPML& p, const SplitStrips& s, int x, int z, Diffs& d) {
    ForEachSplitStrip(p, s, x, z, [&d](const StripPoint& m) {
        const long long j = m.j, f = m.forward;
        cplx& normal = m.vertical ? d.d3 : d.d1;
        cplx& crossline = m.vertical ? d.d4 : d.d7;
        cplx& other = m.vertical ? d.d6 : d.d5;
        if (Need & kNeedE) normal = normal + MemDiff(m.uN, j + f, j);
        if (Need & (m.vertical ? kNeedG23 : kNeedG12)) crossline = crossline + MemDiff(m.uC, j, j - f);
        if (Need & kNeedG13) other = other + MemDiff(m.uT, j, j - f);
    });
}

// Split scheme: the final stresses of cell (ix, iz) feed the memories that the
// velocity update differences, in every strip that holds the cell. The top and
// bottom strips feed t33 with the half pair and the shear stresses with the
// whole one; the side strips pair them the other way round.
SIM25D_HD void FeedStressMemories(const T25DPML& p, int ix, int iz, cplx s11, cplx s33, cplx s23, cplx s13,
                                  cplx s12) {
    if (!InsideEdges(p, ix, iz)) return;
    ForEachStrip(p, ix, iz, [&](const StripPoint& s) {
        const LayerCoeffs normal = s.vertical ? s.Half() : s.Whole();
        const LayerCoeffs shear = s.vertical ? s.Whole() : s.Half();
        LayerFeed(s.tN, s.j, normal, s.vertical ? s33 : s11);
        LayerFeed(s.tC, s.j, shear, s.vertical ? s23 : s12);
        LayerFeed(s.t13, s.j, shear, s13);
    });
}

// Convolutional scheme: the stress differences of cell (ix, iz).
SIM25D_HD void ConvolveStressDifferences(const T25DPML& p, int ix, int iz, StressDiffs& d) {
    ForEachStrip(p, ix, iz, [&d](const StripPoint& s) {
        LayerFilter(s.tN, s.j, s.Whole(), s.vertical ? d.d33z : d.d11x);
        LayerFilter(s.tC, s.j, s.Half(), s.vertical ? d.d23z : d.d12x);
        LayerFilter(s.t13, s.j, s.Half(), s.vertical ? d.d13z : d.d13x);
    });
}

// Split scheme: each stress difference of cell (ix, iz) gets the difference of
// its stress memory across the same pair of cells.
SIM25D_HD void SplitCorrectStresses(const T25DPML& p, int ix, int iz, StressDiffs& d) {
    ForEachSplitStrip(p, SplitStripsOf(p, ix, iz), ix, iz, [&d](const StripPoint& m) {
        const long long j = m.j, f = m.forward;
        cplx& normal = m.vertical ? d.d33z : d.d11x;
        cplx& crossline = m.vertical ? d.d23z : d.d12x;
        cplx& shear = m.vertical ? d.d13z : d.d13x;
        normal = normal + MemDiff(m.tN, j, j - f);
        crossline = crossline + MemDiff(m.tC, j + f, j);
        shear = shear + MemDiff(m.t13, j + f, j);
    });
}

// Split scheme: the new velocities of cell (ix, iz) feed the memories that the
// stress update differences.
SIM25D_HD void FeedVelocityMemories(const T25DPML& p, int ix, int iz, cplx u1, cplx u2, cplx u3) {
    if (!InsideEdges(p, ix, iz)) return;
    ForEachStrip(p, ix, iz, [&](const StripPoint& s) {
        LayerFeed(s.uN, s.j, s.Half(), s.vertical ? u3 : u1);
        LayerFeed(s.uC, s.j, s.Whole(), u2);
        LayerFeed(s.uT, s.j, s.Whole(), s.vertical ? u1 : u3);
    });
}

} // namespace devk
