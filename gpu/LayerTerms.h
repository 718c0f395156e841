// Perfectly matched layer terms of the device kernels, strip by strip in the
// order top, bottom, left, right. Two schemes: the convolutional one filters
// each spatial difference of a cell through its own memory; the split one keeps
// filtered copies of the fields and corrects a difference by the difference of
// those copies across the same two cells. Crossline terms are never corrected.
#pragma once

#include "gpu/DeviceMath.h"

namespace devk {

// Plain velocity differences of a point: D1 = dx v1, D3 = dz v3, D4 = dz v2,
// D5 = dx v3, D6 = dz v1, D7 = dx v2, each at its staggered position.
struct Diffs {
    cplx d1, d3, d4, d5, d6, d7;
};

// Convolutional scheme: the six velocity differences of the stress update at
// cell (ix, iz).
SIM25D_HD void ConvolveVelocityDifferences(const T25DPML& p, int ix, int iz, Diffs& d) {
    const int w = p.width, gx = p.nx, gz = p.nz;
    if (iz < w) {
        const long long j = static_cast<long long>(ix) * w + iz;
        LayerFilter(p.pmlU1T, j, p.pmlAZT, p.pmlBZT, d.d6);
        LayerFilter(p.pmlU2T, j, p.pmlAZT, p.pmlBZT, d.d4);
        LayerFilter(p.pmlU3T, j, p.pmlAZhT, p.pmlBZhT, d.d3);
    }
    if (gz - iz <= w) {
        const long long j = static_cast<long long>(ix) * w + (gz - 1 - iz);
        LayerFilter(p.pmlU1B, j, p.pmlAZhB, p.pmlBZhB, d.d6);
        LayerFilter(p.pmlU2B, j, p.pmlAZhB, p.pmlBZhB, d.d4);
        LayerFilter(p.pmlU3B, j, p.pmlAZB, p.pmlBZB, d.d3);
    }
    if (ix < w) {
        const long long j = static_cast<long long>(iz) * w + ix;
        LayerFilter(p.pmlU1L, j, p.pmlAXhL, p.pmlBXhL, d.d1);
        LayerFilter(p.pmlU2L, j, p.pmlAXL, p.pmlBXL, d.d7);
        LayerFilter(p.pmlU3L, j, p.pmlAXL, p.pmlBXL, d.d5);
    }
    if (gx - ix <= w) {
        const long long j = static_cast<long long>(iz) * w + (gx - 1 - ix);
        LayerFilter(p.pmlU1R, j, p.pmlAXR, p.pmlBXR, d.d1);
        LayerFilter(p.pmlU2R, j, p.pmlAXhR, p.pmlBXhR, d.d7);
        LayerFilter(p.pmlU3R, j, p.pmlAXhR, p.pmlBXhR, d.d5);
    }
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

SIM25D_HD cplx MemDiff(const TDeviceComplex* m, long long a, long long b) {
    return Load(m[a]) - Load(m[b]);
}

// Split scheme: the velocity differences Need of point (x, z) get the same
// differences of the filtered velocities of every strip in s.
template <unsigned Need>
SIM25D_HD void SplitCorrectVelocities(const T25DPML& p, const SplitStrips& s, int x, int z, Diffs& d) {
    const long long w = p.width, gx = p.nx, gz = p.nz;
    if (s.top) {
        auto i = [w](long long a, long long b) { return a * w + b; };
        if (Need & kNeedE) d.d3 = d.d3 + MemDiff(p.pmlU3T, i(x, z + 1), i(x, z));
        if (Need & kNeedG23) d.d4 = d.d4 + MemDiff(p.pmlU2T, i(x, z), i(x, z - 1));
        if (Need & kNeedG13) d.d6 = d.d6 + MemDiff(p.pmlU1T, i(x, z), i(x, z - 1));
    }
    if (s.bottom) {
        auto i = [w, gz](long long a, long long b) { return a * w + (gz - 1 - b); };
        if (Need & kNeedE) d.d3 = d.d3 + MemDiff(p.pmlU3B, i(x, z + 1), i(x, z));
        if (Need & kNeedG23) d.d4 = d.d4 + MemDiff(p.pmlU2B, i(x, z), i(x, z - 1));
        if (Need & kNeedG13) d.d6 = d.d6 + MemDiff(p.pmlU1B, i(x, z), i(x, z - 1));
    }
    if (s.left) {
        auto i = [w](long long a, long long b) { return b * w + a; };
        if (Need & kNeedE) d.d1 = d.d1 + MemDiff(p.pmlU1L, i(x + 1, z), i(x, z));
        if (Need & kNeedG12) d.d7 = d.d7 + MemDiff(p.pmlU2L, i(x, z), i(x - 1, z));
        if (Need & kNeedG13) d.d5 = d.d5 + MemDiff(p.pmlU3L, i(x, z), i(x - 1, z));
    }
    if (s.right) {
        auto i = [w, gx](long long a, long long b) { return b * w + (gx - 1 - a); };
        if (Need & kNeedE) d.d1 = d.d1 + MemDiff(p.pmlU1R, i(x + 1, z), i(x, z));
        if (Need & kNeedG12) d.d7 = d.d7 + MemDiff(p.pmlU2R, i(x, z), i(x - 1, z));
        if (Need & kNeedG13) d.d5 = d.d5 + MemDiff(p.pmlU3R, i(x, z), i(x - 1, z));
    }
}

// Split scheme: the final stresses of cell (ix, iz) feed the memories that the
// velocity update differences, in every strip that holds the cell.
SIM25D_HD void FeedStressMemories(const T25DPML& p, int ix, int iz, cplx s11, cplx s33, cplx s23, cplx s13,
                                  cplx s12) {
    const int w = p.width, gx = p.nx, gz = p.nz;
    if (!(ix > 0 && ix < gx - 1 && iz > 0 && iz < gz - 1)) return;
    if (iz < w) {
        const long long j = static_cast<long long>(ix) * w + iz;
        LayerFeed(p.pmlT33T, j, p.pmlAZhT, p.pmlBZhT, s33);
        LayerFeed(p.pmlT13T, j, p.pmlAZT, p.pmlBZT, s13);
        LayerFeed(p.pmlT23T, j, p.pmlAZT, p.pmlBZT, s23);
    }
    if (gz - iz <= w) {
        const long long j = static_cast<long long>(ix) * w + (gz - 1 - iz);
        LayerFeed(p.pmlT33B, j, p.pmlAZB, p.pmlBZB, s33);
        LayerFeed(p.pmlT13B, j, p.pmlAZhB, p.pmlBZhB, s13);
        LayerFeed(p.pmlT23B, j, p.pmlAZhB, p.pmlBZhB, s23);
    }
    if (ix < w) {
        const long long j = static_cast<long long>(iz) * w + ix;
        LayerFeed(p.pmlT11L, j, p.pmlAXL, p.pmlBXL, s11);
        LayerFeed(p.pmlT13L, j, p.pmlAXhL, p.pmlBXhL, s13);
        LayerFeed(p.pmlT12L, j, p.pmlAXhL, p.pmlBXhL, s12);
    }
    if (gx - ix <= w) {
        const long long j = static_cast<long long>(iz) * w + (gx - 1 - ix);
        LayerFeed(p.pmlT11R, j, p.pmlAXhR, p.pmlBXhR, s11);
        LayerFeed(p.pmlT13R, j, p.pmlAXR, p.pmlBXR, s13);
        LayerFeed(p.pmlT12R, j, p.pmlAXR, p.pmlBXR, s12);
    }
}

// Stress differences of the velocity update: dx t11, dx t12, dx t13, dz t33,
// dz t23, dz t13.
struct StressDiffs {
    cplx d11x, d12x, d13x, d33z, d23z, d13z;
};

// Convolutional scheme: the stress differences of cell (ix, iz).
SIM25D_HD void ConvolveStressDifferences(const T25DPML& p, int ix, int iz, StressDiffs& d) {
    const int w = p.width, gx = p.nx, gz = p.nz;
    if (iz < w) {
        const long long j = static_cast<long long>(ix) * w + iz;
        LayerFilter(p.pmlT33T, j, p.pmlAZT, p.pmlBZT, d.d33z);
        LayerFilter(p.pmlT13T, j, p.pmlAZhT, p.pmlBZhT, d.d13z);
        LayerFilter(p.pmlT23T, j, p.pmlAZhT, p.pmlBZhT, d.d23z);
    }
    if (gz - iz <= w) {
        const long long j = static_cast<long long>(ix) * w + (gz - 1 - iz);
        LayerFilter(p.pmlT33B, j, p.pmlAZhB, p.pmlBZhB, d.d33z);
        LayerFilter(p.pmlT13B, j, p.pmlAZB, p.pmlBZB, d.d13z);
        LayerFilter(p.pmlT23B, j, p.pmlAZB, p.pmlBZB, d.d23z);
    }
    if (ix < w) {
        const long long j = static_cast<long long>(iz) * w + ix;
        LayerFilter(p.pmlT11L, j, p.pmlAXL, p.pmlBXL, d.d11x);
        LayerFilter(p.pmlT13L, j, p.pmlAXhL, p.pmlBXhL, d.d13x);
        LayerFilter(p.pmlT12L, j, p.pmlAXhL, p.pmlBXhL, d.d12x);
    }
    if (gx - ix <= w) {
        const long long j = static_cast<long long>(iz) * w + (gx - 1 - ix);
        LayerFilter(p.pmlT11R, j, p.pmlAXhR, p.pmlBXhR, d.d11x);
        LayerFilter(p.pmlT13R, j, p.pmlAXR, p.pmlBXR, d.d13x);
        LayerFilter(p.pmlT12R, j, p.pmlAXR, p.pmlBXR, d.d12x);
    }
}

// Split scheme: each stress difference of cell (ix, iz) gets the difference of
// its stress memory across the same pair of cells.
SIM25D_HD void SplitCorrectStresses(const T25DPML& p, int ix, int iz, StressDiffs& d) {
    const int w = p.width, gx = p.nx, gz = p.nz;
    if (!(ix > 1 && ix < gx - 2 && iz > 1 && iz < gz - 2)) return;
    if (iz < w - 1) {
        const long long i = static_cast<long long>(ix) * w + iz;
        d.d33z = d.d33z + MemDiff(p.pmlT33T, i, i - 1);
        d.d23z = d.d23z + MemDiff(p.pmlT23T, i + 1, i);
        d.d13z = d.d13z + MemDiff(p.pmlT13T, i + 1, i);
    }
    if (gz - iz < w) {
        const long long i = static_cast<long long>(ix) * w + (gz - 1 - iz);
        d.d33z = d.d33z + MemDiff(p.pmlT33B, i, i + 1);
        d.d23z = d.d23z + MemDiff(p.pmlT23B, i - 1, i);
        d.d13z = d.d13z + MemDiff(p.pmlT13B, i - 1, i);
    }
    if (ix < w - 1) {
        const long long i = static_cast<long long>(iz) * w + ix;
        d.d11x = d.d11x + MemDiff(p.pmlT11L, i, i - 1);
        d.d12x = d.d12x + MemDiff(p.pmlT12L, i + 1, i);
        d.d13x = d.d13x + MemDiff(p.pmlT13L, i + 1, i);
    }
    if (gx - ix < w) {
        const long long i = static_cast<long long>(iz) * w + (gx - 1 - ix);
        d.d11x = d.d11x + MemDiff(p.pmlT11R, i, i + 1);
        d.d12x = d.d12x + MemDiff(p.pmlT12R, i - 1, i);
        d.d13x = d.d13x + MemDiff(p.pmlT13R, i - 1, i);
    }
}

// Split scheme: the new velocities of cell (ix, iz) feed the memories that the
// stress update differences.
SIM25D_HD void FeedVelocityMemories(const T25DPML& p, int ix, int iz, cplx u1, cplx u2, cplx u3) {
    const int w = p.width, gx = p.nx, gz = p.nz;
    if (!(ix > 0 && ix < gx - 1 && iz > 0 && iz < gz - 1)) return;
    if (iz < w) {
        const long long j = static_cast<long long>(ix) * w + iz;
        LayerFeed(p.pmlU3T, j, p.pmlAZhT, p.pmlBZhT, u3);
        LayerFeed(p.pmlU2T, j, p.pmlAZT, p.pmlBZT, u2);
        LayerFeed(p.pmlU1T, j, p.pmlAZT, p.pmlBZT, u1);
    }
    if (gz - 1 - iz < w) {
        const long long j = static_cast<long long>(ix) * w + (gz - 1 - iz);
        LayerFeed(p.pmlU3B, j, p.pmlAZB, p.pmlBZB, u3);
        LayerFeed(p.pmlU2B, j, p.pmlAZhB, p.pmlBZhB, u2);
        LayerFeed(p.pmlU1B, j, p.pmlAZhB, p.pmlBZhB, u1);
    }
    if (ix < w) {
        const long long j = static_cast<long long>(iz) * w + ix;
        LayerFeed(p.pmlU1L, j, p.pmlAXhL, p.pmlBXhL, u1);
        LayerFeed(p.pmlU2L, j, p.pmlAXL, p.pmlBXL, u2);
        LayerFeed(p.pmlU3L, j, p.pmlAXL, p.pmlBXL, u3);
    }
    if (gx - 1 - ix < w) {
        const long long j = static_cast<long long>(iz) * w + (gx - 1 - ix);
        LayerFeed(p.pmlU1R, j, p.pmlAXR, p.pmlBXR, u1);
        LayerFeed(p.pmlU2R, j, p.pmlAXhR, p.pmlBXhR, u2);
        LayerFeed(p.pmlU3R, j, p.pmlAXhR, p.pmlBXhR, u3);
    }
}

} // namespace devk
