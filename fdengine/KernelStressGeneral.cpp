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
#include <algorithm>

#include "fdengine/FdGlobals.h"
#include "fdengine/KernelCell.h"
#include "fdengine/Kernels.h"

namespace {

using namespace fdkernel;
using namespace fdkernel::fieldoff;

// Slots (1 + pos6x6) of the 21 moduli in a cell of the material block.
constexpr int kS11 = 1, kS22 = 2, kS33 = 3, kS44 = 4, kS55 = 5, kS66 = 6, kS12 = 7, kS13 = 8, kS14 = 9,
              kS15 = 10, kS16 = 11, kS23 = 12, kS24 = 13, kS25 = 14, kS26 = 15, kS34 = 16, kS35 = 17,
              kS36 = 18, kS45 = 19, kS46 = 20, kS56 = 21;

// Layer handling of a row piece: interior, recursive convolution of the cell's
// own differences, or the split scheme that differences the velocity memories.
enum LayerMode { kNoLayer = 0, kConvolutional = 1, kSplit = 2 };

struct StressContext {
    float* __restrict__ field;          // v1 of cell 0; the cell's 18 floats follow
    const float* __restrict__ mat;      // slot 0 of cell 0, 22 floats per cell
    const float* __restrict__ lp;       // normal-stress attenuation factor or null (elastic only)
    const float* __restrict__ ls;       // shear-stress attenuation factor or null (elastic only)
    const TViscoM_GPU* __restrict__ vm; // relaxation records, L per cell (visco only)
    TViscoG* __restrict__ vg;           // memory variables, L per cell (visco only)
    int L;                              // mechanisms per cell
    float dt;                           // time step, s
    float k2dx;                         // Im CompIk2
    float taper;                        // dempf
    int gx, gz, w;                      // grid size and layer width
    bool extraMemory;                   // pmlX8/pmlZ8 exist for the averaged terms
};

struct StressResult {
    float tmin = 0.0f, tmax = 0.0f; // extremes of the real parts written
};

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
inline void SplitCorrect(const StressContext& k, const SplitStrips& s, int x, int z, Diffs& d) {
    const int64_t w = k.w;
    const int64_t gx = k.gx, gz = k.gz;
    if (s.top)
        SplitAcrossZ<Need>(
            pml.pmlU1T, pml.pmlU2T, pml.pmlU3T, [w](int64_t a, int64_t b) { return a * w + b; }, x, z, d);
    if (s.bottom)
        SplitAcrossZ<Need>(
            pml.pmlU1B, pml.pmlU2B, pml.pmlU3B,
            [w, gz](int64_t a, int64_t b) { return a * w + (gz - 1 - b); }, x, z, d);
    if (s.left)
        SplitAcrossX<Need>(
            pml.pmlU1L, pml.pmlU2L, pml.pmlU3L, [w](int64_t a, int64_t b) { return b * w + a; }, x, z, d);
    if (s.right)
        SplitAcrossX<Need>(
            pml.pmlU1R, pml.pmlU2R, pml.pmlU3R,
            [w, gx](int64_t a, int64_t b) { return b * w + (gx - 1 - a); }, x, z, d);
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

// Strain terms Need at neighbour point (a, b) of cell (ix, iz): plain
// differences, except in the split scheme, which corrects them too.
template <int Mode, unsigned Need>
inline Strain NeighbourStrain(const StressContext& k, const SplitStrips& s, const float* f, int64_t rowF,
                              int ix, int iz, int a, int b) {
    const float* p = f + a * kCell + b * rowF;
    Diffs d = PointDiffs<Need>(p, rowF);
    if (Mode == kSplit && s.Any()) SplitCorrect<Need>(k, s, ix + a, iz + b, d);
    return ToStrain<Need>(d, p, k.k2dx);
}

// Layer memories of the averaged terms N5, Q1, Q3 (convolutional scheme, cells
// taking the full formulas), each with the coefficients of its own difference.
inline void ConvolveAverages(const StressContext& k, int ix, int iz, cplx& n5, cplx& q1, cplx& q3) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (iz < w) {
        const int64_t j = static_cast<int64_t>(ix) * w + iz;
        LayerFilter(Floats(pml.pmlZ8[0]), j, pml.pmlAZT, pml.pmlBZT, n5);
        LayerFilter(Floats(pml.pmlZ8[2]), j, pml.pmlAZhT, pml.pmlBZhT, q3);
    }
    if (gz - iz <= w) {
        const int64_t j = static_cast<int64_t>(ix) * w + (gz - 1 - iz);
        LayerFilter(Floats(pml.pmlZ8[1]), j, pml.pmlAZhB, pml.pmlBZhB, n5);
        LayerFilter(Floats(pml.pmlZ8[3]), j, pml.pmlAZB, pml.pmlBZB, q3);
    }
    if (ix < w) {
        const int64_t j = static_cast<int64_t>(iz) * w + ix;
        LayerFilter(Floats(pml.pmlX8[2]), j, pml.pmlAXL, pml.pmlBXL, n5);
        LayerFilter(Floats(pml.pmlX8[0]), j, pml.pmlAXhL, pml.pmlBXhL, q1);
    }
    if (gx - ix <= w) {
        const int64_t j = static_cast<int64_t>(iz) * w + (gx - 1 - ix);
        LayerFilter(Floats(pml.pmlX8[3]), j, pml.pmlAXhR, pml.pmlBXhR, n5);
        LayerFilter(Floats(pml.pmlX8[1]), j, pml.pmlAXR, pml.pmlBXR, q1);
    }
}

// Split scheme: the final stresses feed the memories that the velocity update
// differences, in every strip that holds the cell.
inline void FeedStressMemories(const StressContext& k, int ix, int iz, cplx s11, cplx s33, cplx s23, cplx s13,
                               cplx s12) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (!(ix > 0 && ix < gx - 1 && iz > 0 && iz < gz - 1)) return;
    if (iz < w) {
        const int64_t j = static_cast<int64_t>(ix) * w + iz;
        LayerFeed(Floats(pml.pmlT33T), j, pml.pmlAZhT, pml.pmlBZhT, s33);
        LayerFeed(Floats(pml.pmlT13T), j, pml.pmlAZT, pml.pmlBZT, s13);
        LayerFeed(Floats(pml.pmlT23T), j, pml.pmlAZT, pml.pmlBZT, s23);
    }
    if (gz - iz <= w) {
        const int64_t j = static_cast<int64_t>(ix) * w + (gz - 1 - iz);
        LayerFeed(Floats(pml.pmlT33B), j, pml.pmlAZB, pml.pmlBZB, s33);
        LayerFeed(Floats(pml.pmlT13B), j, pml.pmlAZhB, pml.pmlBZhB, s13);
        LayerFeed(Floats(pml.pmlT23B), j, pml.pmlAZhB, pml.pmlBZhB, s23);
    }
    if (ix < w) {
        const int64_t j = static_cast<int64_t>(iz) * w + ix;
        LayerFeed(Floats(pml.pmlT11L), j, pml.pmlAXL, pml.pmlBXL, s11);
        LayerFeed(Floats(pml.pmlT13L), j, pml.pmlAXhL, pml.pmlBXhL, s13);
        LayerFeed(Floats(pml.pmlT12L), j, pml.pmlAXhL, pml.pmlBXhL, s12);
    }
    if (gx - ix <= w) {
        const int64_t j = static_cast<int64_t>(iz) * w + (gx - 1 - ix);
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

// Updates cells xa..xb of row iz.
// Ortho: nine-modulus formulas everywhere, no sign of Ro, convolutional layer only.
// Visco: relaxation mechanisms, no attenuation factors.
template <bool Ortho, bool Visco, int Mode, bool Taper>
void StressRow(const StressContext& k, int iz, int xa, int xb, StressResult& res) {
    float* __restrict__ const field = k.field;
    const float* __restrict__ const mat = k.mat;
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;      // floats per wavefield row
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx; // floats per material row
    const float k2dx = k.k2dx;
    const float taper = k.taper;
    const int w = k.w, gx = k.gx, gz = k.gz;
    float tmin = res.tmin, tmax = res.tmax;

    // The split corrections reach only cells two or more cells from the grid edge
    // and at depth 2 .. w-2 of a strip; they depend on the row and the column.
    const bool splitRow = Mode == kSplit && iz > 1 && iz < gz - 2;

    for (int ix = xa; ix <= xb; ++ix) {
        const int64_t c = static_cast<int64_t>(iz) * gx + ix;
        const float* const mc = mat + kModelCell * c;
        if (mc[kS33] == 0.0f) continue; // void cell
        float* const f = field + kCell * c;

        SplitStrips strips;
        if (splitRow && ix > 1 && ix < gx - 2) {
            strips.top = iz < w - 1;
            strips.bottom = gz - iz < w;
            strips.left = ix < w - 1;
            strips.right = gx - ix < w;
        }

        // The cell's own differences with their layer corrections.
        Diffs own = PointDiffs<kNeedAll>(f, rowF);
        if (Mode == kConvolutional)
            ConvolveVelocityDifferences(ix, iz, w, gx, gz, own.d1, own.d3, own.d4, own.d5, own.d6, own.d7);
        else if (Mode == kSplit && strips.Any())
            SplitCorrect<kNeedAll>(k, strips, ix, iz, own);
        const Strain e = ToStrain<kNeedAll>(own, f, k2dx);

        // A void cell above makes this a free-surface cell (t23 = t13 = 0).
        const bool surface = mat[kModelCell * c - rowM] == 0.0f;
        const bool full = !Ortho && !surface && !(mc[0] < 0.0f);

        Moduli m = LoadModuli(mc);
        if (Taper) ApplyTaper<Visco>(taper, m);

        ViscoSums sums;
        if (Visco) {
            const TViscoM_GPU* rec = k.vm + c * k.L;
            if (IsAttenuatingRecord(rec[0])) Relax(rec, k.vg + c * k.L, k.L, k.dt, e, m, sums);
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
            const Strain up = NeighbourStrain<Mode, kNeedE | kNeedG12>(k, strips, f, rowF, ix, iz, 0, -1);
            const Strain down = NeighbourStrain<Mode, kNeedG23 | kNeedG13>(k, strips, f, rowF, ix, iz, 0, 1);
            const Strain left = NeighbourStrain<Mode, kNeedE | kNeedG23>(k, strips, f, rowF, ix, iz, -1, 0);
            const Strain right = NeighbourStrain<Mode, kNeedG13 | kNeedG12>(k, strips, f, rowF, ix, iz, 1, 0);
            const Strain upLeft = NeighbourStrain<Mode, kNeedE>(k, strips, f, rowF, ix, iz, -1, -1);
            const Strain upRight = NeighbourStrain<Mode, kNeedG12>(k, strips, f, rowF, ix, iz, 1, -1);
            const Strain downLeft = NeighbourStrain<Mode, kNeedG23>(k, strips, f, rowF, ix, iz, -1, 1);
            const Strain downRight = NeighbourStrain<Mode, kNeedG13>(k, strips, f, rowF, ix, iz, 1, 1);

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

        if (Mode == kSplit) FeedStressMemories(k, ix, iz, s11, s33, s23, s13, s12);

        // The general visco-elastic kernel counts free-surface cells in the
        // extremes; the other two leave them out.
        const bool counted = (Visco && !Ortho) || !surface;
        if (counted) TrackExtremes(st, tmin, tmax);
    }
    res.tmin = tmin;
    res.tmax = tmax;
}

template <bool Ortho, bool Visco, bool Taper>
void StressShare(const StressContext& k, int mode, int thread, int threads, StressResult& res) {
    ForEachShareRow(thread, threads, [&](int iz, int xa, int xb) {
        SplitRowByStrips(iz, xa, xb, k.w, [&](int a, int b, bool inStrip) {
            if (!inStrip)
                StressRow<Ortho, Visco, kNoLayer, Taper>(k, iz, a, b, res);
            else if (mode == kSplit)
                StressRow<Ortho, Visco, kSplit, Taper>(k, iz, a, b, res);
            else
                StressRow<Ortho, Visco, kConvolutional, Taper>(k, iz, a, b, res);
        });
    });
}

template <bool Ortho, bool Visco> void UpdateStress(int thread, int threads, int L, float dt) {
    StressContext k;
    k.field = Floats(v1);
    k.mat = Ro;
    k.lp = LP;
    k.ls = LS;
    k.vm = VM;
    k.vg = VG;
    k.L = L;
    k.dt = dt;
    k.k2dx = CompIk2.imag();
    k.taper = dempf;
    k.gx = nx;
    k.gz = nz;
    k.w = ActiveLayerWidth(g_bUsePML);
    k.extraMemory = pml.pmlX8[0] && pml.pmlX8[1] && pml.pmlX8[2] && pml.pmlX8[3] && pml.pmlZ8[0] &&
                    pml.pmlZ8[1] && pml.pmlZ8[2] && pml.pmlZ8[3];
    // The orthorhombic stencil has only the convolutional layer scheme.
    const int mode = (!Ortho && g_bUsePML_N) ? kSplit : kConvolutional;

    StressResult res;
    // Without records (or without memory variables) no cell can relax; such a
    // plane is stepped as elastic rather than read through a null pointer.
    const bool relax = Visco && k.vm && k.vg && L > 0;
    if (Visco && !relax) {
        k.lp = nullptr;
        k.ls = nullptr;
    }
    if (dempf >= 1.0f) {
        if (relax)
            StressShare<Ortho, true, false>(k, mode, thread, threads, res);
        else
            StressShare<Ortho, false, false>(k, mode, thread, threads, res);
    } else {
        if (relax)
            StressShare<Ortho, true, true>(k, mode, thread, threads, res);
        else
            StressShare<Ortho, false, true>(k, mode, thread, threads, res);
    }

    crT.Acquire();
    Tmin = std::min(Tmin, res.tmin);
    Tmax = std::max(Tmax, res.tmax);
    crT.Release();
}

} // namespace

void UpdateTau(int thread, int threads) {
    UpdateStress<false, false>(thread, threads, 0, 0.0f);
}

void UpdateTau_Visco(int thread, int threads, int L, float dt) {
    UpdateStress<false, true>(thread, threads, L, dt);
}

void UpdateTau_Visco_ort(int thread, int threads, int L, float dt) {
    UpdateStress<true, true>(thread, threads, L, dt);
}
