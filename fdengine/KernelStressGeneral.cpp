// Stress half steps with all 21 moduli (general anisotropic), elastic or
// visco-elastic, and the visco-elastic stress half step of an orthorhombic plane,
// for one thread's share of the active window.
//
// Staggered cell (ix, iz), x to the right, z downward, y collocated:
//
//     t13 (ix-1/2, iz-1/2) ---- v3, t23 (ix, iz-1/2)
//          |
//     v1, t12 (ix-1/2, iz)      t11 t22 t33, v2 (ix, iz)
//
// Strains at a point (a, b) = cell (ix+a, iz+b), plain differences (dt and the
// cell size are in the scaled moduli):
//   E11 = v1(a+1,b) - v1(a,b), E22 = ik2 v2, E33 = v3(a,b+1) - v3(a,b)  normal point
//   G23 = v2(a,b) - v2(a,b-1) + ik2 v3                                  t23 point
//   G13 = v3(a,b) - v3(a-1,b) + v1(a,b) - v1(a,b-1)                      t13 point
//   G12 = v2(a,b) - v2(a-1,b) + ik2 v1                                  t12 point
// A coupling modulus links a stress with a strain that lives at another point of
// the cell; that strain is averaged from its two or four nearest points.
//
// Attenuation (generalized standard linear solid, L mechanisms per cell): each
// mechanism's memory variable r obeys dr/dt = -(r + q)/tau_sigma with q the
// mechanism moduli applied to the step's strains; the trapezoidal rule over one
// step gives r' = alpha r - beta q, and the stress takes the step average of r.
//
// Cells inside the layer strips, and every cell of the visco-elastic kernels,
// are updated one at a time. The interior cells of the elastic kernel go
// through loops written for the vectoriser: the velocities, moduli and
// stresses of a column chunk are copied into contiguous arrays through
// in-register transposes (KernelStage.h); the strains of a row of points are
// formed once (the chunk walks down its rows, so every row of strains serves
// the three rows of cells that read it); the stresses follow in one
// branch-free loop per part and are copied back.
#include "fdengine/KernelCell.h"
#include "fdengine/KernelPadding.h"
#include "fdengine/KernelStage.h"

