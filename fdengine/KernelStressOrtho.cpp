// Elastic stress half step of an orthorhombic plane (nine moduli per cell) for
// one thread's share of the active window.
//
// Staggered cell (ix, iz), x to the right, z downward, y collocated:
//
//     t13(ix-1/2, iz-1/2) ---- v3, t23 (ix, iz-1/2)
//          |
//     v1, t12 (ix-1/2, iz)     t11 t22 t33, v2 (ix, iz)
//
// Strains at the cell (plain differences; dt and the cell size are in the
// scaled moduli): E11 = D1, E22 = ik2 v2, E33 = D3 at the normal point,
// G23 = D4 + ik2 v3, G13 = D5 + D6, G12 = D7 + ik2 v1 at their own points.
#include "fdengine/KernelCell.h"

namespace fdkernel {
inline namespace FDKERNEL_ISA {
namespace {
namespace ortho {

using namespace fieldoff;

// Slots of the nine moduli in a cell of the material block (1 + pos6x6).
constexpr int kS11 = 1, kS22 = 2, kS33 = 3, kS44 = 4, kS55 = 5, kS66 = 6, kS12 = 7, kS13 = 8, kS23 = 12;

// The nine moduli a cell's Hooke's law takes. Faded: the source taper moves
// them towards a fluid of bulk modulus c33 (dempf < 1).
struct Moduli {
    float c11, c22, c33, c12, c13, c23, c44, c55, c66;
};

template <bool Taper> inline Moduli Faded(float taper, Moduli c) {
    if (Taper) {
        c.c11 = FadeToFluid(taper, c.c11, c.c33);
        c.c22 = FadeToFluid(taper, c.c22, c.c33);
        c.c12 = FadeToFluid(taper, c.c12, c.c33);
        c.c13 = FadeToFluid(taper, c.c13, c.c33);
        c.c23 = FadeToFluid(taper, c.c23, c.c33);
        c.c44 = taper * c.c44;
        c.c55 = taper * c.c55;
        c.c66 = taper * c.c66;
    }
    return c;
}

// Cells xa..xb of row iz inside a layer strip, one at a time. Taper: dempf < 1,
// so the moduli fade towards a fluid.
template <bool Taper> void StripRow(const KernelPlane& k, int iz, int xa, int xb, KernelExtremes& out) {
    float* const field = k.field[0];
    const float* const mat = k.mat[0];
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx;
    const float k2dx = k.k2dx;
    const float taper = k.taper;

    for (int ix = xa; ix <= xb; ++ix) {
        const int64_t c = static_cast<int64_t>(iz) * k.gx + ix;
        const float* const mc = mat + kModelCell * c;
        if (mc[kS33] == 0.0f) continue; // void cell
        float* const f = field + kCell * c;

        const cplx u1 = Load(f + kV1), u2 = Load(f + kV2), u3 = Load(f + kV3);
        cplx d1 = Load(f + kCell + kV1) - u1;
        cplx d3 = Load(f + rowF + kV3) - u3;
        cplx d4 = u2 - Load(f - rowF + kV2);
        cplx d5 = u3 - Load(f - kCell + kV3);
        cplx d6 = u1 - Load(f - rowF + kV1);
        cplx d7 = u2 - Load(f - kCell + kV2);
        ConvolveVelocityDifferences(ix, iz, k.w, k.gx, k.gz, d1, d3, d4, d5, d6, d7);

        const cplx e11 = d1, e22 = TimesI(k2dx, u2), e33 = d3;
        const cplx g23 = d4 + TimesI(k2dx, u3);
        const cplx g13 = d5 + d6;
        const cplx g12 = d7 + TimesI(k2dx, u1);

        const auto [c11, c22, c33, c12, c13, c23, c44, c55, c66] =
            Faded<Taper>(taper, Moduli{mc[kS11], mc[kS22], mc[kS33], mc[kS12], mc[kS13], mc[kS23], mc[kS44],
                                       mc[kS55], mc[kS66]});

        // Hooke's law of an orthorhombic medium, each stress at its own point.
        CellStresses s = LoadStresses(f);
        s.s11 = s.s11 + ((c11 * e11 + c12 * e22) + c13 * e33);
        s.s22 = s.s22 + ((c12 * e11 + c22 * e22) + c23 * e33);
        s.s33 = s.s33 + ((c13 * e11 + c23 * e22) + c33 * e33);
        s.s12 = s.s12 + c66 * g12;
        // A void cell above makes this a free-surface cell: t23 = t13 = 0 there.
        const bool surface = mat[kModelCell * c - rowM] == 0.0f;
        if (surface) {
            s.s23 = cplx{0.0f, 0.0f};
            s.s13 = cplx{0.0f, 0.0f};
        } else {
            s.s23 = s.s23 + c44 * g23;
            s.s13 = s.s13 + c55 * g13;
        }
        Attenuate(k.lp, k.ls, c, s);
        StoreStresses(f, s);
        if (!surface) TrackExtremes(s, out.lo, out.hi);
    }
}

// Layer recursions of the velocity differences of a strip row piece: the z
// differences D6 (v1), D4 (v2), D3 (v3) and the x differences D1 (v1), D7
// (v2), D5 (v3), each with its strip's memory and coefficients.
struct StressStrips {
    LayerStream z[3], x[3];
};

// Cells xa..xb of row iz, written for the vectoriser (one branch-free loop,
// each field component a stream of its own): outside the layer strips, or a
// segment of cells in the same strips, whose z (CZ) or x (CX) differences
// the recursions of `strips` correct. Atten: both attenuation factors are
// present (a plane has both or neither).
template <bool Taper, bool Atten, bool CZ, bool CX>
void Row(const KernelPlane& k, int iz, int xa, int xb, const StressStrips* strips, KernelExtremes& out) {
    const int64_t c0 = static_cast<int64_t>(iz) * k.gx + xa;
    const int64_t f0 = kCell * c0, m0 = kModelCell * c0;
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx;
    const int n = xb - xa + 1;
    const float* __restrict__ const v1r = k.field[kV1] + f0;
    const float* __restrict__ const v1i = k.field[kV1 + 1] + f0;
    const float* __restrict__ const v2r = k.field[kV2] + f0;
    const float* __restrict__ const v2i = k.field[kV2 + 1] + f0;
    const float* __restrict__ const v3r = k.field[kV3] + f0;
    const float* __restrict__ const v3i = k.field[kV3 + 1] + f0;
    float* __restrict__ const t11r = k.field[kT11] + f0;
    float* __restrict__ const t11i = k.field[kT11 + 1] + f0;
    float* __restrict__ const t22r = k.field[kT22] + f0;
    float* __restrict__ const t22i = k.field[kT22 + 1] + f0;
    float* __restrict__ const t33r = k.field[kT33] + f0;
    float* __restrict__ const t33i = k.field[kT33 + 1] + f0;
    float* __restrict__ const t23r = k.field[kT23] + f0;
    float* __restrict__ const t23i = k.field[kT23 + 1] + f0;
    float* __restrict__ const t13r = k.field[kT13] + f0;
    float* __restrict__ const t13i = k.field[kT13 + 1] + f0;
    float* __restrict__ const t12r = k.field[kT12] + f0;
    float* __restrict__ const t12i = k.field[kT12 + 1] + f0;
    const float* __restrict__ const ro = k.mat[0] + m0;
    const float* __restrict__ const m11 = k.mat[kS11] + m0;
    const float* __restrict__ const m22 = k.mat[kS22] + m0;
    const float* __restrict__ const m33 = k.mat[kS33] + m0;
    const float* __restrict__ const m44 = k.mat[kS44] + m0;
    const float* __restrict__ const m55 = k.mat[kS55] + m0;
    const float* __restrict__ const m66 = k.mat[kS66] + m0;
    const float* __restrict__ const m12 = k.mat[kS12] + m0;
    const float* __restrict__ const m13 = k.mat[kS13] + m0;
    const float* __restrict__ const m23 = k.mat[kS23] + m0;
    const float* __restrict__ const lp = Atten ? k.lp + c0 : nullptr;
    const float* __restrict__ const ls = Atten ? k.ls + c0 : nullptr;
    const float k2dx = k.k2dx;
    const float taper = k.taper;
    const StressStrips s = strips ? *strips : StressStrips{};
    float lo = out.lo, hi = out.hi;
#pragma omp simd reduction(min : lo) reduction(max : hi)
    for (int i = 0; i < n; ++i) {
        const int64_t f = static_cast<int64_t>(kCell) * i;
        const int64_t m = static_cast<int64_t>(kModelCell) * i;

        const float c33m = m33[m];
        // A void cell (C33 = 0) keeps its stresses and its layer memories.
        const bool medium = c33m != 0.0f;

        // Velocity differences, corrected in the strips, and the strains (see
        // the diagram above).
        const float u1r = v1r[f], u1i = v1i[f], u2r = v2r[f], u2i = v2i[f], u3r = v3r[f], u3i = v3i[f];
        float d1r = v1r[f + kCell] - u1r, d1i = v1i[f + kCell] - u1i;
        float d3r = v3r[f + rowF] - u3r, d3i = v3i[f + rowF] - u3i;
        float d4r = u2r - v2r[f - rowF], d4i = u2i - v2i[f - rowF];
        float d5r = u3r - v3r[f - kCell], d5i = u3i - v3i[f - kCell];
        float d6r = u1r - v1r[f - rowF], d6i = u1i - v1i[f - rowF];
        float d7r = u2r - v2r[f - kCell], d7i = u2i - v2i[f - kCell];
        if (CZ) {
            FilterAt(s.z[0], i, !medium, d6r, d6i);
            FilterAt(s.z[1], i, !medium, d4r, d4i);
            FilterAt(s.z[2], i, !medium, d3r, d3i);
        }
        if (CX) {
            FilterAt(s.x[0], i, !medium, d1r, d1i);
            FilterAt(s.x[1], i, !medium, d7r, d7i);
            FilterAt(s.x[2], i, !medium, d5r, d5i);
        }
        const float e11r = d1r, e11i = d1i;
        const float e33r = d3r, e33i = d3i;
        const float e22r = -(k2dx * u2i), e22i = k2dx * u2r;
        const float g23r = d4r + -(k2dx * u3i), g23i = d4i + k2dx * u3r;
        const float g13r = d5r + d6r;
        const float g13i = d5i + d6i;
        const float g12r = d7r + -(k2dx * u1i), g12i = d7i + k2dx * u1r;

        const auto [c11, c22, c33, c12, c13, c23, c44, c55, c66] =
            Faded<Taper>(taper, Moduli{m11[m], m22[m], c33m, m12[m], m13[m], m23[m], m44[m], m55[m], m66[m]});

        // Hooke's law of an orthorhombic medium, each stress at its own point.
        const float o11r = t11r[f], o11i = t11i[f], o22r = t22r[f], o22i = t22i[f], o33r = t33r[f],
                    o33i = t33i[f], o23r = t23r[f], o23i = t23i[f], o13r = t13r[f], o13i = t13i[f],
                    o12r = t12r[f], o12i = t12i[f];
        float s11r = o11r + ((c11 * e11r + c12 * e22r) + c13 * e33r);
        float s11i = o11i + ((c11 * e11i + c12 * e22i) + c13 * e33i);
        float s22r = o22r + ((c12 * e11r + c22 * e22r) + c23 * e33r);
        float s22i = o22i + ((c12 * e11i + c22 * e22i) + c23 * e33i);
        float s33r = o33r + ((c13 * e11r + c23 * e22r) + c33 * e33r);
        float s33i = o33i + ((c13 * e11i + c23 * e22i) + c33 * e33i);
        float s12r = o12r + c66 * g12r, s12i = o12i + c66 * g12i;
        // A void cell above makes this a free-surface cell: t23 = t13 = 0 there.
        const bool surface = ro[m - rowM] == 0.0f;
        float s23r = Pick(surface, 0.0f, o23r + c44 * g23r), s23i = Pick(surface, 0.0f, o23i + c44 * g23i);
        float s13r = Pick(surface, 0.0f, o13r + c55 * g13r), s13i = Pick(surface, 0.0f, o13i + c55 * g13i);
        if (Atten) {
            const float a = lp[i], b = ls[i];
            s11r = a * s11r;
            s11i = a * s11i;
            s22r = a * s22r;
            s22i = a * s22i;
            s33r = a * s33r;
            s33i = a * s33i;
            s23r = b * s23r;
            s23i = b * s23i;
            s13r = b * s13r;
            s13i = b * s13i;
            s12r = b * s12r;
            s12i = b * s12i;
        }

        t11r[f] = Pick(medium, s11r, o11r);
        t11i[f] = Pick(medium, s11i, o11i);
        t22r[f] = Pick(medium, s22r, o22r);
        t22i[f] = Pick(medium, s22i, o22i);
        t33r[f] = Pick(medium, s33r, o33r);
        t33i[f] = Pick(medium, s33i, o33i);
        t23r[f] = Pick(medium, s23r, o23r);
        t23i[f] = Pick(medium, s23i, o23i);
        t13r[f] = Pick(medium, s13r, o13r);
        t13i[f] = Pick(medium, s13i, o13i);
        t12r[f] = Pick(medium, s12r, o12r);
        t12i[f] = Pick(medium, s12i, o12i);

        // Free-surface cells stay out of the extremes.
        const bool counted = medium & !surface;
        const float cl = Lower(Lower(Lower(Lower(Lower(Lower(0.0f, s11r), s22r), s33r), s12r), s23r), s13r);
        const float ch =
            Higher(Higher(Higher(Higher(Higher(Higher(0.0f, s11r), s22r), s33r), s12r), s23r), s13r);
        lo = Lower(lo, Pick(counted, cl, 0.0f));
        hi = Higher(hi, Pick(counted, ch, 0.0f));
    }
    out.lo = lo;
    out.hi = hi;
}

template <bool Taper, bool Atten>
void InteriorRow(const KernelPlane& k, int iz, int xa, int xb, KernelExtremes& out) {
    Row<Taper, Atten, false, false>(k, iz, xa, xb, nullptr, out);
}

// Cells xa..xb of row iz inside the layer strips, a segment of cells in the
// same strips at a time through the vectorised rows. A grid narrower or lower
// than two strips, where a cell can lie in both opposite strips, goes cell by
// cell.
template <bool Taper, bool Atten>
void StripSegments(const KernelPlane& k, int iz, int xa, int xb, KernelExtremes& out) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    const bool top = iz < w, bottom = gz - 1 - iz < w;
    if ((top && bottom) || iz < 1 || iz > gz - 2) {
        StripRow<Taper>(k, iz, xa, xb, out);
        return;
    }
    const int cuts[] = {1, w, gx - w, gx - 1};
    ForEachSegment(xa, xb, cuts, [&](int a, int b) {
        const bool left = a < w, right = gx - 1 - a < w;
        if ((left && right) || a < 1 || a > gx - 2) {
            StripRow<Taper>(k, iz, a, b, out);
            return;
        }
        StressStrips s{};
        if (top) {
            const int64_t j = TopSlot(a, iz, gx);
            s.z[0] = StreamAt(pml.pmlU1T, pml.pmlAZT, pml.pmlBZT, j);
            s.z[1] = StreamAt(pml.pmlU2T, pml.pmlAZT, pml.pmlBZT, j);
            s.z[2] = StreamAt(pml.pmlU3T, pml.pmlAZhT, pml.pmlBZhT, j);
        } else if (bottom) {
            const int64_t j = BottomSlot(a, iz, w, gx, gz);
            s.z[0] = StreamAt(pml.pmlU1B, pml.pmlAZhB, pml.pmlBZhB, j);
            s.z[1] = StreamAt(pml.pmlU2B, pml.pmlAZhB, pml.pmlBZhB, j);
            s.z[2] = StreamAt(pml.pmlU3B, pml.pmlAZB, pml.pmlBZB, j);
        }
        if (left) {
            const int64_t j = LeftSlot(a, iz, w);
            s.x[0] = StreamAt(pml.pmlU1L, pml.pmlAXhL, pml.pmlBXhL, j);
            s.x[1] = StreamAt(pml.pmlU2L, pml.pmlAXL, pml.pmlBXL, j);
            s.x[2] = StreamAt(pml.pmlU3L, pml.pmlAXL, pml.pmlBXL, j);
        } else if (right) {
            const int64_t j = RightSlot(a, iz, w, gx);
            s.x[0] = StreamAt(pml.pmlU1R, pml.pmlAXR, pml.pmlBXR, j);
            s.x[1] = StreamAt(pml.pmlU2R, pml.pmlAXhR, pml.pmlBXhR, j);
            s.x[2] = StreamAt(pml.pmlU3R, pml.pmlAXhR, pml.pmlBXhR, j);
        }
        const bool z = top || bottom;
        if (z && (left || right))
            Row<Taper, Atten, true, true>(k, iz, a, b, &s, out);
        else if (z)
            Row<Taper, Atten, true, false>(k, iz, a, b, &s, out);
        else
            Row<Taper, Atten, false, true>(k, iz, a, b, &s, out);
    });
}

template <bool Taper> void Share(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    ForEachRowPiece(k.win, first, last, [&](int iz, int xa, int xb) {
        SplitRowByStrips(k.gx, k.gz, k.w, iz, xa, xb, [&](int a, int b, bool inStrip) {
            if (k.lp && k.ls) {
                if (inStrip)
                    StripSegments<Taper, true>(k, iz, a, b, out);
                else
                    InteriorRow<Taper, true>(k, iz, a, b, out);
            } else if (!k.lp && !k.ls) {
                if (inStrip)
                    StripSegments<Taper, false>(k, iz, a, b, out);
                else
                    InteriorRow<Taper, false>(k, iz, a, b, out);
            } else {
                StripRow<Taper>(k, iz, a, b, out); // one factor alone: the cell-by-cell path serves
            }
        });
    });
}

} // namespace ortho
} // namespace

void StressOrthoKernel(const KernelPlane& k, int64_t first, int64_t last, KernelExtremes& out) {
    if (k.taper >= 1.0f)
        ortho::Share<false>(k, first, last, out);
    else
        ortho::Share<true>(k, first, last, out);
}

} // namespace FDKERNEL_ISA
} // namespace fdkernel
