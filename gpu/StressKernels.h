// Device stress half step, one thread per cell: orthorhombic (nine moduli) or
// general (21 moduli), elastic or visco-elastic, with the damping border or a
// perfectly matched layer.
//
// Staggered cell (ix, iz), x to the right, z downward, y collocated:
//
//     t13 (ix-1/2, iz-1/2) ---- u3, t23 (ix, iz-1/2)
//          |
//     u1, t12 (ix-1/2, iz)      t11 t22 t33, u2 (ix, iz)
//
// Strains at a point (a, b) = cell (ix+a, iz+b), plain differences (dt and the
// cell size are in the scaled moduli):
//   E11 = u1(a+1,b) - u1(a,b), E22 = ik2 u2, E33 = u3(a,b+1) - u3(a,b)  normal point
//   G23 = u2(a,b) - u2(a,b-1) + ik2 u3                                  t23 point
//   G13 = u3(a,b) - u3(a-1,b) + u1(a,b) - u1(a,b-1)                      t13 point
//   G12 = u2(a,b) - u2(a-1,b) + ik2 u1                                  t12 point
// A coupling modulus links a stress with a strain at another point of the cell;
// the general stencil averages that strain from its two or four nearest points.
// Each thread writes only its own cell and its own memory slots.
#pragma once

#include "gpu/LayerTerms.h"