namespace fdkernel {
inline namespace FDKERNEL_ISA {
namespace {
namespace general {

using namespace fieldoff;

// Slots (1 + pos6x6) of the 21 moduli in a cell of the material block.
constexpr int kS11 = 1, kS22 = 2, kS33 = 3, kS44 = 4, kS55 = 5, kS66 = 6, kS12 = 7, kS13 = 8, kS14 = 9,
              kS15 = 10, kS16 = 11, kS23 = 12, kS24 = 13, kS25 = 14, kS26 = 15, kS34 = 16, kS35 = 17,
              kS36 = 18, kS45 = 19, kS46 = 20, kS56 = 21;

// Layer handling of a row piece: none (cells outside the strips), recursive
// convolution of the cell's own differences, or the split scheme that
// differences the velocity memories.
enum LayerMode { kNoLayer = 0, kConvolutional = 1, kSplit = 2 };

struct Diffs {
    cplx d1, d3, d4, d5, d6, d7;
};

struct Strain {
    cplx e11, e22, e33, g23, g13, g12;
};

// Strips of the split scheme whose corrections apply to a cell: depth 2 .. w-2.
struct SplitStrips {
    bool top = false, bottom = false, left = false, right = false;
    bool Any() const { return top || bottom || left || right; }
};

inline cplx MemAt(const std::complex<float>* m, int64_t i) {
    return Load(reinterpret_cast<const float*>(m) + 2 * i);
}

// Strain terms a point must supply: the normal strains, G23, G13, G12. A
// neighbour point forms only the terms its averages use, so it never reads
// beyond the cell's own neighbours.
enum : unsigned { kNeedE = 1, kNeedG23 = 2, kNeedG13 = 4, kNeedG12 = 8, kNeedAll = 15 };

// Plain differences at the point whose cell starts at f (unneeded ones zero).
template <unsigned Need> inline Diffs PointDiffs(const float* f, int64_t rowF) {
    const cplx zero{0.0f, 0.0f};
    Diffs d{zero, zero, zero, zero, zero, zero};
    if (Need & kNeedE) {
        d.d1 = Load(f + kCell + kV1) - Load(f + kV1);
        d.d3 = Load(f + rowF + kV3) - Load(f + kV3);
    }
    if (Need & kNeedG23) d.d4 = Load(f + kV2) - Load(f - rowF + kV2);
    if (Need & kNeedG13) {
        d.d5 = Load(f + kV3) - Load(f - kCell + kV3);
        d.d6 = Load(f + kV1) - Load(f - rowF + kV1);
    }
    if (Need & kNeedG12) d.d7 = Load(f + kV2) - Load(f - kCell + kV2);
    return d;
}

// Split scheme, strip across z (top or bottom): the z-differences of point
// (x, z) get the same difference of the layer-filtered velocities; p(x, z) is
// the strip index of a point.
template <unsigned Need, class Index>
inline void SplitAcrossZ(const std::complex<float>* u1, const std::complex<float>* u2,
                         const std::complex<float>* u3, Index p, int x, int z, Diffs& d) {
    if (Need & kNeedE) d.d3 = d.d3 + (MemAt(u3, p(x, z + 1)) - MemAt(u3, p(x, z)));
    if (Need & kNeedG23) d.d4 = d.d4 + (MemAt(u2, p(x, z)) - MemAt(u2, p(x, z - 1)));
    if (Need & kNeedG13) d.d6 = d.d6 + (MemAt(u1, p(x, z)) - MemAt(u1, p(x, z - 1)));
}

// Split scheme, strip across x (left or right).
template <unsigned Need, class Index>
inline void SplitAcrossX(const std::complex<float>* u1, const std::complex<float>* u2,
                         const std::complex<float>* u3, Index p, int x, int z, Diffs& d) {
    if (Need & kNeedE) d.d1 = d.d1 + (MemAt(u1, p(x + 1, z)) - MemAt(u1, p(x, z)));
    if (Need & kNeedG12) d.d7 = d.d7 + (MemAt(u2, p(x, z)) - MemAt(u2, p(x - 1, z)));
    if (Need & kNeedG13) d.d5 = d.d5 + (MemAt(u3, p(x, z)) - MemAt(u3, p(x - 1, z)));
}

template <unsigned Need>
inline void SplitCorrect(const KernelPlane& k, const SplitStrips& s, int x, int z, Diffs& d) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (s.top)
        SplitAcrossZ<Need>(
            pml.pmlU1T, pml.pmlU2T, pml.pmlU3T, [gx](int a, int b) { return TopSlot(a, b, gx); }, x, z, d);
    if (s.bottom)
        SplitAcrossZ<Need>(
            pml.pmlU1B, pml.pmlU2B, pml.pmlU3B,
            [w, gx, gz](int a, int b) { return BottomSlot(a, b, w, gx, gz); }, x, z, d);
    if (s.left)
        SplitAcrossX<Need>(
            pml.pmlU1L, pml.pmlU2L, pml.pmlU3L, [w](int a, int b) { return LeftSlot(a, b, w); }, x, z, d);
    if (s.right)
        SplitAcrossX<Need>(
            pml.pmlU1R, pml.pmlU2R, pml.pmlU3R, [w, gx](int a, int b) { return RightSlot(a, b, w, gx); }, x,
            z, d);
}

template <unsigned Need> inline Strain ToStrain(const Diffs& d, const float* f, float k2dx) {
    const cplx zero{0.0f, 0.0f};
    Strain s{d.d1, zero, d.d3, zero, zero, zero};
    if (Need & kNeedE) s.e22 = TimesI(k2dx, Load(f + kV2));
    if (Need & kNeedG23) s.g23 = d.d4 + TimesI(k2dx, Load(f + kV3));
    if (Need & kNeedG13) s.g13 = d.d5 + d.d6;
    if (Need & kNeedG12) s.g12 = d.d7 + TimesI(k2dx, Load(f + kV1));
    return s;
}

// ------------------------------------------------------------ split point rows

// Strain terms of a point, real and imaginary parts.
enum StrainTerm {
    kE11r,
    kE11i,
    kE22r,
    kE22i,
    kE33r,
    kE33i,
    kG23r,
    kG23i,
    kG13r,
    kG13i,
    kG12r,
    kG12i,
    kTerms
};

// Velocity memories of the split scheme whose differences correct the strain
// terms of a row of points: z strip (U1, U2, U3 at the row's columns, rows of
// the strip zRow values apart) and x strip (U1, U2, U3 along the row). Each
// pointer is at column x0-1 of the row, like index 0 of a strain row.
struct SplitRowMemories {
    const float* z[3];
    const float* x[3];
    int64_t zRow; // floats between rows of a z strip
};

// The velocity memories that correct the points of row z from column x on, in
// the strips named.
inline SplitRowMemories SplitMemoriesAt(const KernelPlane& k, int x, int z, bool top, bool bottom, bool left,
                                        bool right) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    SplitRowMemories m{};
    m.zRow = 2 * static_cast<int64_t>(gx);
    if (top || bottom) {
        const int64_t j = top ? TopSlot(x, z, gx) : BottomSlot(x, z, w, gx, gz);
        m.z[0] = Floats(top ? pml.pmlU1T : pml.pmlU1B) + 2 * j;
        m.z[1] = Floats(top ? pml.pmlU2T : pml.pmlU2B) + 2 * j;
        m.z[2] = Floats(top ? pml.pmlU3T : pml.pmlU3B) + 2 * j;
    }
    if (left || right) {
        const int64_t j = left ? LeftSlot(x, z, w) : RightSlot(x, z, w, gx);
        m.x[0] = Floats(left ? pml.pmlU1L : pml.pmlU1R) + 2 * j;
        m.x[1] = Floats(left ? pml.pmlU2L : pml.pmlU2R) + 2 * j;
        m.x[2] = Floats(left ? pml.pmlU3L : pml.pmlU3R) + 2 * j;
    }
    return m;
}

// The strain terms of a row of points (index j is column x0-1+j) from the
// velocities of the row (own) and of the rows above and below it, each
// difference corrected by the same difference of its velocity memory as the
// split scheme corrects it at a cell (SplitCorrect): E11 across x, E33 across
// z, G23 and the G13 term of v1 across z, G12 and the G13 term of v3 across x.
// Only the terms the caller reads are formed: E with the row below, G23 and
// G13 with the row above, G12 when withG12; E and G23 at columns x0-1 .. x1,
// G13 and G12 at x0 .. x1+1. t[q] is the array of term q.
template <bool Z, bool X>
void FormSplitTerms(const float* const* above, const float* const* own, const float* const* below,
                    bool withG12, const SplitRowMemories& mem, int n, float k2dx, float* const* t) {
    float* __restrict__ const e11r = t[kE11r];
    float* __restrict__ const e11i = t[kE11i];
    float* __restrict__ const e22r = t[kE22r];
    float* __restrict__ const e22i = t[kE22i];
    float* __restrict__ const e33r = t[kE33r];
    float* __restrict__ const e33i = t[kE33i];
    float* __restrict__ const g23r = t[kG23r];
    float* __restrict__ const g23i = t[kG23i];
    float* __restrict__ const g13r = t[kG13r];
    float* __restrict__ const g13i = t[kG13i];
    float* __restrict__ const g12r = t[kG12r];
    float* __restrict__ const g12i = t[kG12i];
    const float* __restrict__ const v1r = own[0];
    const float* __restrict__ const v1i = own[1];
    const float* __restrict__ const v2r = own[2];
    const float* __restrict__ const v2i = own[3];
    const float* __restrict__ const v3r = own[4];
    const float* __restrict__ const v3i = own[5];
    const int64_t zr = mem.zRow;
    const float* const zU1 = mem.z[0];
    const float* const zU2 = mem.z[1];
    const float* const zU3 = mem.z[2];
    const float* const xU1 = mem.x[0];
    const float* const xU2 = mem.x[1];
    const float* const xU3 = mem.x[2];
    if (below) {
        const float* __restrict__ const w3r = below[4];
        const float* __restrict__ const w3i = below[5];
#pragma omp simd
        for (int j = 0; j <= n; ++j) {
            float d1r = v1r[j + 1] - v1r[j], d1i = v1i[j + 1] - v1i[j];
            float d3r = w3r[j] - v3r[j], d3i = w3i[j] - v3i[j];
            if (Z) {
                d3r = d3r + (zU3[2 * j + zr] - zU3[2 * j]);
                d3i = d3i + (zU3[2 * j + 1 + zr] - zU3[2 * j + 1]);
            }
            if (X) {
                d1r = d1r + (xU1[2 * j + 2] - xU1[2 * j]);
                d1i = d1i + (xU1[2 * j + 3] - xU1[2 * j + 1]);
            }
            e11r[j] = d1r;
            e11i[j] = d1i;
            e22r[j] = -(k2dx * v2i[j]);
            e22i[j] = k2dx * v2r[j];
            e33r[j] = d3r;
            e33i[j] = d3i;
        }
    }
    if (withG12) {
#pragma omp simd
        for (int j = 1; j <= n + 1; ++j) {
            float d7r = v2r[j] - v2r[j - 1], d7i = v2i[j] - v2i[j - 1];
            if (X) {
                d7r = d7r + (xU2[2 * j] - xU2[2 * j - 2]);
                d7i = d7i + (xU2[2 * j + 1] - xU2[2 * j - 1]);
            }
            g12r[j] = d7r + -(k2dx * v1i[j]);
            g12i[j] = d7i + k2dx * v1r[j];
        }
    }
    if (above) {
        const float* __restrict__ const u1r = above[0];
        const float* __restrict__ const u1i = above[1];
        const float* __restrict__ const u2r = above[2];
        const float* __restrict__ const u2i = above[3];
#pragma omp simd
        for (int j = 0; j <= n; ++j) {
            float d4r = v2r[j] - u2r[j], d4i = v2i[j] - u2i[j];
            if (Z) {
                d4r = d4r + (zU2[2 * j] - zU2[2 * j - zr]);
                d4i = d4i + (zU2[2 * j + 1] - zU2[2 * j + 1 - zr]);
            }
            g23r[j] = d4r + -(k2dx * v3i[j]);
            g23i[j] = d4i + k2dx * v3r[j];
        }
#pragma omp simd
        for (int j = 1; j <= n + 1; ++j) {
            float d5r = v3r[j] - v3r[j - 1], d5i = v3i[j] - v3i[j - 1];
            float d6r = v1r[j] - u1r[j], d6i = v1i[j] - u1i[j];
            if (X) {
                d5r = d5r + (xU3[2 * j] - xU3[2 * j - 2]);
                d5i = d5i + (xU3[2 * j + 1] - xU3[2 * j - 1]);
            }
            if (Z) {
                d6r = d6r + (zU1[2 * j] - zU1[2 * j - zr]);
                d6i = d6i + (zU1[2 * j + 1] - zU1[2 * j + 1 - zr]);
            }
            g13r[j] = d5r + d6r;
            g13i[j] = d5i + d6i;
        }
    }
}

// Cells per piece of a split strip row whose points are formed at once: the
// rows the piece reads stay in the first-level cache, and the pieces follow
// one another closely enough along the rows for the hardware to fetch ahead.
constexpr int kPointRowCells = 8;

// The velocities of a row at columns x0-1 .. x1+1 of a piece (index j is
// column x0-1+j), copied out of the wavefield: v1 v2 v3, real and imaginary parts.
struct PointVelocities {
    float v[6][kPointRowCells + 2];
};

// The strain terms of a row of points at columns x0-1 .. x1+1 of a piece
// (index j is column x0-1+j), the differences corrected as SplitCorrect
// corrects them for the cells of the piece, all in the same strips; only the
// parts a row is read for are formed (kNeed* bits): E and G23 at x0-1 .. x1,
// G13 and G12 at x0 .. x1+1. E reads the velocities of the row below, G23
// and G13 those of the row above.
struct SplitPointRow {
    float re[6][kPointRowCells + 2], im[6][kPointRowCells + 2]; // E11 E22 E33 G23 G13 G12
};

template <bool Z, bool X>
void FormSplitPoints(const PointVelocities* above, const PointVelocities& own, const PointVelocities* below,
                     const SplitRowMemories& mem, unsigned parts, int n, float k2dx, SplitPointRow& row) {
    const float* const ownV[6] = {own.v[0], own.v[1], own.v[2], own.v[3], own.v[4], own.v[5]};
    const bool withAbove = parts & (kNeedG23 | kNeedG13), withBelow = parts & kNeedE;
    const float* const aboveV[6] = {withAbove ? above->v[0] : nullptr, withAbove ? above->v[1] : nullptr,
                                    withAbove ? above->v[2] : nullptr, withAbove ? above->v[3] : nullptr};
    const float* const belowV[6] = {nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    withBelow ? below->v[4] : nullptr,
                                    withBelow ? below->v[5] : nullptr};
    float* terms[kTerms];
    for (int q = 0; q < 6; ++q) {
        terms[2 * q] = row.re[q];
        terms[2 * q + 1] = row.im[q];
    }
    FormSplitTerms<Z, X>(withAbove ? aboveV : nullptr, ownV, withBelow ? belowV : nullptr, parts & kNeedG12,
                         mem, n, k2dx, terms);
}

// The points that the cells x0..x1 (at most kPointRowCells) of row iz read,
// each formed once instead of once for each of the nine cells that read it:
// rows iz-1 (E, G12), iz (all) and iz+1 (G23, G13).
struct SplitPointRows {
    int x0 = 0, z0 = 0; // column x0 and row z0 = iz-1 of the piece
    PointVelocities velocity[3];
    SplitPointRow row[3];

    // key: the strips of the piece's cells, bits top, bottom, left, right.
    void Form(const KernelPlane& k, int iz, int xa, int xb, int key) {
        x0 = xa;
        z0 = iz - 1;
        const int n = xb - xa + 1;
        for (int r = 0; r < 3; ++r) {
            float* dst[6];
            for (int q = 0; q < 6; ++q)
                dst[q] = velocity[r].v[q];
            Gather(k.field[0] + kCell * (static_cast<int64_t>(z0 + r) * k.gx + xa - 1), kCell, n + 2, kV1,
                   kV3 + 2, dst);
        }
        const unsigned need[3] = {kNeedE | kNeedG12, kNeedAll, kNeedG23 | kNeedG13};
        for (int r = 0; r < 3; ++r)
            FormRow(k, r, n, key, need[r]);
    }

    void FormRow(const KernelPlane& k, int r, int n, int key, unsigned parts) {
        const bool top = key & 1, bottom = key & 2, left = key & 4, right = key & 8;
        const SplitRowMemories m = SplitMemoriesAt(k, x0 - 1, z0 + r, top, bottom, left, right);
        const PointVelocities* above = r > 0 ? &velocity[r - 1] : nullptr;
        const PointVelocities* below = r < 2 ? &velocity[r + 1] : nullptr;
        const bool zc = top || bottom, xc = left || right;
        if (zc && xc)
            FormSplitPoints<true, true>(above, velocity[r], below, m, parts, n, k.k2dx, row[r]);
        else if (zc)
            FormSplitPoints<true, false>(above, velocity[r], below, m, parts, n, k.k2dx, row[r]);
        else if (xc)
            FormSplitPoints<false, true>(above, velocity[r], below, m, parts, n, k.k2dx, row[r]);
        else
            FormSplitPoints<false, false>(above, velocity[r], below, m, parts, n, k.k2dx, row[r]);
    }

    // Strain terms Need of point (x, z), as NeighbourStrain gives them.
    template <unsigned Need> Strain At(int x, int z) const {
        const SplitPointRow& r = row[z - z0];
        const int j = x - x0 + 1;
        const cplx zero{0.0f, 0.0f};
        Strain s{zero, zero, zero, zero, zero, zero};
        if (Need & kNeedE) {
            s.e11 = cplx{r.re[0][j], r.im[0][j]};
            s.e22 = cplx{r.re[1][j], r.im[1][j]};
            s.e33 = cplx{r.re[2][j], r.im[2][j]};
        }
        if (Need & kNeedG23) s.g23 = cplx{r.re[3][j], r.im[3][j]};
        if (Need & kNeedG13) s.g13 = cplx{r.re[4][j], r.im[4][j]};
        if (Need & kNeedG12) s.g12 = cplx{r.re[5][j], r.im[5][j]};
        return s;
    }
};

// Strain terms Need at neighbour point (a, b) of cell (ix, iz): plain
// differences, except in the split scheme, which corrects them too; FromRows
// takes them from the point rows formed for the row piece.
template <int Mode, unsigned Need, bool FromRows = false>
inline Strain NeighbourStrain(const KernelPlane& k, const SplitStrips& s, const float* f, int64_t rowF,
                              int ix, int iz, int a, int b, const SplitPointRows* rows = nullptr) {
    if (FromRows) return rows->At<Need>(ix + a, iz + b);
    const float* p = f + a * kCell + b * rowF;
    Diffs d = PointDiffs<Need>(p, rowF);
    if (Mode == kSplit && s.Any()) SplitCorrect<Need>(k, s, ix + a, iz + b, d);
    return ToStrain<Need>(d, p, k.k2dx);
}

// Layer memories of the averaged terms N5, Q1, Q3 (convolutional scheme, cells
// taking the full formulas), each with the coefficients of its own difference.
inline void ConvolveAverages(const KernelPlane& k, int ix, int iz, cplx& n5, cplx& q1, cplx& q3) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (iz < w) {
        const int64_t j = TopSlot(ix, iz, gx);
        LayerFilter(Floats(pml.pmlZ8[0]), j, pml.pmlAZT, pml.pmlBZT, n5);
        LayerFilter(Floats(pml.pmlZ8[2]), j, pml.pmlAZhT, pml.pmlBZhT, q3);
    }
    if (gz - iz <= w) {
        const int64_t j = BottomSlot(ix, iz, w, gx, gz);
        LayerFilter(Floats(pml.pmlZ8[1]), j, pml.pmlAZhB, pml.pmlBZhB, n5);
        LayerFilter(Floats(pml.pmlZ8[3]), j, pml.pmlAZB, pml.pmlBZB, q3);
    }
    if (ix < w) {
        const int64_t j = LeftSlot(ix, iz, w);
        LayerFilter(Floats(pml.pmlX8[2]), j, pml.pmlAXL, pml.pmlBXL, n5);
        LayerFilter(Floats(pml.pmlX8[0]), j, pml.pmlAXhL, pml.pmlBXhL, q1);
    }
    if (gx - ix <= w) {
        const int64_t j = RightSlot(ix, iz, w, gx);
        LayerFilter(Floats(pml.pmlX8[3]), j, pml.pmlAXhR, pml.pmlBXhR, n5);
        LayerFilter(Floats(pml.pmlX8[1]), j, pml.pmlAXR, pml.pmlBXR, q1);
    }
}

// Split scheme: the final stresses feed the memories that the velocity update
// differences, in every strip that holds the cell.
inline void FeedStressMemories(const KernelPlane& k, int ix, int iz, cplx s11, cplx s33, cplx s23, cplx s13,
                               cplx s12) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (!(ix > 0 && ix < gx - 1 && iz > 0 && iz < gz - 1)) return;
    if (iz < w) {
        const int64_t j = TopSlot(ix, iz, gx);
        LayerFeed(Floats(pml.pmlT33T), j, pml.pmlAZhT, pml.pmlBZhT, s33);
        LayerFeed(Floats(pml.pmlT13T), j, pml.pmlAZT, pml.pmlBZT, s13);
        LayerFeed(Floats(pml.pmlT23T), j, pml.pmlAZT, pml.pmlBZT, s23);
    }
    if (gz - iz <= w) {
        const int64_t j = BottomSlot(ix, iz, w, gx, gz);
        LayerFeed(Floats(pml.pmlT33B), j, pml.pmlAZB, pml.pmlBZB, s33);
        LayerFeed(Floats(pml.pmlT13B), j, pml.pmlAZhB, pml.pmlBZhB, s13);
        LayerFeed(Floats(pml.pmlT23B), j, pml.pmlAZhB, pml.pmlBZhB, s23);
    }
    if (ix < w) {
        const int64_t j = LeftSlot(ix, iz, w);
        LayerFeed(Floats(pml.pmlT11L), j, pml.pmlAXL, pml.pmlBXL, s11);
        LayerFeed(Floats(pml.pmlT13L), j, pml.pmlAXhL, pml.pmlBXhL, s13);
        LayerFeed(Floats(pml.pmlT12L), j, pml.pmlAXhL, pml.pmlBXhL, s12);
    }
    if (gx - ix <= w) {
        const int64_t j = RightSlot(ix, iz, w, gx);
        LayerFeed(Floats(pml.pmlT11R), j, pml.pmlAXhR, pml.pmlBXhR, s11);
        LayerFeed(Floats(pml.pmlT13R), j, pml.pmlAXR, pml.pmlBXR, s13);
        LayerFeed(Floats(pml.pmlT12R), j, pml.pmlAXR, pml.pmlBXR, s12);
    }
}

// The 21 moduli of one cell as the update uses them.
struct Moduli {
    float c11, c22, c33, c44, c55, c66, c12, c13, c23;
    float c14, c15, c16, c24, c25, c26, c34, c35, c36, c45, c46, c56;
};

inline Moduli LoadModuli(const float* m) {
    return Moduli{m[kS11], m[kS22], m[kS33], m[kS44], m[kS55], m[kS66], m[kS12],
                  m[kS13], m[kS23], m[kS14], m[kS15], m[kS16], m[kS24], m[kS25],
                  m[kS26], m[kS34], m[kS35], m[kS36], m[kS45], m[kS46], m[kS56]};
}

