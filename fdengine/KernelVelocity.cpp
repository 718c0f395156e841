// Velocity half step of the staggered-grid scheme for one thread's share of the
// active window, with the layer terms, the free surface and the blow-up test.
//
// Staggered cell (ix, iz), x to the right, z downward, y collocated:
//
//        t13 ---- v3, t23 ---- t13        row iz - 1/2
//         |                     |
//      v1, t12   t11 t22 t33   v1(ix+1)   row iz
//                  v2
//         |                     |
//        t13(iz+1) -- v3(iz+1) --        row iz + 1/2
//
// v1 pairs with t11 of c-1 and c and t13 of c and c+nx; v2 with t12 of c and
// c+1 and t23 of c and c+nx; v3 with t13 of c and c+1 and t33 of c-nx and c.
// The crossline derivative is i*k2: CompIk2 times the collocated stress.
#include "fdengine/KernelCell.h"

namespace fdkernel {
inline namespace FDKERNEL_ISA {
namespace {
namespace velocity {

using namespace fieldoff;

// Layer scheme of a strip cell: recursive convolution, or the split scheme that
// differences the stress memories of the general stencil.
enum LayerMode { kConvolutional = 1, kSplit = 2 };

// Layer corrections of the six stress differences of cell (ix, iz).
template <int Mode>
inline void CorrectDifferences(const KernelPlane& k, int ix, int iz, cplx& d11x, cplx& d12x, cplx& d13x,
                               cplx& d33z, cplx& d23z, cplx& d13z) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (Mode == kConvolutional) {
        if (iz < w) {
            const int64_t j = TopSlot(ix, iz, gx);
            LayerFilter(Floats(pml.pmlT33T), j, pml.pmlAZT, pml.pmlBZT, d33z);
            LayerFilter(Floats(pml.pmlT13T), j, pml.pmlAZhT, pml.pmlBZhT, d13z);
            LayerFilter(Floats(pml.pmlT23T), j, pml.pmlAZhT, pml.pmlBZhT, d23z);
        }
        if (gz - iz <= w) {
            const int64_t j = BottomSlot(ix, iz, w, gx, gz);
            LayerFilter(Floats(pml.pmlT33B), j, pml.pmlAZhB, pml.pmlBZhB, d33z);
            LayerFilter(Floats(pml.pmlT13B), j, pml.pmlAZB, pml.pmlBZB, d13z);
            LayerFilter(Floats(pml.pmlT23B), j, pml.pmlAZB, pml.pmlBZB, d23z);
        }
        if (ix < w) {
            const int64_t j = LeftSlot(ix, iz, w);
            LayerFilter(Floats(pml.pmlT11L), j, pml.pmlAXL, pml.pmlBXL, d11x);
            LayerFilter(Floats(pml.pmlT13L), j, pml.pmlAXhL, pml.pmlBXhL, d13x);
            LayerFilter(Floats(pml.pmlT12L), j, pml.pmlAXhL, pml.pmlBXhL, d12x);
        }
        if (gx - ix <= w) {
            const int64_t j = RightSlot(ix, iz, w, gx);
            LayerFilter(Floats(pml.pmlT11R), j, pml.pmlAXhR, pml.pmlBXhR, d11x);
            LayerFilter(Floats(pml.pmlT13R), j, pml.pmlAXR, pml.pmlBXR, d13x);
            LayerFilter(Floats(pml.pmlT12R), j, pml.pmlAXR, pml.pmlBXR, d12x);
        }
    } else {
        if (!(ix > 1 && ix < gx - 2 && iz > 1 && iz < gz - 2)) return;
        // Each difference gets the difference of its stress memory across the same
        // pair of cells.
        auto mem = [](std::complex<float>* p, int64_t i) { return Load(Floats(p) + 2 * i); };
        if (iz < w - 1) {
            const int64_t i = TopSlot(ix, iz, gx);
            d33z = d33z + (mem(pml.pmlT33T, i) - mem(pml.pmlT33T, i - gx));
            d23z = d23z + (mem(pml.pmlT23T, i + gx) - mem(pml.pmlT23T, i));
            d13z = d13z + (mem(pml.pmlT13T, i + gx) - mem(pml.pmlT13T, i));
        }
        if (gz - iz < w) {
            const int64_t i = BottomSlot(ix, iz, w, gx, gz);
            d33z = d33z + (mem(pml.pmlT33B, i) - mem(pml.pmlT33B, i - gx));
            d23z = d23z + (mem(pml.pmlT23B, i + gx) - mem(pml.pmlT23B, i));
            d13z = d13z + (mem(pml.pmlT13B, i + gx) - mem(pml.pmlT13B, i));
        }
        if (ix < w - 1) {
            const int64_t i = LeftSlot(ix, iz, w);
            d11x = d11x + (mem(pml.pmlT11L, i) - mem(pml.pmlT11L, i - 1));
            d12x = d12x + (mem(pml.pmlT12L, i + 1) - mem(pml.pmlT12L, i));
            d13x = d13x + (mem(pml.pmlT13L, i + 1) - mem(pml.pmlT13L, i));
        }
        if (gx - ix < w) {
            const int64_t i = RightSlot(ix, iz, w, gx);
            d11x = d11x + (mem(pml.pmlT11R, i) - mem(pml.pmlT11R, i - 1));
            d12x = d12x + (mem(pml.pmlT12R, i + 1) - mem(pml.pmlT12R, i));
            d13x = d13x + (mem(pml.pmlT13R, i + 1) - mem(pml.pmlT13R, i));
        }
    }
}

// Velocity memories of the split scheme, fed with the new velocities of the cell.
inline void FeedVelocityMemories(const KernelPlane& k, int ix, int iz, cplx u1, cplx u2, cplx u3) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (!(ix > 0 && ix < gx - 1 && iz > 0 && iz < gz - 1)) return;
    if (iz < w) {
        const int64_t j = TopSlot(ix, iz, gx);
        LayerFeed(Floats(pml.pmlU3T), j, pml.pmlAZhT, pml.pmlBZhT, u3);
        LayerFeed(Floats(pml.pmlU2T), j, pml.pmlAZT, pml.pmlBZT, u2);
        LayerFeed(Floats(pml.pmlU1T), j, pml.pmlAZT, pml.pmlBZT, u1);
    }
    if (gz - 1 - iz < w) {
        const int64_t j = BottomSlot(ix, iz, w, gx, gz);
        LayerFeed(Floats(pml.pmlU3B), j, pml.pmlAZB, pml.pmlBZB, u3);
        LayerFeed(Floats(pml.pmlU2B), j, pml.pmlAZhB, pml.pmlBZhB, u2);
        LayerFeed(Floats(pml.pmlU1B), j, pml.pmlAZhB, pml.pmlBZhB, u1);
    }
    if (ix < w) {
        const int64_t j = LeftSlot(ix, iz, w);
        LayerFeed(Floats(pml.pmlU1L), j, pml.pmlAXhL, pml.pmlBXhL, u1);
        LayerFeed(Floats(pml.pmlU2L), j, pml.pmlAXL, pml.pmlBXL, u2);
        LayerFeed(Floats(pml.pmlU3L), j, pml.pmlAXL, pml.pmlBXL, u3);
    }
    if (gx - 1 - ix < w) {
        const int64_t j = RightSlot(ix, iz, w, gx);
        LayerFeed(Floats(pml.pmlU1R), j, pml.pmlAXR, pml.pmlBXR, u1);
        LayerFeed(Floats(pml.pmlU2R), j, pml.pmlAXhR, pml.pmlBXhR, u2);
        LayerFeed(Floats(pml.pmlU3R), j, pml.pmlAXhR, pml.pmlBXhR, u3);
    }
}

// v3 beyond +-1e17 in either part, or NaN (negated comparisons catch NaN).
// Both comparisons are always made, so a vectorised loop needs no branch.
inline bool BlowsUp(float re, float im) {
    return !(Abs(re) <= 1e17f) | !(Abs(im) <= 1e17f);
}

// Cells xa..xb of row iz inside a layer strip, one at a time.
template <int Mode> void StripRow(const KernelPlane& k, int iz, int xa, int xb, KernelExtremes& out) {
    float* const field = k.field[0];
    const float* const ro = k.mat[0];
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx;
    const float k2dx = k.k2dx;
    for (int ix = xa; ix <= xb; ++ix) {
        const int64_t c = static_cast<int64_t>(iz) * k.gx + ix;
        const int64_t m = kModelCell * c;
        if (ro[m + 3] == 0.0f) continue; // void cell (C33 = 0)
        float* const f = field + kCell * c;
        const float r = Abs(ro[m]);
        const float kr = r * k2dx; // r * CompIk2 = (0, kr)

        cplx d11x = Load(f + kT11) - Load(f - kCell + kT11);
        cplx d12x = Load(f + kCell + kT12) - Load(f + kT12);
        cplx d13x = Load(f + kCell + kT13) - Load(f + kT13);
        cplx d33z = Load(f + kT33) - Load(f - rowF + kT33);
        cplx d23z = Load(f + rowF + kT23) - Load(f + kT23);
        cplx d13z = Load(f + rowF + kT13) - Load(f + kT13);
        CorrectDifferences<Mode>(k, ix, iz, d11x, d12x, d13x, d33z, d23z, d13z);

        const cplx u1 = Load(f + kV1) + (r * (d11x + d13z) + TimesI(kr, Load(f + kT12)));
        const cplx u2 = Load(f + kV2) + (r * (d12x + d23z) + TimesI(kr, Load(f + kT22)));
        cplx u3;
        if (ro[m - rowM] == 0.0f)
            u3 = Load(f + kV3) + (r * 2.0f) * Load(f + kT33);
        else
            u3 = Load(f + kV3) + (r * (d13x + d33z) + TimesI(kr, Load(f + kT23)));
        Store(f + kV1, u1);
        Store(f + kV2, u2);
        Store(f + kV3, u3);
        out.unstable = out.unstable || BlowsUp(u3.r, u3.i);

        if (Mode == kSplit) FeedVelocityMemories(k, ix, iz, u1, u2, u3);

        out.lo = LowerOf(LowerOf(LowerOf(out.lo, u1.r), u2.r), u3.r);
        out.hi = HigherOf(HigherOf(HigherOf(out.hi, u1.r), u2.r), u3.r);
    }
}

// Layer streams of a strip row piece. Convolutional scheme: the recursions of
// the z differences (t33, t13, t23) and of the x differences (t11, t13, t12).
// Split scheme: the stress memories whose differences correct the same
// differences (z neighbours zRow values away), and the velocity memories fed
// with the new v1, v2, v3.
struct VelocityStrips {
    LayerStream z[3], x[3];
    LayerStream feedZ[3], feedX[3];
    int64_t zRow;
};

// Cells xa..xb of row iz, written for the vectoriser: one loop without
// branches over independent cells, each field component a stream of its own.
// Mode kNone: cells outside the layer strips. Otherwise cells of one segment
// of a strip row, all in the same strips: CZ/CX correct the z/x differences,
// FZ/FX feed the velocity memories (split scheme).
enum { kNone = 0 };
template <int Mode, bool CZ, bool CX, bool FZ, bool FX>
void Row(const KernelPlane& k, int iz, int xa, int xb, const VelocityStrips* strips, KernelExtremes& out) {
    const int64_t c0 = static_cast<int64_t>(iz) * k.gx + xa;
    const int64_t f0 = kCell * c0, m0 = kModelCell * c0;
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx;
    const int n = xb - xa + 1;
    float* __restrict__ const v1r = k.field[kV1] + f0;
    float* __restrict__ const v1i = k.field[kV1 + 1] + f0;
    float* __restrict__ const v2r = k.field[kV2] + f0;
    float* __restrict__ const v2i = k.field[kV2 + 1] + f0;
    float* __restrict__ const v3r = k.field[kV3] + f0;
    float* __restrict__ const v3i = k.field[kV3 + 1] + f0;
    const float* __restrict__ const t11r = k.field[kT11] + f0;
    const float* __restrict__ const t11i = k.field[kT11 + 1] + f0;
    const float* __restrict__ const t22r = k.field[kT22] + f0;
    const float* __restrict__ const t22i = k.field[kT22 + 1] + f0;
    const float* __restrict__ const t33r = k.field[kT33] + f0;
    const float* __restrict__ const t33i = k.field[kT33 + 1] + f0;
    const float* __restrict__ const t23r = k.field[kT23] + f0;
    const float* __restrict__ const t23i = k.field[kT23 + 1] + f0;
    const float* __restrict__ const t13r = k.field[kT13] + f0;
    const float* __restrict__ const t13i = k.field[kT13 + 1] + f0;
    const float* __restrict__ const t12r = k.field[kT12] + f0;
    const float* __restrict__ const t12i = k.field[kT12 + 1] + f0;
    const float* __restrict__ const ro = k.mat[0] + m0;
    const float* __restrict__ const c33 = k.mat[3] + m0;
    const float k2dx = k.k2dx;
    const VelocityStrips s = strips ? *strips : VelocityStrips{};
    const int64_t zr = 2 * s.zRow; // floats between rows of a z strip's memory
    float lo = out.lo, hi = out.hi;
    int bad = 0;
#pragma omp simd reduction(min : lo) reduction(max : hi) reduction(| : bad)
    for (int i = 0; i < n; ++i) {
        const int64_t f = static_cast<int64_t>(kCell) * i;
        const int64_t m = static_cast<int64_t>(kModelCell) * i;
        const float r = Abs(ro[m]);
        const float kr = r * k2dx;
        // A void cell (C33 = 0) keeps its velocities and its layer memories.
        const bool medium = c33[m] != 0.0f;

        // Stress differences: x across c-1|c or c|c+1, z across c-nx|c or c|c+nx.
        float d11xr = t11r[f] - t11r[f - kCell], d11xi = t11i[f] - t11i[f - kCell];
        float d12xr = t12r[f + kCell] - t12r[f], d12xi = t12i[f + kCell] - t12i[f];
        float d13xr = t13r[f + kCell] - t13r[f], d13xi = t13i[f + kCell] - t13i[f];
        float d33zr = t33r[f] - t33r[f - rowF], d33zi = t33i[f] - t33i[f - rowF];
        float d23zr = t23r[f + rowF] - t23r[f], d23zi = t23i[f + rowF] - t23i[f];
        float d13zr = t13r[f + rowF] - t13r[f], d13zi = t13i[f + rowF] - t13i[f];

        if (Mode == kConvolutional && CZ) {
            FilterAt(s.z[0], i, !medium, d33zr, d33zi);
            FilterAt(s.z[1], i, !medium, d13zr, d13zi);
            FilterAt(s.z[2], i, !medium, d23zr, d23zi);
        }
        if (Mode == kConvolutional && CX) {
            FilterAt(s.x[0], i, !medium, d11xr, d11xi);
            FilterAt(s.x[1], i, !medium, d13xr, d13xi);
            FilterAt(s.x[2], i, !medium, d12xr, d12xi);
        }
        // Split scheme: each difference gets the difference of its stress
        // memory across the same pair of cells.
        if (Mode == kSplit && CZ) {
            const float* const m33 = s.z[0].m + 2 * i;
            const float* const m13 = s.z[1].m + 2 * i;
            const float* const m23 = s.z[2].m + 2 * i;
            d33zr = d33zr + (m33[0] - m33[-zr]);
            d33zi = d33zi + (m33[1] - m33[1 - zr]);
            d23zr = d23zr + (m23[zr] - m23[0]);
            d23zi = d23zi + (m23[zr + 1] - m23[1]);
            d13zr = d13zr + (m13[zr] - m13[0]);
            d13zi = d13zi + (m13[zr + 1] - m13[1]);
        }
        if (Mode == kSplit && CX) {
            const float* const m11 = s.x[0].m + 2 * i;
            const float* const m13 = s.x[1].m + 2 * i;
            const float* const m12 = s.x[2].m + 2 * i;
            d11xr = d11xr + (m11[0] - m11[-2]);
            d11xi = d11xi + (m11[1] - m11[-1]);
            d12xr = d12xr + (m12[2] - m12[0]);
            d12xi = d12xi + (m12[3] - m12[1]);
            d13xr = d13xr + (m13[2] - m13[0]);
            d13xi = d13xi + (m13[3] - m13[1]);
        }

        // dv1/dt = b (dt11/dx + dt13/dz + ik2 t12), and likewise for v2.
        const float o1r = v1r[f], o1i = v1i[f], o2r = v2r[f], o2i = v2i[f], o3r = v3r[f], o3i = v3i[f];
        const float u1r = o1r + (r * (d11xr + d13zr) + -(kr * t12i[f]));
        const float u1i = o1i + (r * (d11xi + d13zi) + kr * t12r[f]);
        const float u2r = o2r + (r * (d12xr + d23zr) + -(kr * t22i[f]));
        const float u2i = o2i + (r * (d12xi + d23zi) + kr * t22r[f]);
        // A void cell above: free surface (or topography), t33 mirrored across it.
        const float twoR = r * 2.0f;
        const bool voidAbove = ro[m - rowM] == 0.0f;
        const float u3r =
            Pick(voidAbove, o3r + twoR * t33r[f], o3r + (r * (d13xr + d33zr) + -(kr * t23i[f])));
        const float u3i = Pick(voidAbove, o3i + twoR * t33i[f], o3i + (r * (d13xi + d33zi) + kr * t23r[f]));

        v1r[f] = Pick(medium, u1r, o1r);
        v1i[f] = Pick(medium, u1i, o1i);
        v2r[f] = Pick(medium, u2r, o2r);
        v2i[f] = Pick(medium, u2i, o2i);
        v3r[f] = Pick(medium, u3r, o3r);
        v3i[f] = Pick(medium, u3i, o3i);

        // Split scheme: the velocity memories take the new velocities.
        if (FZ) {
            FeedAt(s.feedZ[2], i, !medium, u3r, u3i);
            FeedAt(s.feedZ[1], i, !medium, u2r, u2i);
            FeedAt(s.feedZ[0], i, !medium, u1r, u1i);
        }
        if (FX) {
            FeedAt(s.feedX[0], i, !medium, u1r, u1i);
            FeedAt(s.feedX[1], i, !medium, u2r, u2i);
            FeedAt(s.feedX[2], i, !medium, u3r, u3i);
        }

        bad |= static_cast<int>(medium & BlowsUp(u3r, u3i));
        lo = Lower(lo, Pick(medium, Lower(Lower(Lower(0.0f, u1r), u2r), u3r), 0.0f));
        hi = Higher(hi, Pick(medium, Higher(Higher(Higher(0.0f, u1r), u2r), u3r), 0.0f));
    }
    out.lo = lo;
    out.hi = hi;
    out.unstable = out.unstable || bad != 0;
}

void InteriorRow(const KernelPlane& k, int iz, int xa, int xb, KernelExtremes& out) {
    Row<kNone, false, false, false, false>(k, iz, xa, xb, nullptr, out);
}

using RowFn = void (*)(const KernelPlane&, int, int, int, const VelocityStrips*, KernelExtremes&);

// The strip rows of a scheme by the strips that apply: bit 0 CZ, 1 CX, 2 FZ, 3 FX.
template <int Mode, int... Masks> struct StripRows {
    static constexpr RowFn row[] = {
        &Row<Mode, (Masks & 1) != 0, (Masks & 2) != 0, (Masks & 4) != 0, (Masks & 8) != 0>...};
};
using ConvolutionalRows = StripRows<kConvolutional, 0, 1, 2, 3>;
using SplitRows = StripRows<kSplit, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>;

// Cells xa..xb of row iz inside the layer strips, a segment of cells in the
// same strips at a time through the vectorised rows. A grid narrower or lower
// than two strips, where a cell can lie in both opposite strips, goes cell by
// cell.
template <int Mode> void StripSegments(const KernelPlane& k, int iz, int xa, int xb, KernelExtremes& out) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    const bool top = iz < w, bottom = gz - 1 - iz < w;
    if ((top && bottom) || iz < 1 || iz > gz - 2) {
        StripRow<Mode>(k, iz, xa, xb, out);
        return;
    }
    const auto segment = [&](int a, int b) {
        const bool left = a < w, right = gx - 1 - a < w;
        if ((left && right) || a < 1 || a > gx - 2) {
            StripRow<Mode>(k, iz, a, b, out);
            return;
        }
        VelocityStrips s{};
        s.zRow = gx;
        const int64_t zs = top ? TopSlot(a, iz, gx) : BottomSlot(a, iz, w, gx, gz);
        const int64_t xs = left ? LeftSlot(a, iz, w) : RightSlot(a, iz, w, gx);
        int mask = 0;
        if (Mode == kConvolutional) {
            if (top) {
                s.z[0] = StreamAt(pml.pmlT33T, pml.pmlAZT, pml.pmlBZT, zs);
                s.z[1] = StreamAt(pml.pmlT13T, pml.pmlAZhT, pml.pmlBZhT, zs);
                s.z[2] = StreamAt(pml.pmlT23T, pml.pmlAZhT, pml.pmlBZhT, zs);
            } else if (bottom) {
                s.z[0] = StreamAt(pml.pmlT33B, pml.pmlAZhB, pml.pmlBZhB, zs);
                s.z[1] = StreamAt(pml.pmlT13B, pml.pmlAZB, pml.pmlBZB, zs);
                s.z[2] = StreamAt(pml.pmlT23B, pml.pmlAZB, pml.pmlBZB, zs);
            }
            if (left) {
                s.x[0] = StreamAt(pml.pmlT11L, pml.pmlAXL, pml.pmlBXL, xs);
                s.x[1] = StreamAt(pml.pmlT13L, pml.pmlAXhL, pml.pmlBXhL, xs);
                s.x[2] = StreamAt(pml.pmlT12L, pml.pmlAXhL, pml.pmlBXhL, xs);
            } else if (right) {
                s.x[0] = StreamAt(pml.pmlT11R, pml.pmlAXhR, pml.pmlBXhR, xs);
                s.x[1] = StreamAt(pml.pmlT13R, pml.pmlAXR, pml.pmlBXR, xs);
                s.x[2] = StreamAt(pml.pmlT12R, pml.pmlAXR, pml.pmlBXR, xs);
            }
            mask = (top || bottom ? 1 : 0) | (left || right ? 2 : 0);
            ConvolutionalRows::row[mask](k, iz, a, b, &s, out);
            return;
        }
        // Split scheme: corrections two or more cells from the grid edge and at
        // depth 0 .. w-2 of a strip, feeds everywhere in the strips.
        const bool inner = a > 1 && a < gx - 2 && iz > 1 && iz < gz - 2;
        const bool correctZ = inner && (iz < w - 1 || gz - iz < w);
        const bool correctX = inner && (a < w - 1 || gx - a < w);
        if (correctZ) {
            s.z[0] = StreamAt(top ? pml.pmlT33T : pml.pmlT33B, nullptr, nullptr, zs);
            s.z[1] = StreamAt(top ? pml.pmlT13T : pml.pmlT13B, nullptr, nullptr, zs);
            s.z[2] = StreamAt(top ? pml.pmlT23T : pml.pmlT23B, nullptr, nullptr, zs);
        }
        if (correctX) {
            s.x[0] = StreamAt(left ? pml.pmlT11L : pml.pmlT11R, nullptr, nullptr, xs);
            s.x[1] = StreamAt(left ? pml.pmlT13L : pml.pmlT13R, nullptr, nullptr, xs);
            s.x[2] = StreamAt(left ? pml.pmlT12L : pml.pmlT12R, nullptr, nullptr, xs);
        }
        if (top) {
            s.feedZ[0] = StreamAt(pml.pmlU1T, pml.pmlAZT, pml.pmlBZT, zs);
            s.feedZ[1] = StreamAt(pml.pmlU2T, pml.pmlAZT, pml.pmlBZT, zs);
            s.feedZ[2] = StreamAt(pml.pmlU3T, pml.pmlAZhT, pml.pmlBZhT, zs);
        } else if (bottom) {
            s.feedZ[0] = StreamAt(pml.pmlU1B, pml.pmlAZhB, pml.pmlBZhB, zs);
            s.feedZ[1] = StreamAt(pml.pmlU2B, pml.pmlAZhB, pml.pmlBZhB, zs);
            s.feedZ[2] = StreamAt(pml.pmlU3B, pml.pmlAZB, pml.pmlBZB, zs);
        }
        if (left) {
            s.feedX[0] = StreamAt(pml.pmlU1L, pml.pmlAXhL, pml.pmlBXhL, xs);
            s.feedX[1] = StreamAt(pml.pmlU2L, pml.pmlAXL, pml.pmlBXL, xs);
            s.feedX[2] = StreamAt(pml.pmlU3L, pml.pmlAXL, pml.pmlBXL, xs);
        } else if (right) {
            s.feedX[0] = StreamAt(pml.pmlU1R, pml.pmlAXR, pml.pmlBXR, xs);
            s.feedX[1] = StreamAt(pml.pmlU2R, pml.pmlAXhR, pml.pmlBXhR, xs);
            s.feedX[2] = StreamAt(pml.pmlU3R, pml.pmlAXhR, pml.pmlBXhR, xs);
        }
        mask = (correctZ ? 1 : 0) | (correctX ? 2 : 0) | (top || bottom ? 4 : 0) | (left || right ? 8 : 0);
        SplitRows::row[mask](k, iz, a, b, &s, out);
    };
    // The column conditions of a scheme change only at its cuts. The
    // convolutional scheme has fewer, so a side strip's row is one segment
    // rather than two single cells around a shorter one.
    if (Mode == kSplit) {
        const int cuts[] = {1, 2, w - 1, w, gx - w, gx - w + 1, gx - 2, gx - 1};
        ForEachSegment(xa, xb, cuts, segment);
    } else {
        const int cuts[] = {1, w, gx - w, gx - 1};
        ForEachSegment(xa, xb, cuts, segment);
    }
}

} // namespace velocity
} // namespace

void VelocityKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    ForEachRowPiece(k.win, first, last, [&](int iz, int xa, int xb) {
        SplitRowByStrips(k.gx, k.gz, k.w, iz, xa, xb, [&](int a, int b, bool inStrip) {
            if (!inStrip)
                velocity::InteriorRow(k, iz, a, b, out);
            else if (k.splitLayer)
                velocity::StripSegments<velocity::kSplit>(k, iz, a, b, out);
            else
                velocity::StripSegments<velocity::kConvolutional>(k, iz, a, b, out);
        });
    });
}

} // namespace FDKERNEL_ISA
} // namespace fdkernel