namespace devk {

// Layer handling of a stress or velocity kernel.
constexpr int kBorder = 0;        // damping border, no layer terms
constexpr int kConvolutional = 1; // layer, convolutional scheme
constexpr int kSplit = 2;         // layer, split scheme

struct Strain {
    cplx e11, e22, e33, g23, g13, g12;
};

// Plain differences Need at the point whose cell index is c.
template <unsigned Need> SIM25D_HD Diffs PointDiffs(const TDeviceField& f, long long c, int W) {
    Diffs d{Zero(), Zero(), Zero(), Zero(), Zero(), Zero()};
    if (Need & kNeedE) {
        d.d1 = Load(f.u1[c + 1]) - Load(f.u1[c]);
        d.d3 = Load(f.u3[c + W]) - Load(f.u3[c]);
    }
    if (Need & kNeedG23) d.d4 = Load(f.u2[c]) - Load(f.u2[c - W]);
    if (Need & kNeedG13) {
        d.d5 = Load(f.u3[c]) - Load(f.u3[c - 1]);
        d.d6 = Load(f.u1[c]) - Load(f.u1[c - W]);
    }
    if (Need & kNeedG12) d.d7 = Load(f.u2[c]) - Load(f.u2[c - 1]);
    return d;
}

template <unsigned Need>
SIM25D_HD Strain ToStrain(const Diffs& d, const TDeviceField& f, long long c, float k2dx) {
    Strain s{d.d1, Zero(), d.d3, Zero(), Zero(), Zero()};
    if (Need & kNeedE) s.e22 = TimesI(k2dx, Load(f.u2[c]));
    if (Need & kNeedG23) s.g23 = d.d4 + TimesI(k2dx, Load(f.u3[c]));
    if (Need & kNeedG13) s.g13 = d.d5 + d.d6;
    if (Need & kNeedG12) s.g12 = d.d7 + TimesI(k2dx, Load(f.u1[c]));
    return s;
}

// Strain terms Need at neighbour point (a, b) of cell (ix, iz): plain
// differences, corrected too in the split scheme by the strips of the cell.
template <int Mode, unsigned Need>
SIM25D_HD Strain NeighbourStrain(const T25DTask_Tau& r, const T25DPML* pml, const SplitStrips& s, long long c,
                                 int ix, int iz, int a, int b) {
    const int W = r.a.width;
    const long long p = c + a + static_cast<long long>(b) * W;
    Diffs d = PointDiffs<Need>(r.f, p, W);
    if (Mode == kSplit && s.Any()) SplitCorrectVelocities<Need>(*pml, s, ix + a, iz + b, d);
    return ToStrain<Need>(d, r.f, p, r.k2dx);
}

// The 21 moduli of one cell.
struct Moduli {
    float c11, c22, c33, c44, c55, c66, c12, c13, c23;
    float c14, c15, c16, c24, c25, c26, c34, c35, c36, c45, c46, c56;
};

SIM25D_HD Moduli LoadModuli(const float* model, long long plane, long long c) {
    auto at = [model, plane, c](int p) { return model[p * plane + c]; };
    return Moduli{at(kPlaneA11), at(kPlaneA22), at(kPlaneA33), at(kPlaneA44), at(kPlaneA55), at(kPlaneA66),
                  at(kPlaneA12), at(kPlaneA13), at(kPlaneA23), at(kPlaneA14), at(kPlaneA15), at(kPlaneA16),
                  at(kPlaneA24), at(kPlaneA25), at(kPlaneA26), at(kPlaneA34), at(kPlaneA35), at(kPlaneA36),
                  at(kPlaneA45), at(kPlaneA46), at(kPlaneA56)};
}

// Whether a cell couples normal and shear terms: any of its 12 coupling moduli
// is nonzero (or not a number). The CPU takes the nine-modulus formulas in a
// cell that does not, so such a cell advances no averaged-term memory.
SIM25D_HD bool Couples(const Moduli& m) {
    const float c[12] = {m.c14, m.c15, m.c16, m.c24, m.c25, m.c26, m.c34, m.c35, m.c36, m.c45, m.c46, m.c56};
    for (int k = 0; k < 12; ++k)
        if (!(c[k] == 0.0f)) return true;
    return false;
}

// Source taper: the cell fades towards a fluid of bulk modulus C33.
template <bool Visco> SIM25D_HD void ApplyTaper(float taper, Moduli& m) {
    const float c33 = m.c33;
    if (Visco) {
        m.c11 = FadeToFluidSingle(taper, m.c11, c33);
        m.c22 = FadeToFluidSingle(taper, m.c22, c33);
        m.c12 = FadeToFluidSingle(taper, m.c12, c33);
        m.c13 = FadeToFluidSingle(taper, m.c13, c33);
        m.c23 = FadeToFluidSingle(taper, m.c23, c33);
    } else {
        m.c11 = FadeToFluid(taper, m.c11, c33);
        m.c22 = FadeToFluid(taper, m.c22, c33);
        m.c12 = FadeToFluid(taper, m.c12, c33);
        m.c13 = FadeToFluid(taper, m.c13, c33);
        m.c23 = FadeToFluid(taper, m.c23, c33);
    }
    m.c44 *= taper;
    m.c55 *= taper;
    m.c66 *= taper;
    m.c14 *= taper;
    m.c15 *= taper;
    m.c16 *= taper;
    m.c24 *= taper;
    m.c25 *= taper;
    m.c26 *= taper;
    m.c34 *= taper;
    m.c35 *= taper;
    m.c36 *= taper;
    m.c45 *= taper;
    m.c46 *= taper;
    m.c56 *= taper;
}

// Step averages of the memory variables, one per stress.
struct ViscoSums {
    cplx s11, s22, s33, s23, s13, s12;
};

// A cell attenuates unless its first record is the elastic record (0, 0, 1 s).
SIM25D_HD bool IsAttenuating(float kp, float ks, float kd) {
    return !(kp == 0.0f && ks == 0.0f && kd == 1.0f);
}

// One trapezoidal step of a memory variable with drive q (dr/dt = -(r + q)/kd);
// the stress's sum collects the step average (r + r')/2.
SIM25D_HD void AdvanceMemory(TDeviceComplex& r, float alpha, float beta, cplx drive, cplx& sum) {
    const cplx old = Load(r);
    const cplx now = alpha * old - beta * drive;
    Store(r, now);
    sum = sum + 0.5f * (old + now);
}

// Relaxation step of an attenuating cell: advances the memories of its
// mechanisms from the step's strains and turns the nine relaxed moduli into
// unrelaxed ones (the P modulus scales by FP, the shear modulus by FS).
SIM25D_HD void Relax(const TViscoPlanes& v, long long c, const Strain& e, Moduli& m, ViscoSums& sums) {
    const int L = v.mech;
    const long long first = c * L;
    float fp = 1.0f, fs = 1.0f;
    for (int l = 0; l < L; ++l) {
        fp += v.kp[first + l];
        fs += v.ks[first + l];
    }
    for (int l = 0; l < L; ++l) {
        const long long j = first + l;
        const float kp = v.kp[j], ks = v.ks[j];
        const float x = v.dt / v.kd[j];
        const float alpha = (2.0f - x) / (2.0f + x);
        const float beta = 2.0f * x / (2.0f + x);
        const float h11 = kp * m.c11, h22 = kp * m.c22, h33 = kp * m.c33;
        const float h12 = kp * (m.c12 + 2.0f * m.c66) - 2.0f * ks * m.c66;
        const float h13 = kp * (m.c13 + 2.0f * m.c55) - 2.0f * ks * m.c55;
        const float h23 = kp * (m.c23 + 2.0f * m.c44) - 2.0f * ks * m.c44;
        const float h44 = ks * m.c44, h55 = ks * m.c55, h66 = ks * m.c66;
        AdvanceMemory(v.g11[j], alpha, beta, (h11 * e.e11 + h12 * e.e22) + h13 * e.e33, sums.s11);
        AdvanceMemory(v.g22[j], alpha, beta, (h12 * e.e11 + h22 * e.e22) + h23 * e.e33, sums.s22);
        AdvanceMemory(v.g33[j], alpha, beta, (h13 * e.e11 + h23 * e.e22) + h33 * e.e33, sums.s33);
        AdvanceMemory(v.g23[j], alpha, beta, h44 * e.g23, sums.s23);
        AdvanceMemory(v.g13[j], alpha, beta, h55 * e.g13, sums.s13);
        AdvanceMemory(v.g12[j], alpha, beta, h66 * e.g12, sums.s12);
    }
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

// Stress update of cell (ix, iz). Ortho: nine-modulus formulas everywhere.
// Visco: relaxation mechanisms (v not null), no attenuation factors.
template <bool Ortho, bool Visco, int Mode>
SIM25D_HD void StressCell(const T25DTask_Tau& r, const TViscoPlanes* v, const T25DPML* pml, int ix, int iz) {
    const int W = r.a.width;
    const long long plane = static_cast<long long>(W) * r.a.height;
    const long long c = static_cast<long long>(iz) * W + ix;
    const float* const model = r.ro;
    if (model[kPlaneA33 * plane + c] == 0.0f) return; // void cell, padding or grid edge
    const TDeviceField& f = r.f;

    SplitStrips strips{false, false, false, false};
    if (Mode == kSplit) strips = SplitStripsOf(*pml, ix, iz);

    // The cell's own differences with their layer corrections.
    Diffs own = PointDiffs<kNeedAll>(f, c, W);
    if (Mode == kConvolutional) ConvolveVelocityDifferences(*pml, ix, iz, own);
    if (Mode == kSplit && strips.Any()) SplitCorrectVelocities<kNeedAll>(*pml, strips, ix, iz, own);
    const Strain e = ToStrain<kNeedAll>(own, f, c, r.k2dx);

    // A void cell above makes this a free-surface cell (t23 = t13 = 0).
    const bool surface = model[c - W] == 0.0f;
    const bool full = !Ortho && !surface;

    Moduli m = LoadModuli(model, plane, c);
    // The averaged terms of a coupling cell have layer memories of their own
    // when the layer keeps them (decided before the taper, which may zero the couplings).
    const bool averagedMemories =
        Mode == kConvolutional && !Ortho && full && HasAveragedMemories(*pml) && Couples(m);
    if (r.dempf < 1.0f) ApplyTaper<Visco>(r.dempf, m);

    ViscoSums sums{Zero(), Zero(), Zero(), Zero(), Zero(), Zero()};
    if (Visco) {
        const long long j = c * v->mech;
        if (IsAttenuating(v->kp[j], v->ks[j], v->kd[j])) Relax(*v, c, e, m, sums);
    }

    cplx s11 = Load(f.t11[c]), s22 = Load(f.t22[c]), s33 = Load(f.t33[c]);
    cplx s23 = Load(f.t23[c]), s13 = Load(f.t13[c]), s12 = Load(f.t12[c]);
    if (!full) {
        // Each stress from the strains at its own point.
        s11 = s11 + ((m.c11 * e.e11 + m.c12 * e.e22) + m.c13 * e.e33);
        s22 = s22 + ((m.c12 * e.e11 + m.c22 * e.e22) + m.c23 * e.e33);
        s33 = s33 + ((m.c13 * e.e11 + m.c23 * e.e22) + m.c33 * e.e33);
        s23 = s23 + m.c44 * e.g23;
        s13 = s13 + m.c55 * e.g13;
        s12 = s12 + m.c66 * e.g12;
    } else {
        const Strain up = NeighbourStrain<Mode, kNeedE | kNeedG12>(r, pml, strips, c, ix, iz, 0, -1);
        const Strain down = NeighbourStrain<Mode, kNeedG23 | kNeedG13>(r, pml, strips, c, ix, iz, 0, 1);
        const Strain left = NeighbourStrain<Mode, kNeedE | kNeedG23>(r, pml, strips, c, ix, iz, -1, 0);
        const Strain right = NeighbourStrain<Mode, kNeedG13 | kNeedG12>(r, pml, strips, c, ix, iz, 1, 0);
        const Strain upLeft = NeighbourStrain<Mode, kNeedE>(r, pml, strips, c, ix, iz, -1, -1);
        const Strain upRight = NeighbourStrain<Mode, kNeedG12>(r, pml, strips, c, ix, iz, 1, -1);
        const Strain downLeft = NeighbourStrain<Mode, kNeedG23>(r, pml, strips, c, ix, iz, -1, 1);
        const Strain downRight = NeighbourStrain<Mode, kNeedG13>(r, pml, strips, c, ix, iz, 1, 1);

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
        if (averagedMemories) ConvolveAverages(*pml, ix, iz, n5, q1, q3);

        s11 = s11 +
              (((m.c11 * e.e11 + m.c12 * e.e22) + m.c13 * e.e33) + ((m.c14 * n4 + m.c15 * n5) + m.c16 * n6));
        s22 = s22 +
              (((m.c12 * e.e11 + m.c22 * e.e22) + m.c23 * e.e33) + ((m.c24 * n4 + m.c25 * n5) + m.c26 * n6));
        s33 = s33 +
              (((m.c13 * e.e11 + m.c23 * e.e22) + m.c33 * e.e33) + ((m.c34 * n4 + m.c35 * n5) + m.c36 * n6));
        s23 = s23 + (((m.c14 * p1 + m.c24 * p2) + m.c34 * p3) + ((m.c44 * e.g23 + m.c45 * p5) + m.c46 * p6));
        s13 = s13 + (((m.c15 * q1 + m.c25 * q2) + m.c35 * q3) + ((m.c45 * q4 + m.c55 * e.g13) + m.c56 * q6));
        s12 = s12 + (((m.c16 * r1 + m.c26 * r2) + m.c36 * r3) + ((m.c46 * r4 + m.c56 * r5) + m.c66 * e.g12));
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
        s23 = Zero();
        s13 = Zero();
    }
    if (!Visco) {
        if (r.attsP) {
            const float a = r.attsP[c];
            s11 = a * s11;
            s22 = a * s22;
            s33 = a * s33;
        }
        if (r.attsS) {
            const float a = r.attsS[c];
            s23 = a * s23;
            s13 = a * s13;
            s12 = a * s12;
        }
    }
    if (Mode == kSplit) FeedStressMemories(*pml, ix, iz, s11, s33, s23, s13, s12);
    if (Mode == kBorder) DampBorder(r.a, ix, iz, s11, s22, s33, s23, s13, s12);
    Store(f.t11[c], s11);
    Store(f.t22[c], s22);
    Store(f.t33[c], s33);
    Store(f.t23[c], s23);
    Store(f.t13[c], s13);
    Store(f.t12[c], s12);
}

template <bool Ortho, bool Visco, int Mode>
SIM25D_HD void StressThread(const T25DTask_Tau& r, const TViscoPlanes* v, const T25DPML* pml, TThreadPos t) {
    int ix, iz;
    if (UpdateCell(r.a, t, ix, iz)) StressCell<Ortho, Visco, Mode>(r, v, pml, ix, iz);
}

// The general stencil takes the scheme the plane's layer was built for.
template <bool Visco>
SIM25D_HD void GeneralLayerThread(const T25DTask_Tau& r, const TViscoPlanes* v, const T25DPML* pml,
                                  TThreadPos t) {
    if (pml->scheme == kLayerSplit)
        StressThread<false, Visco, kSplit>(r, v, pml, t);
    else
        StressThread<false, Visco, kConvolutional>(r, v, pml, t);
}

// Thread bodies of the eight stress kernels.
SIM25D_HD void StepTauThread(const T25DTask_Tau& r, const T25DPML*, TThreadPos t) {
    StressThread<false, false, kBorder>(r, nullptr, nullptr, t);
}
SIM25D_HD void StepTauOrtThread(const T25DTask_Tau& r, const T25DPML*, TThreadPos t) {
    StressThread<true, false, kBorder>(r, nullptr, nullptr, t);
}
SIM25D_HD void StepTauPmlThread(const T25DTask_Tau& r, const T25DPML* pml, TThreadPos t) {
    GeneralLayerThread<false>(r, nullptr, pml, t);
}
SIM25D_HD void StepTauOrtPmlThread(const T25DTask_Tau& r, const T25DPML* pml, TThreadPos t) {
    StressThread<true, false, kConvolutional>(r, nullptr, pml, t);
}
SIM25D_HD void StepTauVThread(const T25DTask_Tau_V& r, const T25DPML*, TThreadPos t) {
    StressThread<false, true, kBorder>(r.tau, &r.v, nullptr, t);
}
SIM25D_HD void StepTauVOrtThread(const T25DTask_Tau_V& r, const T25DPML*, TThreadPos t) {
    StressThread<true, true, kBorder>(r.tau, &r.v, nullptr, t);
}
SIM25D_HD void StepTauVPmlThread(const T25DTask_Tau_V& r, const T25DPML* pml, TThreadPos t) {
    GeneralLayerThread<true>(r.tau, &r.v, pml, t);
}
SIM25D_HD void StepTauVOrtPmlThread(const T25DTask_Tau_V& r, const T25DPML* pml, TThreadPos t) {
    StressThread<true, true, kConvolutional>(r.tau, &r.v, pml, t);
}

} // namespace devk