// Source taper: the cell fades towards a fluid of bulk modulus C33. The elastic
// kernel forms (1 - taper)*C33 in double (as the orthorhombic elastic kernel
// does); the visco-elastic kernels keep the whole blend in single precision.
template <bool Visco> inline float Fade(float taper, float m, float c33) {
    if (Visco) return taper * m + (1.0f - taper) * c33;
    return FadeToFluid(taper, m, c33);
}

template <bool Visco> inline void ApplyTaper(float taper, Moduli& m) {
    const float c33 = m.c33;
    m.c11 = Fade<Visco>(taper, m.c11, c33);
    m.c22 = Fade<Visco>(taper, m.c22, c33);
    m.c12 = Fade<Visco>(taper, m.c12, c33);
    m.c13 = Fade<Visco>(taper, m.c13, c33);
    m.c23 = Fade<Visco>(taper, m.c23, c33);
    float* const rest[] = {&m.c44, &m.c55, &m.c66, &m.c14, &m.c15, &m.c16, &m.c24, &m.c25,
                           &m.c26, &m.c34, &m.c35, &m.c36, &m.c45, &m.c46, &m.c56};
    for (float* p : rest)
        *p = taper * *p;
}

// Memory-variable sums of one cell (step averages of r), one per stress.
struct ViscoSums {
    cplx s11{0.0f, 0.0f}, s22{0.0f, 0.0f}, s33{0.0f, 0.0f}, s23{0.0f, 0.0f}, s13{0.0f, 0.0f}, s12{0.0f, 0.0f};
};

// One trapezoidal step of a memory variable r with drive q; the sum of its
// stress collects the step average (r + r')/2.
inline void AdvanceMemory(std::complex<float>& r, float alpha, float beta, cplx drive, cplx& sum) {
    float* p = reinterpret_cast<float*>(&r);
    const cplx old{p[0], p[1]};
    const cplx now = alpha * old - beta * drive;
    p[0] = now.r;
    p[1] = now.i;
    sum = sum + 0.5f * (old + now);
}

// Relaxation step of an attenuating cell: advances the memory variables of its
// L mechanisms from the step's strains, collects their step averages and turns
// the nine relaxed moduli into unrelaxed ones.
inline void Relax(const TViscoM_GPU* rec, TViscoG* mem, int L, float dt, const Strain& e, Moduli& m,
                  ViscoSums& sums) {
    float fp = 1.0f, fs = 1.0f;
    for (int l = 0; l < L; ++l) {
        fp += rec[l].kp;
        fs += rec[l].ks;
    }
    for (int l = 0; l < L; ++l) {
        const float kp = rec[l].kp, ks = rec[l].ks;
        const float x = dt / rec[l].kd;
        const float alpha = (2.0f - x) / (2.0f + x);
        const float beta = 2.0f * x / (2.0f + x);
        const float h11 = kp * m.c11, h22 = kp * m.c22, h33 = kp * m.c33;
        const float h12 = kp * (m.c12 + 2.0f * m.c66) - 2.0f * ks * m.c66;
        const float h13 = kp * (m.c13 + 2.0f * m.c55) - 2.0f * ks * m.c55;
        const float h23 = kp * (m.c23 + 2.0f * m.c44) - 2.0f * ks * m.c44;
        const float h44 = ks * m.c44, h55 = ks * m.c55, h66 = ks * m.c66;
        TViscoG& r = mem[l];
        AdvanceMemory(r.r11, alpha, beta, (h11 * e.e11 + h12 * e.e22) + h13 * e.e33, sums.s11);
        AdvanceMemory(r.r22, alpha, beta, (h12 * e.e11 + h22 * e.e22) + h23 * e.e33, sums.s22);
        AdvanceMemory(r.r33, alpha, beta, (h13 * e.e11 + h23 * e.e22) + h33 * e.e33, sums.s33);
        AdvanceMemory(r.r23, alpha, beta, h44 * e.g23, sums.s23);
        AdvanceMemory(r.r13, alpha, beta, h55 * e.g13, sums.s13);
        AdvanceMemory(r.r12, alpha, beta, h66 * e.g12, sums.s12);
    }
    // Unrelaxed moduli: the P modulus scales by FP and the shear modulus by FS,
    // so lambda_u = FP*(C12 + 2 C66) - 2 FS C66 with the relaxed C66.
    m.c12 = fp * (m.c12 + 2.0f * m.c66) - 2.0f * fs * m.c66;
    m.c13 = fp * (m.c13 + 2.0f * m.c55) - 2.0f * fs * m.c55;
    m.c23 = fp * (m.c23 + 2.0f * m.c44) - 2.0f * fs * m.c44;
    m.c11 *= fp;
    m.c22 *= fp;
    m.c33 *= fp;
    m.c44 *= fs;
    m.c55 *= fs;
    m.c66 *= fs;
}

// Cells xa..xb of row iz, one at a time: the strip cells, and every cell of
// the visco-elastic kernels and of a plane with only one attenuation factor.
// Ortho: nine-modulus formulas everywhere, no sign of Ro, convolutional layer only.
// Visco: relaxation mechanisms, no attenuation factors.
// FromRows: split scheme, cells in the same strips, their points formed in rows.
template <bool Ortho, bool Visco, int Mode, bool Taper, bool FromRows = false>
void StripRow(const KernelPlane& k, int iz, int xa, int xb, KernelExtremes& res,
              const SplitPointRows* rows = nullptr) {
    float* const field = k.field[0];
    const float* const mat = k.mat[0];
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;      // floats per wavefield row
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx; // floats per material row
    const float k2dx = k.k2dx;
    const float taper = k.taper;
    const int w = k.w, gx = k.gx, gz = k.gz;
    float tmin = res.lo, tmax = res.hi;

    // The split corrections reach only cells two or more cells from the grid edge
    // and at depth 2 .. w-2 of a strip; they depend on the row and the column.
    const bool splitRow = Mode == kSplit && iz > 1 && iz < gz - 2;

    for (int ix = xa; ix <= xb; ++ix) {
        const int64_t c = static_cast<int64_t>(iz) * gx + ix;
        const float* const mc = mat + kModelCell * c;
        if (mc[kS33] == 0.0f) continue; // void cell
        float* const f = field + kCell * c;

        SplitStrips strips;
        if (!FromRows && splitRow && ix > 1 && ix < gx - 2) {
            strips.top = iz < w - 1;
            strips.bottom = gz - iz < w;
            strips.left = ix < w - 1;
            strips.right = gx - ix < w;
        }

        // The cell's own differences with their layer corrections.
        Diffs own = FromRows ? Diffs{} : PointDiffs<kNeedAll>(f, rowF);
        if (Mode == kConvolutional)
            ConvolveVelocityDifferences(ix, iz, w, gx, gz, own.d1, own.d3, own.d4, own.d5, own.d6, own.d7);
        else if (Mode == kSplit && strips.Any())
            SplitCorrect<kNeedAll>(k, strips, ix, iz, own);
        const Strain e = FromRows ? rows->At<kNeedAll>(ix, iz) : ToStrain<kNeedAll>(own, f, k2dx);

        // A void cell above makes this a free-surface cell (t23 = t13 = 0).
        const bool surface = mat[kModelCell * c - rowM] == 0.0f;
        const bool full = !Ortho && !surface && !(mc[0] < 0.0f);

        Moduli m = LoadModuli(mc);
        if (Taper) ApplyTaper<Visco>(taper, m);

        ViscoSums sums;
        if (Visco) {
            const TViscoM_GPU* rec = k.records + c * k.L;
            TViscoG* mem = k.memories + c * k.L;
            if (IsAttenuatingRecord(rec[0])) Relax(rec, mem, k.L, k.dt, e, m, sums);
        }

        CellStresses st = LoadStresses(f);
        cplx &s11 = st.s11, &s22 = st.s22, &s33 = st.s33, &s23 = st.s23, &s13 = st.s13, &s12 = st.s12;
        if (!full) {
            // Each stress from the strains at its own point.
            s11 = s11 + ((m.c11 * e.e11 + m.c12 * e.e22) + m.c13 * e.e33);
            s22 = s22 + ((m.c12 * e.e11 + m.c22 * e.e22) + m.c23 * e.e33);
            s33 = s33 + ((m.c13 * e.e11 + m.c23 * e.e22) + m.c33 * e.e33);
            s23 = s23 + m.c44 * e.g23;
            s13 = s13 + m.c55 * e.g13;
            s12 = s12 + m.c66 * e.g12;
        } else {
            const Strain up =
                NeighbourStrain<Mode, kNeedE | kNeedG12, FromRows>(k, strips, f, rowF, ix, iz, 0, -1, rows);
            const Strain down =
                NeighbourStrain<Mode, kNeedG23 | kNeedG13, FromRows>(k, strips, f, rowF, ix, iz, 0, 1, rows);
            const Strain left =
                NeighbourStrain<Mode, kNeedE | kNeedG23, FromRows>(k, strips, f, rowF, ix, iz, -1, 0, rows);
            const Strain right =
                NeighbourStrain<Mode, kNeedG13 | kNeedG12, FromRows>(k, strips, f, rowF, ix, iz, 1, 0, rows);
            const Strain upLeft =
                NeighbourStrain<Mode, kNeedE, FromRows>(k, strips, f, rowF, ix, iz, -1, -1, rows);
            const Strain upRight =
                NeighbourStrain<Mode, kNeedG12, FromRows>(k, strips, f, rowF, ix, iz, 1, -1, rows);
            const Strain downLeft =
                NeighbourStrain<Mode, kNeedG23, FromRows>(k, strips, f, rowF, ix, iz, -1, 1, rows);
            const Strain downRight =
                NeighbourStrain<Mode, kNeedG13, FromRows>(k, strips, f, rowF, ix, iz, 1, 1, rows);

            // Normal point (ix, iz).
            const cplx n4 = 0.5f * (e.g23 + down.g23);
            cplx n5 = 0.25f * ((e.g13 + right.g13) + (down.g13 + downRight.g13));
            const cplx n6 = 0.5f * (e.g12 + right.g12);
            // t23 point (ix, iz-1/2).
            const cplx p1 = 0.5f * (e.e11 + up.e11);
            const cplx p2 = 0.5f * (e.e22 + up.e22);
            const cplx p3 = 0.5f * (e.e33 + up.e33);
            const cplx p5 = 0.5f * (e.g13 + right.g13);
            const cplx p6 = 0.25f * ((e.g12 + right.g12) + (up.g12 + upRight.g12));
            // t13 point (ix-1/2, iz-1/2).
            cplx q1 = 0.25f * ((e.e11 + left.e11) + (up.e11 + upLeft.e11));
            const cplx q2 = 0.25f * ((e.e22 + left.e22) + (up.e22 + upLeft.e22));
            cplx q3 = 0.25f * ((e.e33 + left.e33) + (up.e33 + upLeft.e33));
            const cplx q4 = 0.5f * (e.g23 + left.g23);
            const cplx q6 = 0.5f * (e.g12 + up.g12);
            // t12 point (ix-1/2, iz).
            const cplx r1 = 0.5f * (e.e11 + left.e11);
            const cplx r2 = 0.5f * (e.e22 + left.e22);
            const cplx r3 = 0.5f * (e.e33 + left.e33);
            const cplx r4 = 0.25f * ((e.g23 + left.g23) + (down.g23 + downLeft.g23));
            const cplx r5 = 0.5f * (e.g13 + down.g13);
            if (Mode == kConvolutional && k.extraMemory) ConvolveAverages(k, ix, iz, n5, q1, q3);

            s11 = s11 + (((m.c11 * e.e11 + m.c12 * e.e22) + m.c13 * e.e33) +
                         ((m.c14 * n4 + m.c15 * n5) + m.c16 * n6));
            s22 = s22 + (((m.c12 * e.e11 + m.c22 * e.e22) + m.c23 * e.e33) +
                         ((m.c24 * n4 + m.c25 * n5) + m.c26 * n6));
            s33 = s33 + (((m.c13 * e.e11 + m.c23 * e.e22) + m.c33 * e.e33) +
                         ((m.c34 * n4 + m.c35 * n5) + m.c36 * n6));
            s23 = s23 +
                  (((m.c14 * p1 + m.c24 * p2) + m.c34 * p3) + ((m.c44 * e.g23 + m.c45 * p5) + m.c46 * p6));
            s13 = s13 +
                  (((m.c15 * q1 + m.c25 * q2) + m.c35 * q3) + ((m.c45 * q4 + m.c55 * e.g13) + m.c56 * q6));
            s12 = s12 +
                  (((m.c16 * r1 + m.c26 * r2) + m.c36 * r3) + ((m.c46 * r4 + m.c56 * r5) + m.c66 * e.g12));
        }
        if (Visco) {
            s11 = s11 + sums.s11;
            s22 = s22 + sums.s22;
            s33 = s33 + sums.s33;
            s23 = s23 + sums.s23;
            s13 = s13 + sums.s13;
            s12 = s12 + sums.s12;
        }
        if (surface) {
            s23 = cplx{0.0f, 0.0f};
            s13 = cplx{0.0f, 0.0f};
        }

        if (!Visco) Attenuate(k.lp, k.ls, c, st);
        StoreStresses(f, st);

        if (Mode == kSplit && !FromRows) FeedStressMemories(k, ix, iz, s11, s33, s23, s13, s12);

        // The general visco-elastic kernel counts free-surface cells in the
        // extremes; the other two leave them out.
        const bool counted = (Visco && !Ortho) || !surface;
        if (counted) TrackExtremes(st, tmin, tmax);
    }
    res.lo = tmin;
    res.hi = tmax;
}

// ------------------------------------------------------------ interior cells

// Columns per chunk of the interior: the rows and arrays of one chunk stay in
// the second-level cache.
constexpr int kChunk = 256;

// Values of a row of velocities or strains (a chunk, the columns on either
// side, the padding of a strip piece) and of an array of a cell block.
constexpr int kRowSpan = kChunk + 2 * kBlockCells;
constexpr int kBlockSpan = kChunk + kBlockCells;

// The velocities of row z at columns x0-1 .. x1+1 (index j is column
// x0-1+j), copied out of the wavefield: v1 v2 v3, real and imaginary parts.
struct VelocityRow {
    int z = -1, x0 = -1, x1 = -1;
    float v[6][kRowSpan];
};

void CopyVelocityRow(const KernelPlane& k, int z, int x0, int x1, VelocityRow& row) {
    row.z = z;
    row.x0 = x0;
    row.x1 = x1;
    float* dst[6];
    for (int q = 0; q < 6; ++q)
        dst[q] = row.v[q];
    const int n = x1 - x0 + 1;
    Gather(k.field[0] + kCell * (static_cast<int64_t>(z) * k.gx + x0 - 1), kCell, n + 2, kV1, kV3 + 2, dst);
    // The padded cells of a strip piece read columns up to x0 + PaddedCount(n).
    for (int q = 0; q < 6; ++q)
        ZeroBlock(row.v[q] + n + 2);
}

// The strain terms of row z at columns x0-1 .. x1+1 (index j is column x0-1+j),
// plain differences as at a neighbour point. Only the terms a row can be read
// for are formed: E and G23 at x0-1 .. x1, G13 and G12 at x0 .. x1+1; the
// normal strains only above the last row (they need the row below), G23 and
// G13 only below the first (they need the row above).
struct StrainRow {
    int z = -1, x0 = -1, x1 = -1;
    bool withAbove = false, withBelow = false; // the terms formed
    float t[kTerms][kRowSpan];
};

// The padded cells of a strip piece read terms up to index PaddedCount(n) + 1
// of a row of n columns: the terms past those formed are zero.
void ZeroStrainTail(StrainRow& row) {
    const int n = row.x1 - row.x0 + 1;
    for (int t : {kE11r, kE11i, kE22r, kE22i, kE33r, kE33i, kG23r, kG23i})
        ZeroBlock(row.t[t] + n + 1);
    for (int t : {kG13r, kG13i, kG12r, kG12i})
        ZeroBlock(row.t[t] + n + 2);
}

void FormStrainRow(const VelocityRow* above, const VelocityRow& own, const VelocityRow* below, float k2dx,
                   StrainRow& row) {
    row.z = own.z;
    row.x0 = own.x0;
    row.x1 = own.x1;
    row.withAbove = above != nullptr;
    row.withBelow = below != nullptr;
    const int n = own.x1 - own.x0 + 1;
    const float* __restrict__ const v1r = own.v[0];
    const float* __restrict__ const v1i = own.v[1];
    const float* __restrict__ const v2r = own.v[2];
    const float* __restrict__ const v2i = own.v[3];
    const float* __restrict__ const v3r = own.v[4];
    const float* __restrict__ const v3i = own.v[5];
    float(*const t)[kRowSpan] = row.t;
    if (below) {
        const float* __restrict__ const w3r = below->v[4];
        const float* __restrict__ const w3i = below->v[5];
#pragma omp simd
        for (int j = 0; j <= n; ++j) {
            t[kE11r][j] = v1r[j + 1] - v1r[j];
            t[kE11i][j] = v1i[j + 1] - v1i[j];
            t[kE22r][j] = -(k2dx * v2i[j]);
            t[kE22i][j] = k2dx * v2r[j];
            t[kE33r][j] = w3r[j] - v3r[j];
            t[kE33i][j] = w3i[j] - v3i[j];
        }
    }
#pragma omp simd
    for (int j = 1; j <= n + 1; ++j) {
        t[kG12r][j] = (v2r[j] - v2r[j - 1]) + -(k2dx * v1i[j]);
        t[kG12i][j] = (v2i[j] - v2i[j - 1]) + k2dx * v1r[j];
    }
    if (above) {
        const float* __restrict__ const u1r = above->v[0];
        const float* __restrict__ const u1i = above->v[1];
        const float* __restrict__ const u2r = above->v[2];
        const float* __restrict__ const u2i = above->v[3];
#pragma omp simd
        for (int j = 0; j <= n; ++j) {
            t[kG23r][j] = (v2r[j] - u2r[j]) + -(k2dx * v3i[j]);
            t[kG23i][j] = (v2i[j] - u2i[j]) + k2dx * v3r[j];
        }
#pragma omp simd
        for (int j = 1; j <= n + 1; ++j) {
            t[kG13r][j] = (v3r[j] - v3r[j - 1]) + (v1r[j] - u1r[j]);
            t[kG13i][j] = (v3i[j] - v3i[j - 1]) + (v1i[j] - u1i[j]);
        }
    }
    ZeroStrainTail(row);
}

// The rows of one column chunk a row piece reads, kept while the chunk walks
// down its rows: velocity rows z-1 .. z+2 and strain rows z-1 .. z+1, each in
// the slot of its row number, so that every row is copied and formed once.
// A strain row is formed with the terms its use needs: the row above a cell
// row needs no velocities above it, the row below needs none below it unless
// the walk goes on to it. So the stresses of a call's rows za..zb read the
// velocities of rows za-1 .. zb+1 only.
struct ChunkRows {
    VelocityRow velocity[5];
    StrainRow strain[3];

    const VelocityRow& Velocity(const KernelPlane& k, int z, int x0, int x1) {
        VelocityRow& r = velocity[z % 5];
        if (r.z != z || r.x0 != x0 || r.x1 != x1) CopyVelocityRow(k, z, x0, x1, r);
        return r;
    }
    const StrainRow& Strain(const KernelPlane& k, int z, int x0, int x1, bool needAbove, bool needBelow) {
        StrainRow& r = strain[z % 3];
        if (r.z == z && r.x0 == x0 && r.x1 == x1 && (r.withAbove || !needAbove) &&
            (r.withBelow || !needBelow))
            return r;
        const VelocityRow* above = needAbove && z >= 1 ? &Velocity(k, z - 1, x0, x1) : nullptr;
        const VelocityRow* below = needBelow && z <= k.gz - 2 ? &Velocity(k, z + 1, x0, x1) : nullptr;
        FormStrainRow(above, Velocity(k, z, x0, x1), below, k.k2dx, r);
        return r;
    }
};

// The cells of one interior row piece (at most kChunk of them) as the loops
// below read them: the slots of the material block copied out, each a
// contiguous array, and the real parts of the new stresses for the extremes.
// The loops over these arrays work on floats only, real and imaginary parts
// in separate passes, so the vectoriser keeps every value in a register.
struct CellBlock {
    float c[kModelCell][kBlockSpan];      // slot s of the material block (0 the signed buoyancy), tapered
    float above[kBlockSpan];              // slot 0 of the cell above: 0 under a void cell
    float t[12][kBlockSpan];              // t11 .. t12 (real, imaginary): old, then new stresses
    float re[6][kBlockSpan];              // real parts of the new stresses
    float lp[kBlockSpan], ls[kBlockSpan]; // attenuation factors of a strip piece
};

// Asks for the cache lines of floats p .. p+n-1 ahead of their use. The
// prefetch helpers are inlined where they are called: a helper left as a
// call has no visible effect, and the compiler would drop the call.
[[gnu::always_inline]] inline void PrefetchRecords(const float* p, int64_t n) {
    for (int64_t q = 0; q < n; q += 16)
        __builtin_prefetch(p + q);
}

// Asks for the memories and coefficients of a layer stream of n cells,
// `ahead` cells on: the same piece of the strip's next row.
[[gnu::always_inline]] inline void PrefetchStream(const LayerStream& s, int64_t ahead, int n) {
    if (!s.m) return;
    PrefetchRecords(s.m + 2 * ahead, 2 * n);
    if (s.a) PrefetchRecords(s.a + ahead, n);
    if (s.b) PrefetchRecords(s.b + ahead, n);
}

// The strip rows walk down at the same columns: the material, the stresses
// and the velocities of the rows the piece of the next row reads first.
[[gnu::always_inline]] inline void PrefetchNextRows(const KernelPlane& k, int64_t c0, int iz, int n) {
    if (iz + 1 < k.gz) PrefetchRecords(k.mat[0] + kModelCell * (c0 + k.gx), kModelCell * n);
    if (iz + 2 < k.gz) PrefetchRecords(k.field[0] + kCell * (c0 + 2 * k.gx), kCell * n);
}

// Copies the material and the stresses of cells c0 .. c0+n-1 into the block
// and applies the source taper to the moduli ((1 - taper)*C33 formed in
// double, as in the strips). The block's cells up to whole vector blocks are
// zero: void cells, whose stresses stay and which feed nothing.
template <bool Taper> void StageCells(const KernelPlane& k, int64_t c0, int n, CellBlock& b) {
    float* slots[kModelCell];
    for (int q = 0; q < kModelCell; ++q)
        slots[q] = b.c[q];
    float* const above[1] = {b.above};
    float* stresses[12];
    for (int q = 0; q < 12; ++q)
        stresses[q] = b.t[q];
    Gather(k.mat[0] + kModelCell * c0, kModelCell, n, 0, kModelCell, slots);
    Gather(k.mat[0] + kModelCell * (c0 - k.gx), kModelCell, n, 0, 1, above);
    Gather(k.field[0] + kCell * c0, kCell, n, kT11, kCell, stresses);
    const int padded = PaddedCount(n);
    for (int q = 0; q < kModelCell; ++q)
        ZeroBlock(b.c[q] + n);
    ZeroBlock(b.above + n);
    for (int q = 0; q < 12; ++q)
        ZeroBlock(b.t[q] + n);
    if (!Taper) return;
    const float taper = k.taper;
    const float* __restrict__ const c33 = b.c[kS33];
    const int faded[] = {kS11, kS22, kS12, kS13, kS23};
    for (int s : faded) {
        float* __restrict__ const m = b.c[s];
#pragma omp simd
        for (int i = 0; i < padded; ++i)
            m[i] = FadeToFluid(taper, m[i], c33[i]);
    }
    const int scaled[] = {kS44, kS55, kS66, kS14, kS15, kS16, kS24, kS25,
                          kS26, kS34, kS35, kS36, kS45, kS46, kS56};
    for (int s : scaled) {
        float* __restrict__ const m = b.c[s];
#pragma omp simd
        for (int i = 0; i < padded; ++i)
            m[i] = taper * m[i];
    }
}

// Copies the attenuation factors of cells c0 .. c0+n-1 into the block, zero
// up to whole vector blocks.
void StageAttenuation(const KernelPlane& k, int64_t c0, int n, CellBlock& b) {
    const float* __restrict__ const lp = k.lp + c0;
    const float* __restrict__ const ls = k.ls + c0;
#pragma omp simd
    for (int i = 0; i < n; ++i) {
        b.lp[i] = lp[i];
        b.ls[i] = ls[i];
    }
    ZeroBlock(b.lp + n);
    ZeroBlock(b.ls + n);
}

// Part p (0 real, 1 imaginary) of the new stresses of interior cells xa..xb
// of row iz of a general plane: each stress from the strains at its own
// point, plus, in cells with coupling moduli, the averaged strains of the
// other points; under a void cell t23 and t13 are 0. Atten applies both
// attenuation factors. The real parts go to b.re for the extremes.
// Convolutional scheme in a strip row piece: the cell's own strain terms,
// corrected by the recursions of its strips (index i is cell xa+i; the
// neighbours' terms stay plain), and the recursions of the averaged terms N5
// and Q3 (z strip) and N5 and Q1 (x strip).
struct ConvCentre {
    const float* e[kTerms];
    PartStream n5z, q3z, n5x, q1x;
};

// Part p of the recursion of value i of a stream, m := B*m + A*d, d := d + m.
inline void FilterPartAt(const PartStream& s, int i, int p, bool keep, float& d) {
    const float old = s.m[p][i];
    const float m = s.b[i] * old + s.a[i] * d;
    s.m[p][i] = Pick(keep, old, m);
    d += m;
}

// Cells xa+from .. xa+to-1; Padded: the cells of a strip piece, with the
// attenuation factors staged in the block.
template <bool Atten, int p, bool Padded, bool Centre = false, bool AZ = false, bool AX = false>
void GeneralStressPart(const KernelPlane& k, const StrainRow& up, const StrainRow& own, const StrainRow& down,
                       int iz, int xa, CellBlock& b, int from, int to, const ConvCentre* cc = nullptr) {
    const int64_t c0 = static_cast<int64_t>(iz) * k.gx + xa;
    const int j0 = xa - own.x0 + 1; // strain-row index of column xa
    {
        // Strain terms of this part: own row, row above, row below.
        const float* __restrict__ const e11 = own.t[kE11r + p] + j0;
        const float* __restrict__ const e22 = own.t[kE22r + p] + j0;
        const float* __restrict__ const e33 = own.t[kE33r + p] + j0;
        const float* __restrict__ const g23 = own.t[kG23r + p] + j0;
        const float* __restrict__ const g13 = own.t[kG13r + p] + j0;
        const float* __restrict__ const g12 = own.t[kG12r + p] + j0;
        const float* __restrict__ const u11 = up.t[kE11r + p] + j0;
        const float* __restrict__ const u22 = up.t[kE22r + p] + j0;
        const float* __restrict__ const u33 = up.t[kE33r + p] + j0;
        const float* __restrict__ const u12 = up.t[kG12r + p] + j0;
        const float* __restrict__ const d23 = down.t[kG23r + p] + j0;
        const float* __restrict__ const d13 = down.t[kG13r + p] + j0;
        // The cell's own terms: the row's, or the corrected ones of a strip piece.
        const float* const x11 = Centre ? cc->e[kE11r + p] : e11;
        const float* const x22 = Centre ? cc->e[kE22r + p] : e22;
        const float* const x33 = Centre ? cc->e[kE33r + p] : e33;
        const float* const y23 = Centre ? cc->e[kG23r + p] : g23;
        const float* const y13 = Centre ? cc->e[kG13r + p] : g13;
        const float* const y12 = Centre ? cc->e[kG12r + p] : g12;
        const ConvCentre layer = cc ? *cc : ConvCentre{};
        float* __restrict__ const t11 = b.t[kT11 - kT11 + p];
        float* __restrict__ const t22 = b.t[kT22 - kT11 + p];
        float* __restrict__ const t33 = b.t[kT33 - kT11 + p];
        float* __restrict__ const t23 = b.t[kT23 - kT11 + p];
        float* __restrict__ const t13 = b.t[kT13 - kT11 + p];
        float* __restrict__ const t12 = b.t[kT12 - kT11 + p];
        const float* __restrict__ const lp = !Atten ? nullptr : Padded ? b.lp : k.lp + c0;
        const float* __restrict__ const ls = !Atten ? nullptr : Padded ? b.ls : k.ls + c0;
        const float(*const c)[kBlockSpan] = b.c;
        const float* __restrict__ const ro = b.c[0];
        const float* __restrict__ const above = b.above;
        float* __restrict__ const re11 = b.re[0];
        float* __restrict__ const re22 = b.re[1];
        float* __restrict__ const re33 = b.re[2];
        float* __restrict__ const re23 = b.re[3];
        float* __restrict__ const re13 = b.re[4];
        float* __restrict__ const re12 = b.re[5];
#pragma omp simd
        for (int i = from; i < to; ++i) {
            // Normal point (ix, iz).
            const float n4 = 0.5f * (y23[i] + d23[i]);
            float n5 = 0.25f * ((y13[i] + g13[i + 1]) + (d13[i] + d13[i + 1]));
            const float n6 = 0.5f * (y12[i] + g12[i + 1]);
            // t23 point (ix, iz-1/2).
            const float p1 = 0.5f * (x11[i] + u11[i]);
            const float p2 = 0.5f * (x22[i] + u22[i]);
            const float p3 = 0.5f * (x33[i] + u33[i]);
            const float p5 = 0.5f * (y13[i] + g13[i + 1]);
            const float p6 = 0.25f * ((y12[i] + g12[i + 1]) + (u12[i] + u12[i + 1]));
            // t13 point (ix-1/2, iz-1/2).
            float q1 = 0.25f * ((x11[i] + e11[i - 1]) + (u11[i] + u11[i - 1]));
            const float q2 = 0.25f * ((x22[i] + e22[i - 1]) + (u22[i] + u22[i - 1]));
            float q3 = 0.25f * ((x33[i] + e33[i - 1]) + (u33[i] + u33[i - 1]));
            const float q4 = 0.5f * (y23[i] + g23[i - 1]);
            const float q6 = 0.5f * (y12[i] + u12[i]);
            // t12 point (ix-1/2, iz).
            const float r1 = 0.5f * (x11[i] + e11[i - 1]);
            const float r2 = 0.5f * (x22[i] + e22[i - 1]);
            const float r3 = 0.5f * (x33[i] + e33[i - 1]);
            const float r4 = 0.25f * ((y23[i] + g23[i - 1]) + (d23[i] + d23[i - 1]));
            const float r5 = 0.5f * (y13[i] + d13[i]);
            // Free-surface, coupling and void tests of the cell (see below).
            const bool surface = above[i] == 0.0f;
            const bool full = !surface & !(ro[i] < 0.0f);
            const bool medium = c[kS33][i] != 0.0f;
            // Convolutional scheme: the averaged terms of a cell that takes the
            // full formulas pass the recursions of its strips.
            if (AZ) {
                FilterPartAt(layer.n5z, i, p, !(full & medium), n5);
                FilterPartAt(layer.q3z, i, p, !(full & medium), q3);
            }
            if (AX) {
                FilterPartAt(layer.n5x, i, p, !(full & medium), n5);
                FilterPartAt(layer.q1x, i, p, !(full & medium), q1);
            }

            const float c11 = c[kS11][i], c22 = c[kS22][i], c33 = c[kS33][i], c44 = c[kS44][i];
            const float c55 = c[kS55][i], c66 = c[kS66][i], c12 = c[kS12][i], c13 = c[kS13][i];
            const float c23 = c[kS23][i], c14 = c[kS14][i], c15 = c[kS15][i], c16 = c[kS16][i];
            const float c24 = c[kS24][i], c25 = c[kS25][i], c26 = c[kS26][i], c34 = c[kS34][i];
            const float c35 = c[kS35][i], c36 = c[kS36][i], c45 = c[kS45][i], c46 = c[kS46][i];
            const float c56 = c[kS56][i];

            // A void cell above makes this a free-surface cell (t23 = t13 = 0); a
            // free-surface cell and a cell without coupling moduli (negative
            // buoyancy slot) take the nine-modulus formulas.
            const float o11 = t11[i], o22 = t22[i], o33 = t33[i], o23 = t23[i], o13 = t13[i], o12 = t12[i];
            const float a11 = (c11 * x11[i] + c12 * x22[i]) + c13 * x33[i];
            const float a22 = (c12 * x11[i] + c22 * x22[i]) + c23 * x33[i];
            const float a33 = (c13 * x11[i] + c23 * x22[i]) + c33 * x33[i];
            float s11 = Pick(full, o11 + (a11 + ((c14 * n4 + c15 * n5) + c16 * n6)), o11 + a11);
            float s22 = Pick(full, o22 + (a22 + ((c24 * n4 + c25 * n5) + c26 * n6)), o22 + a22);
            float s33 = Pick(full, o33 + (a33 + ((c34 * n4 + c35 * n5) + c36 * n6)), o33 + a33);
            float s23 = Pick(
                full, o23 + (((c14 * p1 + c24 * p2) + c34 * p3) + ((c44 * y23[i] + c45 * p5) + c46 * p6)),
                o23 + c44 * y23[i]);
            float s13 = Pick(
                full, o13 + (((c15 * q1 + c25 * q2) + c35 * q3) + ((c45 * q4 + c55 * y13[i]) + c56 * q6)),
                o13 + c55 * y13[i]);
            float s12 = Pick(
                full, o12 + (((c16 * r1 + c26 * r2) + c36 * r3) + ((c46 * r4 + c56 * r5) + c66 * y12[i])),
                o12 + c66 * y12[i]);
            s23 = Pick(surface, 0.0f, s23);
            s13 = Pick(surface, 0.0f, s13);
            if (Atten) {
                s11 = lp[i] * s11;
                s22 = lp[i] * s22;
                s33 = lp[i] * s33;
                s23 = ls[i] * s23;
                s13 = ls[i] * s13;
                s12 = ls[i] * s12;
            }
            // A void cell (C33 = 0) keeps its stresses.
            t11[i] = Pick(medium, s11, o11);
            t22[i] = Pick(medium, s22, o22);
            t33[i] = Pick(medium, s33, o33);
            t23[i] = Pick(medium, s23, o23);
            t13[i] = Pick(medium, s13, o13);
            t12[i] = Pick(medium, s12, o12);
            if (p == 0) {
                re11[i] = s11;
                re22[i] = s22;
                re33[i] = s33;
                re23[i] = s23;
                re13[i] = s13;
                re12[i] = s12;
            }
        }
    }
}

// Cells xa .. xa+n-1; Padded: the cells of a strip piece up to whole blocks.
template <bool Atten, bool Padded>
void GeneralStresses(const KernelPlane& k, const StrainRow& up, const StrainRow& own, const StrainRow& down,
                     int iz, int xa, int n, CellBlock& b) {
    const int to = Padded ? PaddedCount(n) : n;
    GeneralStressPart<Atten, 0, Padded>(k, up, own, down, iz, xa, b, 0, to);
    GeneralStressPart<Atten, 1, Padded>(k, up, own, down, iz, xa, b, 0, to);
}

// Cells xa+from .. xa+to-1 of a strip piece of the convolutional scheme.
template <bool Atten, bool AZ, bool AX>
void ConvolvedStresses(const KernelPlane& k, const StrainRow& up, const StrainRow& own, const StrainRow& down,
                       int iz, int xa, CellBlock& b, const ConvCentre& cc, int from, int to) {
    GeneralStressPart<Atten, 0, true, true, AZ, AX>(k, up, own, down, iz, xa, b, from, to, &cc);
    GeneralStressPart<Atten, 1, true, true, AZ, AX>(k, up, own, down, iz, xa, b, from, to, &cc);
}

// Merges the real parts of the new stresses of n cells into the extremes,
// leaving out void and free-surface cells.
void TrackBlockExtremes(const CellBlock& b, int n, KernelExtremes& out) {
    const float* __restrict__ const re11 = b.re[0];
    const float* __restrict__ const re22 = b.re[1];
    const float* __restrict__ const re33 = b.re[2];
    const float* __restrict__ const re23 = b.re[3];
    const float* __restrict__ const re13 = b.re[4];
    const float* __restrict__ const re12 = b.re[5];
    const float* __restrict__ const above = b.above;
    const float* __restrict__ const c33 = b.c[kS33];
    float lo = out.lo, hi = out.hi;
#pragma omp simd reduction(min : lo) reduction(max : hi)
    for (int i = 0; i < n; ++i) {
        const bool counted = (c33[i] != 0.0f) & (above[i] != 0.0f);
        const float cl = Lower(
            Lower(Lower(Lower(Lower(Lower(0.0f, re11[i]), re22[i]), re33[i]), re12[i]), re23[i]), re13[i]);
        const float ch =
            Higher(Higher(Higher(Higher(Higher(Higher(0.0f, re11[i]), re22[i]), re33[i]), re12[i]), re23[i]),
                   re13[i]);
        lo = Lower(lo, Pick(counted, cl, 0.0f));
        hi = Higher(hi, Pick(counted, ch, 0.0f));
    }
    out.lo = lo;
    out.hi = hi;
}

// ------------------------------------------------------------ split strips

// The strain terms of row `own` as FormStrainRow forms them, each difference
// corrected by the same difference of its velocity memory as the split scheme
// corrects it at a cell (SplitCorrect): E11 across x, E33 across z, G23 and
// the G13 term of v1 across z, G12 and the G13 term of v3 across x.
template <bool Z, bool X>
void FormSplitStrainRow(const VelocityRow* above, const VelocityRow& own, const VelocityRow* below,
                        const SplitRowMemories& mem, float k2dx, StrainRow& row) {
    row.z = own.z;
    row.x0 = own.x0;
    row.x1 = own.x1;
    row.withAbove = above != nullptr;
    row.withBelow = below != nullptr;
    const int n = own.x1 - own.x0 + 1;
    const float* const ownV[6] = {own.v[0], own.v[1], own.v[2], own.v[3], own.v[4], own.v[5]};
    const float* const aboveV[6] = {above ? above->v[0] : nullptr, above ? above->v[1] : nullptr,
                                    above ? above->v[2] : nullptr, above ? above->v[3] : nullptr};
    const float* const belowV[6] = {
        nullptr, nullptr, nullptr, nullptr, below ? below->v[4] : nullptr, below ? below->v[5] : nullptr};
    float* terms[kTerms];
    for (int q = 0; q < kTerms; ++q)
        terms[q] = row.t[q];
    FormSplitTerms<Z, X>(above ? aboveV : nullptr, ownV, below ? belowV : nullptr, true, mem, n, k2dx, terms);
    ZeroStrainTail(row);
}

void FormSplitStrainRow(const VelocityRow* above, const VelocityRow& own, const VelocityRow* below,
                        const SplitRowMemories& mem, bool z, bool x, float k2dx, StrainRow& row) {
    if (z && x)
        FormSplitStrainRow<true, true>(above, own, below, mem, k2dx, row);
    else if (z)
        FormSplitStrainRow<true, false>(above, own, below, mem, k2dx, row);
    else if (x)
        FormSplitStrainRow<false, true>(above, own, below, mem, k2dx, row);
    else
        FormStrainRow(above, own, below, k2dx, row);
}

// Stress memories fed with the new stresses of a block of cells: t33, t13,
// t23 of a z strip and t11, t13, t12 of an x strip.
struct SplitFeeds {
    LayerStream z[3], x[3];
};

// The stress memories that the cells from column x of row z feed, in the
// strips named (not zeroed: z set when top or bottom, x when left or right).
inline SplitFeeds FeedStreamsAt(const KernelPlane& k, int x, int z, bool top, bool bottom, bool left,
                                bool right) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    SplitFeeds f;
    if (top || bottom) {
        const int64_t j = top ? TopSlot(x, z, gx) : BottomSlot(x, z, w, gx, gz);
        if (top) {
            f.z[0] = StreamAt(pml.pmlT33T, pml.pmlAZhT, pml.pmlBZhT, j);
            f.z[1] = StreamAt(pml.pmlT13T, pml.pmlAZT, pml.pmlBZT, j);
            f.z[2] = StreamAt(pml.pmlT23T, pml.pmlAZT, pml.pmlBZT, j);
        } else {
            f.z[0] = StreamAt(pml.pmlT33B, pml.pmlAZB, pml.pmlBZB, j);
            f.z[1] = StreamAt(pml.pmlT13B, pml.pmlAZhB, pml.pmlBZhB, j);
            f.z[2] = StreamAt(pml.pmlT23B, pml.pmlAZhB, pml.pmlBZhB, j);
        }
    }
    if (left || right) {
        const int64_t j = left ? LeftSlot(x, z, w) : RightSlot(x, z, w, gx);
        if (left) {
            f.x[0] = StreamAt(pml.pmlT11L, pml.pmlAXL, pml.pmlBXL, j);
            f.x[1] = StreamAt(pml.pmlT13L, pml.pmlAXhL, pml.pmlBXhL, j);
            f.x[2] = StreamAt(pml.pmlT12L, pml.pmlAXhL, pml.pmlBXhL, j);
        } else {
            f.x[0] = StreamAt(pml.pmlT11R, pml.pmlAXhR, pml.pmlBXhR, j);
            f.x[1] = StreamAt(pml.pmlT13R, pml.pmlAXR, pml.pmlBXR, j);
            f.x[2] = StreamAt(pml.pmlT12R, pml.pmlAXR, pml.pmlBXR, j);
        }
    }
    return f;
}

// Cells from .. to-1 of the block.
template <bool Z, bool X> void FeedBlock(const SplitFeeds& f, const CellBlock& b, int from, int to) {
    const float* __restrict__ const c33 = b.c[kS33];
    const float(*const t)[kBlockSpan] = b.t;
    constexpr int k11 = kT11 - kT11, k33 = kT33 - kT11, k23 = kT23 - kT11, k13 = kT13 - kT11,
                  k12 = kT12 - kT11;
#pragma omp simd
    for (int i = from; i < to; ++i) {
        const bool keep = c33[i] == 0.0f; // a void cell feeds nothing
        if (Z) {
            FeedAt(f.z[0], i, keep, t[k33][i], t[k33 + 1][i]);
            FeedAt(f.z[1], i, keep, t[k13][i], t[k13 + 1][i]);
            FeedAt(f.z[2], i, keep, t[k23][i], t[k23 + 1][i]);
        }
        if (X) {
            FeedAt(f.x[0], i, keep, t[k11][i], t[k11 + 1][i]);
            FeedAt(f.x[1], i, keep, t[k13][i], t[k13 + 1][i]);
            FeedAt(f.x[2], i, keep, t[k12][i], t[k12 + 1][i]);
        }
    }
}

// The rows of a column segment of the split scheme kept from one strip row to
// the next, like ChunkRows: velocity rows z-1 .. z+2 and strain rows z-1 ..
// z+1 in the slots of their row numbers. A strain row also keeps the strips
// whose memories corrected it, as a row at a strip's inner edge is corrected
// for one cell row and plain for the next.
struct SplitSegmentRows {
    VelocityRow velocity[5];
    StrainRow strain[3];
    int strips[3] = {-1, -1, -1};

    const VelocityRow& Velocity(const KernelPlane& k, int z, int x0, int x1) {
        VelocityRow& r = velocity[z % 5];
        if (r.z != z || r.x0 != x0 || r.x1 != x1) CopyVelocityRow(k, z, x0, x1, r);
        return r;
    }
    // memories(z) points at the velocity memories that correct row z: of a
    // top or bottom strip when zc, a side strip when xc; key codes which
    // strips (top, bottom, left, right) so that a row formed for others is
    // formed anew.
    template <class MemoriesFn>
    const StrainRow& Strain(const KernelPlane& k, int z, int x0, int x1, bool needAbove, bool needBelow,
                            int key, bool zc, bool xc, MemoriesFn&& memories) {
        StrainRow& r = strain[z % 3];
        int& rKey = strips[z % 3];
        if (r.z == z && r.x0 == x0 && r.x1 == x1 && rKey == key && (r.withAbove || !needAbove) &&
            (r.withBelow || !needBelow))
            return r;
        const VelocityRow* above = needAbove ? &Velocity(k, z - 1, x0, x1) : nullptr;
        const VelocityRow* below = needBelow ? &Velocity(k, z + 1, x0, x1) : nullptr;
        FormSplitStrainRow(above, Velocity(k, z, x0, x1), below, memories(z), zc, xc, k.k2dx, r);
        rKey = key;
        return r;
    }
};

// The block of a strip row piece.
struct SplitPieceRows {
    CellBlock block;
    float centre[kTerms][kChunk];      // convolutional scheme: the cells' own corrected terms
    TailStream<kChunk> tails[6];       // the partial last block of each velocity stream of the piece
    PartsCopy<kBlockSpan> averages[4]; // the streams of the averaged terms of the piece
    int staged = 0;
    int lastRow = -1; // the share's last row: the rows below belong to other threads

    // Stream st with its cells from .. n-1 on a local copy.
    LayerStream StageTail(const LayerStream& st, int from, int n) {
        return tails[staged++].Take(st, from, n);
    }
    // Writes the memories of the staged cells back.
    void UnstageTails(int from, int n) {
        for (int q = 0; q < staged; ++q)
            tails[q].Put(from, n);
        staged = 0;
    }
};

// Cells a..b (at most kChunk, in the same strips) of row iz, 2 .. gz-3, and
// columns 2 .. gx-3, of the general elastic stencil with the split scheme,
// through the loops of the interior: the strain rows are formed with the
// corrections of the piece's strips, the stresses follow in the vectorised
// loops, and the new stresses feed the stress memories.
template <bool Taper, bool Atten>
void SplitStripPiece(const KernelPlane& k, int iz, int a, int b, SplitPieceRows& rows,
                     SplitSegmentRows& cached, KernelExtremes& out) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    // Corrections: depth 0 .. w-2 of a strip; feeds: the whole strip.
    const bool top = iz < w - 1, bottom = gz - iz < w, left = a < w - 1, right = gx - a < w;
    const bool feedTop = iz < w, feedBottom = gz - 1 - iz < w, feedLeft = a < w, feedRight = gx - 1 - a < w;
    // Memories at column a-1 of row z, for the rows z-1 .. z+1 of points.
    auto memories = [&](int z) { return SplitMemoriesAt(k, a - 1, z, top, bottom, left, right); };
    const bool z = top || bottom, x = left || right;
    // Up: the terms a cell reads above it (normal strains, G12); own: all;
    // down: G23 and G13.
    // A row is formed once for the cell rows of a segment with the same strips.
    const int key = top | bottom << 1 | left << 2 | right << 3;
    const StrainRow& up = cached.Strain(k, iz - 1, a, b, false, true, key, z, x, memories);
    const StrainRow& own = cached.Strain(k, iz, a, b, true, true, key, z, x, memories);
    const StrainRow& down = cached.Strain(k, iz + 1, a, b, true, false, key, z, x, memories);

    const int64_t c0 = static_cast<int64_t>(iz) * gx + a;
    const int n = b - a + 1;
    const int padded = PaddedCount(n);
    CellBlock& block = rows.block;
    StageCells<Taper>(k, c0, n, block);
    if (Atten) StageAttenuation(k, c0, n, block);
    GeneralStresses<Atten, true>(k, up, own, down, iz, a, n, block);
    float* stresses[12];
    for (int q = 0; q < 12; ++q)
        stresses[q] = block.t[q];
    Scatter(k.field[0] + kCell * c0, kCell, n, kT11, kCell, stresses);
    TrackBlockExtremes(block, padded, out);

    // Not zeroed (see ConvStripPiece): z set when fz, x when fx.
    const bool fz = feedTop || feedBottom, fx = feedLeft || feedRight;
    const SplitFeeds f = FeedStreamsAt(k, a, iz, feedTop, feedBottom, feedLeft, feedRight);
    // The streams of the piece one row down (a top strip's last row has
    // none), and the velocity memories of a side strip that the strain row
    // formed next reads; not those of rows another thread updates.
    if (iz + 2 <= rows.lastRow) PrefetchNextRows(k, c0, iz, n);
    if (iz + 1 <= rows.lastRow) {
        if (feedBottom || (feedTop && iz + 1 < w))
            for (const LayerStream& st : f.z)
                PrefetchStream(st, gx, n);
        if (fx)
            for (const LayerStream& st : f.x)
                PrefetchStream(st, w, n);
    }
    if (x && iz + 2 <= rows.lastRow) {
        const SplitRowMemories next = memories(iz + 2);
        for (const float* u : next.x)
            PrefetchRecords(u, 2 * (n + 2));
    }

    // The whole blocks of cells on the strips' memories, the partial last
    // block on local copies of them.
    const int whole = WholeBlocks(n);
    const bool tail = whole < n;
    SplitFeeds fTail;
    for (int q = 0; q < 3; ++q) {
        if (fz) fTail.z[q] = tail ? rows.StageTail(f.z[q], whole, n) : f.z[q];
        if (fx) fTail.x[q] = tail ? rows.StageTail(f.x[q], whole, n) : f.x[q];
    }
    auto feed = [&](int from, int to, const SplitFeeds& feeds) {
        if (fz && fx)
            FeedBlock<true, true>(feeds, block, from, to);
        else if (fz)
            FeedBlock<true, false>(feeds, block, from, to);
        else if (fx)
            FeedBlock<false, true>(feeds, block, from, to);
    };
    feed(0, whole, f);
    if (whole < n) feed(whole, padded, fTail);
    rows.UnstageTails(whole, n);
}

// The cached rows of the column segments of a share's strip rows, one set per
// segment between the cuts of the row: a side strip recurs in every row at the
// same columns, and a chunk of the top or bottom strips walks down its rows.
template <class Rows, int Lanes> struct SegmentLanes {
    Rows lane[Lanes];

    // The rows of the segment starting at column a, its number the count of
    // the cuts at or left of a (1 .. Lanes for the vectorised segments).
    template <int N> Rows& At(int a, const int (&cuts)[N]) {
        int segment = 0;
        for (int c : cuts)
            segment += c <= a;
        return lane[segment - 1];
    }
};

// Strip cells xa..xb of row iz of the general elastic stencil with the split
// scheme: segments of cells in the same strips through SplitStripPiece, the
// cells within two of the grid edge, the grids narrower or lower than two
// strips and the segments of one cell (the column at depth w-1 of a side
// strip, whose rows and streams would be staged for it alone) cell by cell.
template <bool Taper, bool Atten>
void SplitStripSegments(const KernelPlane& k, int iz, int xa, int xb, SplitPieceRows& rows,
                        SegmentLanes<SplitSegmentRows, 5>& cached, KernelExtremes& out) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (iz < 2 || iz > gz - 3 || (iz < w && gz - 1 - iz < w)) {
        StripRow<false, false, kSplit, Taper>(k, iz, xa, xb, out);
        return;
    }
    const int cuts[] = {2, w - 1, w, gx - w, gx - w + 1, gx - 2};
    ForEachSegment(xa, xb, cuts, [&](int a, int b) {
        if (a < 2 || a > gx - 3 || (a < w && gx - 1 - a < w) || b == a) {
            StripRow<false, false, kSplit, Taper>(k, iz, a, b, out);
            return;
        }
        for (int p = a; p <= b; p += kChunk) {
            const int q = p + kChunk - 1 < b ? p + kChunk - 1 : b;
            SplitStripPiece<Taper, Atten>(k, iz, p, q, rows, cached.At(a, cuts), out);
        }
    });
}

// ------------------------------------------------------------ shares

// Rows first .. last of a share and the columns each of them covers.
struct ShareRows {
    int zf, zl;
    int af, bl; // first column of row zf, last column of row zl
    int RowStart(const Window& win, int iz) const { return iz == zf ? af : win.x1; }
    int RowEnd(const Window& win, int iz) const { return iz == zl ? bl : win.x2; }
};

ShareRows RowsOf(const Window& win, int64_t first, int64_t last) {
    const int64_t w = win.Width();
    return ShareRows{win.z1 + static_cast<int>(first / w), win.z1 + static_cast<int>((last - 1) / w),
                     win.x1 + static_cast<int>(first % w), win.x1 + static_cast<int>((last - 1) % w)};
}

// Strip cells of the share (every cell when oneByOne), row by row, one at a time.
template <bool Ortho, bool Visco, bool Taper>
void StripCells(const KernelPlane& k, int64_t first, int64_t last, bool oneByOne, KernelExtremes& out) {
    const bool split = !Ortho && k.splitLayer;
    ForEachRowPiece(k.win, first, last, [&](int iz, int xa, int xb) {
        SplitRowByStrips(k.gx, k.gz, k.w, iz, xa, xb, [&](int a, int b, bool inStrip) {
            if (!inStrip) {
                if (oneByOne) StripRow<Ortho, Visco, kNoLayer, Taper>(k, iz, a, b, out);
            } else if (split) {
                StripRow<Ortho, Visco, kSplit, Taper>(k, iz, a, b, out);
            } else {
                StripRow<Ortho, Visco, kConvolutional, Taper>(k, iz, a, b, out);
            }
        });
    });
}

// Calls block(iz, xa, xb, cx0, cx1, lastRow) for the interior cells of the
// share: column chunks cx0..cx1 of at most kChunk columns, and in each chunk
// the row pieces from the top of the share down; lastRow marks the chunk's last.
template <class BlockFn>
void ForEachInteriorPiece(const KernelPlane& k, int64_t first, int64_t last, BlockFn&& block) {
    if (last <= first) return;
    const Window& win = k.win;
    const ShareRows rows = RowsOf(win, first, last);
    const int w = k.w;
    const int xi0 = win.x1 > w ? win.x1 : w;
    const int xi1 = w > 0 && win.x2 > k.gx - w - 1 ? k.gx - w - 1 : win.x2;
    const int zi0 = rows.zf > w ? rows.zf : w;
    const int zi1 = w > 0 && rows.zl > k.gz - w - 1 ? k.gz - w - 1 : rows.zl;
    for (int cx0 = xi0; cx0 <= xi1; cx0 += kChunk) {
        const int cx1 = cx0 + kChunk - 1 < xi1 ? cx0 + kChunk - 1 : xi1;
        for (int iz = zi0; iz <= zi1; ++iz) {
            const int rs = rows.RowStart(win, iz), re = rows.RowEnd(win, iz);
            const int a = rs > cx0 ? rs : cx0;
            const int b = re < cx1 ? re : cx1;
            if (a <= b) block(iz, a, b, cx0, cx1, iz == zi1);
        }
    }
}

// Convolutional scheme: the own strain terms of cells a..a+n-1 of the middle
// velocity row, from differences corrected by the recursions of their strips
// (z: D6, D4, D3; x: D1, D7, D5, as ConvolveVelocityDifferences does); the
// memories of a void cell keep their values.
struct ConvStreams {
    LayerStream z[3], x[3];
};

template <bool Z, bool X>
void FormConvolvedCentre(const VelocityRow& above, const VelocityRow& own, const VelocityRow& below,
                         const float* c33, int from, int to, const ConvStreams& s, float k2dx,
                         float (*centre)[kChunk]) {
    const float* __restrict__ const v1r = own.v[0] + 1;
    const float* __restrict__ const v1i = own.v[1] + 1;
    const float* __restrict__ const v2r = own.v[2] + 1;
    const float* __restrict__ const v2i = own.v[3] + 1;
    const float* __restrict__ const v3r = own.v[4] + 1;
    const float* __restrict__ const v3i = own.v[5] + 1;
    const float* __restrict__ const a1r = above.v[0] + 1;
    const float* __restrict__ const a1i = above.v[1] + 1;
    const float* __restrict__ const a2r = above.v[2] + 1;
    const float* __restrict__ const a2i = above.v[3] + 1;
    const float* __restrict__ const b3r = below.v[4] + 1;
    const float* __restrict__ const b3i = below.v[5] + 1;
#pragma omp simd
    for (int i = from; i < to; ++i) {
        const bool keep = c33[i] == 0.0f;
        float d1r = v1r[i + 1] - v1r[i], d1i = v1i[i + 1] - v1i[i];
        float d3r = b3r[i] - v3r[i], d3i = b3i[i] - v3i[i];
        float d4r = v2r[i] - a2r[i], d4i = v2i[i] - a2i[i];
        float d5r = v3r[i] - v3r[i - 1], d5i = v3i[i] - v3i[i - 1];
        float d6r = v1r[i] - a1r[i], d6i = v1i[i] - a1i[i];
        float d7r = v2r[i] - v2r[i - 1], d7i = v2i[i] - v2i[i - 1];
        if (Z) {
            FilterAt(s.z[0], i, keep, d6r, d6i);
            FilterAt(s.z[1], i, keep, d4r, d4i);
            FilterAt(s.z[2], i, keep, d3r, d3i);
        }
        if (X) {
            FilterAt(s.x[0], i, keep, d1r, d1i);
            FilterAt(s.x[1], i, keep, d7r, d7i);
            FilterAt(s.x[2], i, keep, d5r, d5i);
        }
        centre[kE11r][i] = d1r;
        centre[kE11i][i] = d1i;
        centre[kE22r][i] = -(k2dx * v2i[i]);
        centre[kE22i][i] = k2dx * v2r[i];
        centre[kE33r][i] = d3r;
        centre[kE33i][i] = d3i;
        centre[kG23r][i] = d4r + -(k2dx * v3i[i]);
        centre[kG23i][i] = d4i + k2dx * v3r[i];
        centre[kG13r][i] = d5r + d6r;
        centre[kG13i][i] = d5i + d6i;
        centre[kG12r][i] = d7r + -(k2dx * v1i[i]);
        centre[kG12i][i] = d7i + k2dx * v1r[i];
    }
}

// Cells a..b (at most kChunk, in the same strips) of row iz of the general
// elastic stencil with the convolutional scheme, through the loops of the
// interior: the neighbours' strains plain, the cell's own corrected.
template <bool Taper, bool Atten>
void ConvStripPiece(const KernelPlane& k, int iz, int a, int b, SplitPieceRows& rows, ChunkRows& cached,
                    KernelExtremes& out) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    const bool top = iz < w, bottom = gz - iz <= w, left = a < w, right = gx - a <= w;
    // The neighbours' strains are plain, so the rows of a segment that recurs
    // from row to row (a side strip) are copied and formed once, as in the
    // interior.
    const StrainRow& up = cached.Strain(k, iz - 1, a, b, false, true);
    const StrainRow& own = cached.Strain(k, iz, a, b, true, true);
    const StrainRow& down = cached.Strain(k, iz + 1, a, b, true, false);

    const int64_t c0 = static_cast<int64_t>(iz) * gx + a;
    const int n = b - a + 1;
    const int padded = PaddedCount(n);
    CellBlock& block = rows.block;
    StageCells<Taper>(k, c0, n, block);
    if (Atten) StageAttenuation(k, c0, n, block);

    // The streams of the piece's strips: z set for a top or bottom strip
    // piece, x for a side strip piece (not zeroed: a block of zeros is written
    // by a slow string instruction).
    ConvStreams s;
    LayerStream n5z{}, q3z{}, n5x{}, q1x{}; // recursions of the averaged terms
    const bool z = top || bottom, x = left || right;
    if (z) {
        const int64_t j = top ? TopSlot(a, iz, gx) : BottomSlot(a, iz, w, gx, gz);
        if (top) {
            s.z[0] = StreamAt(pml.pmlU1T, pml.pmlAZT, pml.pmlBZT, j);
            s.z[1] = StreamAt(pml.pmlU2T, pml.pmlAZT, pml.pmlBZT, j);
            s.z[2] = StreamAt(pml.pmlU3T, pml.pmlAZhT, pml.pmlBZhT, j);
        } else {
            s.z[0] = StreamAt(pml.pmlU1B, pml.pmlAZhB, pml.pmlBZhB, j);
            s.z[1] = StreamAt(pml.pmlU2B, pml.pmlAZhB, pml.pmlBZhB, j);
            s.z[2] = StreamAt(pml.pmlU3B, pml.pmlAZB, pml.pmlBZB, j);
        }
        if (k.extraMemory) {
            n5z = top ? StreamAt(pml.pmlZ8[0], pml.pmlAZT, pml.pmlBZT, j)
                      : StreamAt(pml.pmlZ8[1], pml.pmlAZhB, pml.pmlBZhB, j);
            q3z = top ? StreamAt(pml.pmlZ8[2], pml.pmlAZhT, pml.pmlBZhT, j)
                      : StreamAt(pml.pmlZ8[3], pml.pmlAZB, pml.pmlBZB, j);
        }
    }
    if (x) {
        const int64_t j = left ? LeftSlot(a, iz, w) : RightSlot(a, iz, w, gx);
        if (left) {
            s.x[0] = StreamAt(pml.pmlU1L, pml.pmlAXhL, pml.pmlBXhL, j);
            s.x[1] = StreamAt(pml.pmlU2L, pml.pmlAXL, pml.pmlBXL, j);
            s.x[2] = StreamAt(pml.pmlU3L, pml.pmlAXL, pml.pmlBXL, j);
        } else {
            s.x[0] = StreamAt(pml.pmlU1R, pml.pmlAXR, pml.pmlBXR, j);
            s.x[1] = StreamAt(pml.pmlU2R, pml.pmlAXhR, pml.pmlBXhR, j);
            s.x[2] = StreamAt(pml.pmlU3R, pml.pmlAXhR, pml.pmlBXhR, j);
        }
        if (k.extraMemory) {
            n5x = left ? StreamAt(pml.pmlX8[2], pml.pmlAXL, pml.pmlBXL, j)
                       : StreamAt(pml.pmlX8[3], pml.pmlAXhR, pml.pmlBXhR, j);
            q1x = left ? StreamAt(pml.pmlX8[0], pml.pmlAXhL, pml.pmlBXhL, j)
                       : StreamAt(pml.pmlX8[1], pml.pmlAXR, pml.pmlBXR, j);
        }
    }
    // The streams of the piece one row down (a top strip's last row has
    // none); not those of rows another thread updates.
    if (iz + 2 <= rows.lastRow) PrefetchNextRows(k, c0, iz, n);
    if (iz + 1 <= rows.lastRow) {
        if (z && (bottom || iz + 1 < w))
            for (const LayerStream* st : {&s.z[0], &s.z[1], &s.z[2], &n5z, &q3z})
                PrefetchStream(*st, gx, n);
        if (x)
            for (const LayerStream* st : {&s.x[0], &s.x[1], &s.x[2], &n5x, &q1x})
                PrefetchStream(*st, w, n);
    }

    // The velocity streams: the whole blocks of cells on the strips'
    // memories, the partial last block on local copies of them.
    const int whole = WholeBlocks(n);
    const bool tail = whole < n;
    ConvStreams sTail;
    for (int q = 0; q < 3; ++q) {
        if (z) sTail.z[q] = tail ? rows.StageTail(s.z[q], whole, n) : s.z[q];
        if (x) sTail.x[q] = tail ? rows.StageTail(s.x[q], whole, n) : s.x[q];
    }
    // The streams of the averaged terms, read one part at a time, on local
    // copies split into parts.
    ConvCentre cc;
    for (int t = 0; t < kTerms; ++t)
        cc.e[t] = rows.centre[t];
    const bool az = z && k.extraMemory, ax = x && k.extraMemory;
    const PartStream none{};
    cc.n5z = az ? rows.averages[0].Take(n5z, n) : none;
    cc.q3z = az ? rows.averages[1].Take(q3z, n) : none;
    cc.n5x = ax ? rows.averages[2].Take(n5x, n) : none;
    cc.q1x = ax ? rows.averages[3].Take(q1x, n) : none;

    const VelocityRow& vAbove = cached.Velocity(k, iz - 1, a, b);
    const VelocityRow& vOwn = cached.Velocity(k, iz, a, b);
    const VelocityRow& vBelow = cached.Velocity(k, iz + 1, a, b);
    auto centre = [&](int from, int to, const ConvStreams& streams) {
        const float* c33 = block.c[kS33];
        if (z && x)
            FormConvolvedCentre<true, true>(vAbove, vOwn, vBelow, c33, from, to, streams, k.k2dx,
                                            rows.centre);
        else if (z)
            FormConvolvedCentre<true, false>(vAbove, vOwn, vBelow, c33, from, to, streams, k.k2dx,
                                             rows.centre);
        else
            FormConvolvedCentre<false, true>(vAbove, vOwn, vBelow, c33, from, to, streams, k.k2dx,
                                             rows.centre);
    };
    centre(0, whole, s);
    if (whole < n) centre(whole, padded, sTail);

    if (az && ax)
        ConvolvedStresses<Atten, true, true>(k, up, own, down, iz, a, block, cc, 0, padded);
    else if (az)
        ConvolvedStresses<Atten, true, false>(k, up, own, down, iz, a, block, cc, 0, padded);
    else if (ax)
        ConvolvedStresses<Atten, false, true>(k, up, own, down, iz, a, block, cc, 0, padded);
    else
        ConvolvedStresses<Atten, false, false>(k, up, own, down, iz, a, block, cc, 0, padded);
    rows.UnstageTails(whole, n);
    if (az) {
        rows.averages[0].Put(n);
        rows.averages[1].Put(n);
    }
    if (ax) {
        rows.averages[2].Put(n);
        rows.averages[3].Put(n);
    }
    float* fields[12];
    for (int q = 0; q < 12; ++q)
        fields[q] = block.t[q];
    Scatter(k.field[0] + kCell * c0, kCell, n, kT11, kCell, fields);
    TrackBlockExtremes(block, padded, out);
}

// Strip cells xa..xb of row iz of the general elastic stencil with the
// convolutional scheme: segments of cells in the same strips through
// ConvStripPiece; the rows and columns at the grid edge, the grids narrower
// or lower than two strips and the segments of one cell cell by cell.
template <bool Taper, bool Atten>
void ConvStripSegments(const KernelPlane& k, int iz, int xa, int xb, SplitPieceRows& rows,
                       SegmentLanes<ChunkRows, 3>& cached, KernelExtremes& out) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (iz < 1 || iz > gz - 2 || (iz < w && gz - 1 - iz < w)) {
        StripRow<false, false, kConvolutional, Taper>(k, iz, xa, xb, out);
        return;
    }
    const int cuts[] = {1, w, gx - w, gx - 1};
    ForEachSegment(xa, xb, cuts, [&](int a, int b) {
        if (a < 1 || a > gx - 2 || (a < w && gx - 1 - a < w) || b == a) {
            StripRow<false, false, kConvolutional, Taper>(k, iz, a, b, out);
            return;
        }
        for (int p = a; p <= b; p += kChunk) {
            const int q = p + kChunk - 1 < b ? p + kChunk - 1 : b;
            ConvStripPiece<Taper, Atten>(k, iz, p, q, rows, cached.At(a, cuts), out);
        }
    });
}

// Calls segments(iz, a, b) for the strip cells of the share. The rows of the
// top and bottom strips go by column chunks, each walking down its rows as the
// interior does, so that the rows a chunk reads are copied and formed once;
// the side strips of the other rows recur row by row at the same columns.
template <class SegmentsFn>
void ForEachStripPiece(const KernelPlane& k, int64_t first, int64_t last, SegmentsFn&& segments) {
    if (last <= first) return;
    const Window& win = k.win;
    const ShareRows rows = RowsOf(win, first, last);
    const int w = k.w, gz = k.gz;
    auto band = [&](int z0, int z1) {
        for (int cx0 = win.x1; cx0 <= win.x2; cx0 += kChunk) {
            const int cx1 = cx0 + kChunk - 1 < win.x2 ? cx0 + kChunk - 1 : win.x2;
            for (int iz = z0; iz <= z1; ++iz) {
                const int rs = rows.RowStart(win, iz), re = rows.RowEnd(win, iz);
                const int a = rs > cx0 ? rs : cx0;
                const int b = re < cx1 ? re : cx1;
                if (a <= b) segments(iz, a, b);
            }
        }
    };
    const int topEnd = rows.zl < w - 1 ? rows.zl : w - 1;
    if (rows.zf <= topEnd) band(rows.zf, topEnd);
    const int m0 = rows.zf > w ? rows.zf : w;
    const int m1 = rows.zl < gz - w - 1 ? rows.zl : gz - w - 1;
    for (int iz = m0; iz <= m1; ++iz)
        SplitRowByStrips(k.gx, gz, w, iz, rows.RowStart(win, iz), rows.RowEnd(win, iz),
                         [&](int a, int b, bool inStrip) {
                             if (inStrip) segments(iz, a, b);
                         });
    int bottomStart = gz - w > rows.zf ? gz - w : rows.zf;
    if (bottomStart <= topEnd) bottomStart = topEnd + 1;
    if (bottomStart <= rows.zl) band(bottomStart, rows.zl);
}

// Strip cells of the share of the general elastic stencil through the
// vectorised loops.
template <bool Taper, bool Atten>
void VectorStripCells(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    // The block and the rows, at most 400 kB, on the caller's stack.
    SplitPieceRows rows;
    if (last > first) rows.lastRow = RowsOf(k.win, first, last).zl;
    if (k.splitLayer) {
        SegmentLanes<SplitSegmentRows, 5> cached;
        ForEachStripPiece(k, first, last, [&](int iz, int a, int b) {
            SplitStripSegments<Taper, Atten>(k, iz, a, b, rows, cached, out);
        });
    } else {
        SegmentLanes<ChunkRows, 3> cached;
        ForEachStripPiece(k, first, last, [&](int iz, int a, int b) {
            ConvStripSegments<Taper, Atten>(k, iz, a, b, rows, cached, out);
        });
    }
}

template <bool Taper>
void GeneralShare(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    // A plane with only one of the two attenuation factors takes the
    // cell-by-cell path everywhere.
    const bool bothFactors = k.lp && k.ls;
    const bool oneByOne = (k.lp || k.ls) && !bothFactors;
    if (!oneByOne && k.w > 0) {
        if (bothFactors)
            VectorStripCells<Taper, true>(k, first, last, out);
        else
            VectorStripCells<Taper, false>(k, first, last, out);
    } else {
        StripCells<false, false, Taper>(k, first, last, oneByOne, out);
    }
    if (oneByOne) return;
    // The rows and arrays of one chunk, about 110 kB, live on the caller's stack.
    ChunkRows rows;
    CellBlock block;
    float* stresses[12];
    for (int q = 0; q < 12; ++q)
        stresses[q] = block.t[q];
    ForEachInteriorPiece(k, first, last, [&](int iz, int xa, int xb, int cx0, int cx1, bool lastRow) {
        const StrainRow& up = rows.Strain(k, iz - 1, cx0, cx1, false, true);
        const StrainRow& own = rows.Strain(k, iz, cx0, cx1, true, true);
        const StrainRow& down = rows.Strain(k, iz + 1, cx0, cx1, true, !lastRow);
        const int64_t c0 = static_cast<int64_t>(iz) * k.gx + xa;
        const int n = xb - xa + 1;
        // The chunk walks down: the next row's material and the wavefield of
        // the row after it (its velocities are copied next) are read soon.
        PrefetchNextRows(k, c0, iz, n);
        StageCells<Taper>(k, c0, n, block);
        if (bothFactors)
            GeneralStresses<true, false>(k, up, own, down, iz, xa, n, block);
        else
            GeneralStresses<false, false>(k, up, own, down, iz, xa, n, block);
        Scatter(k.field[0] + kCell * c0, kCell, n, kT11, kCell, stresses);
        TrackBlockExtremes(block, n, out);
    });
}

// ------------------------------------------------------------ visco-elastic split strips

// Split scheme: the new stresses of cells xa..xb of row iz (2 .. gz-3,
// columns 2 .. gx-3, all in the same strips) feed the stress memories of
// their strips, as FeedStressMemories does cell by cell; a void cell feeds
// nothing.
void FeedPieceMemories(const KernelPlane& k, int iz, int xa, int xb) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    const bool top = iz < w, bottom = gz - iz <= w, left = xa < w, right = gx - xa <= w;
    const SplitFeeds feeds = FeedStreamsAt(k, xa, iz, top, bottom, left, right);
    const LayerStream(&z)[3] = feeds.z;
    const LayerStream(&x)[3] = feeds.x;
    const int64_t c0 = static_cast<int64_t>(iz) * gx + xa;
    const float* __restrict__ const f = k.field[0] + kCell * c0;
    const float* __restrict__ const c33 = k.mat[kS33] + kModelCell * c0;
    const bool zs = top || bottom, xs = left || right;
    for (int i = 0; i <= xb - xa; ++i) {
        const float* const t = f + kCell * i;
        const bool keep = c33[kModelCell * i] == 0.0f;
        if (zs) {
            FeedAt(z[0], i, keep, t[kT33], t[kT33 + 1]);
            FeedAt(z[1], i, keep, t[kT13], t[kT13 + 1]);
            FeedAt(z[2], i, keep, t[kT23], t[kT23 + 1]);
        }
        if (xs) {
            FeedAt(x[0], i, keep, t[kT11], t[kT11 + 1]);
            FeedAt(x[1], i, keep, t[kT13], t[kT13 + 1]);
            FeedAt(x[2], i, keep, t[kT12], t[kT12 + 1]);
        }
    }
}

// Strip cells xa..xb of row iz of the general visco-elastic stencil with the
// split scheme: pieces of cells in the same strips read their points from
// SplitPointRows; the cells within two of the grid edge and the rows or
// segments that feed two opposite strips at once (a grid lower or narrower
// than two strips) go cell by cell.
template <bool Taper>
void ViscoSplitSegments(const KernelPlane& k, int iz, int xa, int xb, SplitPointRows& rows,
                        KernelExtremes& out) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    const bool top = iz < w - 1, bottom = gz - iz < w;
    if (iz < 2 || iz > gz - 3 || (iz < w && gz - iz <= w)) {
        StripRow<false, true, kSplit, Taper>(k, iz, xa, xb, out);
        return;
    }
    // The columns where the strips that correct a cell (w-1, gx-w+1) or that
    // it feeds (w, gx-w) change.
    const int cuts[] = {2, w - 1, w, gx - w, gx - w + 1, gx - 2};
    ForEachSegment(xa, xb, cuts, [&](int a, int b) {
        const bool left = a < w - 1, right = gx - a < w;
        if (a < 2 || a > gx - 3 || (a < w && gx - a <= w)) {
            StripRow<false, true, kSplit, Taper>(k, iz, a, b, out);
            return;
        }
        const int key = top | bottom << 1 | left << 2 | right << 3;
        for (int p = a; p <= b; p += kPointRowCells) {
            const int q = p + kPointRowCells - 1 < b ? p + kPointRowCells - 1 : b;
            rows.Form(k, iz, p, q, key);
            StripRow<false, true, kSplit, Taper, true>(k, iz, p, q, out, &rows);
            FeedPieceMemories(k, iz, p, q);
        }
    });
}

// The share of the general visco-elastic stencil, row by row, so that every
// array a cell reads is read in long runs along its rows.
template <bool Taper>
void ViscoGeneralShare(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    if (!k.splitLayer || k.w <= 0) {
        StripCells<false, true, Taper>(k, first, last, true, out);
        return;
    }
    SplitPointRows rows;
    ForEachRowPiece(k.win, first, last, [&](int iz, int xa, int xb) {
        SplitRowByStrips(k.gx, k.gz, k.w, iz, xa, xb, [&](int a, int b, bool inStrip) {
            if (inStrip)
                ViscoSplitSegments<Taper>(k, iz, a, b, rows, out);
            else
                StripRow<false, true, kNoLayer, Taper>(k, iz, a, b, out);
        });
    });
}

} // namespace general
} // namespace

void StressGeneralKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    if (k.taper >= 1.0f)
        general::GeneralShare<false>(k, first, last, out);
    else
        general::GeneralShare<true>(k, first, last, out);
}

// The relaxation dominates a visco-elastic cell, and the records and memory
// variables of a cell lie together, which a loop across cells could only
// gather element by element: these kernels go cell by cell everywhere.
void StressViscoGeneralKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    if (k.taper >= 1.0f)
        general::ViscoGeneralShare<false>(k, first, last, out);
    else
        general::ViscoGeneralShare<true>(k, first, last, out);
}

void StressViscoOrthoKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    if (k.taper >= 1.0f)
        general::StripCells<true, true, false>(k, first, last, true, out);
    else
        general::StripCells<true, true, true>(k, first, last, true, out);
}

} // namespace FDKERNEL_ISA
} // namespace fdkernel
