// Device kernels that put the wavelet into the wavefield (one thread per
// source), read the receivers out of it (one thread per receiver: the
// five-point recording of the stepping loop and a plain one from the receiver
// cell alone), and square an array for the self-test.
//
// Sources change real parts only. Stress sources subtract the sample from the
// stresses of the moment they stand for; force sources (monopoles) add it to a
// velocity. Threads share a cell when two sources do, so every change is an
// atomic addition.
#pragma once

#include "gpu/DeviceMath.h"

namespace devk {

// Sample of source thread i: the step's wavelet value times the source's
// weight, in double as the CPU forms it; false for threads past the sources.
SIM25D_HD bool SourceSample(const T25DTask_Sig& r, int i, double& sample) {
    if (i >= r.nSrc) return false;
    const double s = r.signal[r.step];
    sample = r.weight ? s * static_cast<double>(r.weight[i]) : s;
    return true;
}

SIM25D_HD void SubtractReal(TDeviceComplex* plane, int c, float s) {
    AtomicAdd(&plane[c].re, -s);
}

// Cell c and single-precision sample s of source thread t; false for threads
// past the sources.
SIM25D_HD bool SourceCellSample(const T25DTask_Sig& r, TThreadPos t, int& c, float& s) {
    const int i = ListIndex(t);
    double sample;
    if (!SourceSample(r, i, sample)) return false;
    c = r.srcCells[i];
    s = static_cast<float>(sample);
    return true;
}

// Explosion: the three normal stresses.
SIM25D_HD void ApplySigOmniThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    int c;
    float s;
    if (!SourceCellSample(r, t, c, s)) return;
    SubtractReal(r.f.t33, c, s);
    SubtractReal(r.f.t11, c, s);
    SubtractReal(r.f.t22, c, s);
}

// Stress sources subtract the sample from a stress, force sources add it to a
// velocity.
enum ESourceKind { kStressSource, kForceSource };

// The sample of source thread t into its cell of one plane.
template <ESourceKind Kind>
SIM25D_HD void InjectSample(const T25DTask_Sig& r, TDeviceComplex* plane, TThreadPos t) {
    int c;
    float s;
    if (!SourceCellSample(r, t, c, s)) return;
    if (Kind == kStressSource)
        SubtractReal(plane, c, s);
    else
        AtomicAdd(&plane[c].re, s);
}

// Dipoles along one axis: one normal stress.
SIM25D_HD void ApplySigDipXThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    InjectSample<kStressSource>(r, r.f.t11, t);
}
SIM25D_HD void ApplySigDipYThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    InjectSample<kStressSource>(r, r.f.t22, t);
}
SIM25D_HD void ApplySigDipZThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    InjectSample<kStressSource>(r, r.f.t33, t);
}

// Forces along one axis: one velocity.
SIM25D_HD void ApplySigMonXThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    InjectSample<kForceSource>(r, r.f.u1, t);
}
SIM25D_HD void ApplySigMonYThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    InjectSample<kForceSource>(r, r.f.u2, t);
}
SIM25D_HD void ApplySigMonZThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    InjectSample<kForceSource>(r, r.f.u3, t);
}

// Double couples: type 7 t13, 8 t23, 9 t12.
SIM25D_HD void ApplySigCoupleThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    InjectSample<kStressSource>(r, r.type == 8 ? r.f.t23 : (r.type == 9 ? r.f.t12 : r.f.t13), t);
}

// Slip on a fault dipping at theta in the x-z plane: the moment tensor of the
// slip (strains -a, +a along x and z and engineering shear b) through the
// cell's own scaled moduli. Sources without an angle inject nothing.
SIM25D_HD void ApplySigSlidingThread(const T25DTask_Sig& r, const T25DPML*, TThreadPos t) {
    const int i = ListIndex(t);
    double sample;
    if (i >= r.nSlip || !SourceSample(r, i, sample)) return;
    const double theta = r.slip[i];
    const float a = static_cast<float>(0.005 * sample * sin(theta));
    const float b = static_cast<float>(0.01 * sample * cos(theta));
    const int c = r.srcCells[i];
    const long long plane = static_cast<long long>(r.width) * r.height;
    auto at = [&](int p) { return r.model[p * plane + c]; };
    const float c11 = at(kPlaneA11), c12 = at(kPlaneA12), c13 = at(kPlaneA13), c15 = at(kPlaneA15);
    const float c23 = at(kPlaneA23), c25 = at(kPlaneA25), c33 = at(kPlaneA33), c35 = at(kPlaneA35);
    const float c55 = at(kPlaneA55);
    SubtractReal(r.f.t11, c, (c13 - c11) * a + c15 * b);
    SubtractReal(r.f.t33, c, (c33 - c13) * a + c35 * b);
    SubtractReal(r.f.t13, c, (c35 - c15) * a + c55 * b);
    SubtractReal(r.f.t22, c, (c23 - c12) * a + c25 * b);
}

// Writes receiver i's readings into rows rowFirst..rowLast of the record:
// real parts into sub-buffers 0..3 (u3, u1, u2, normal stress), imaginary
// parts into 4..7.
SIM25D_HD void WriteReceiverRows(const T25DTask_Seis& r, int i, cplx v1, cplx v2, cplx v3, cplx n) {
    const float values[kSeisBuffers] = {v3.r, v1.r, v2.r, n.r, v3.i, v1.i, v2.i, n.i};
    for (int row = r.rowFirst; row <= r.rowLast; ++row) {
        const long long o = static_cast<long long>(row) * r.nRec + i;
        for (int k = 0; k < kSeisBuffers; ++k)
            r.seis[k][o] = values[k];
    }
}

// The normal-stress reading of cell c: t11 + t22 + t33 at the cell alone.
SIM25D_HD cplx NormalSum(const T25DTask_Seis& r, int c) {
    return (Load(r.f.t11[c]) + Load(r.f.t22[c])) + Load(r.f.t33[c]);
}

// Receiver r: the sum of each velocity over the cell and its four in-plane
// neighbours (none for a receiver on the top or bottom row, whose neighbours
// leave the plane) and the normal-stress sum at the cell.
SIM25D_HD void RecordSeisAvgThread(const T25DTask_Seis& r, const T25DPML*, TThreadPos t) {
    const int i = ListIndex(t);
    if (i >= r.nRec) return;
    const int c = r.recCells[i];
    cplx v1 = Zero(), v2 = Zero(), v3 = Zero(), n = Zero();
    if (c >= 0) {
        const int W = r.width;
        const int iz = c / W;
        if (iz >= 1 && iz <= r.nz - 2) {
            auto five = [c, W](const TDeviceComplex* p) {
                return Load(p[c]) + Load(p[c - 1]) + Load(p[c + 1]) + Load(p[c - W]) + Load(p[c + W]);
            };
            v1 = five(r.f.u1);
            v2 = five(r.f.u2);
            v3 = five(r.f.u3);
        }
        n = NormalSum(r, c);
    }
    WriteReceiverRows(r, i, v1, v2, v3, n);
}

// Receiver r from its cell alone, in the units of the five-point recording so
// that the download reads both alike: each velocity five times over (the sum
// that a field uniform about the receiver gives), the normal-stress sum at the
// cell. Reads no neighbour, so a receiver on any row of the plane records.
SIM25D_HD void RecordSeisThread(const T25DTask_Seis& r, const T25DPML*, TThreadPos t) {
    const int i = ListIndex(t);
    if (i >= r.nRec) return;
    const int c = r.recCells[i];
    cplx v1 = Zero(), v2 = Zero(), v3 = Zero(), n = Zero();
    if (c >= 0) {
        v1 = 5.0f * Load(r.f.u1[c]);
        v2 = 5.0f * Load(r.f.u2[c]);
        v3 = 5.0f * Load(r.f.u3[c]);
        n = NormalSum(r, c);
    }
    WriteReceiverRows(r, i, v1, v2, v3, n);
}

// Self-test: a[i] = a[i]^2.
SIM25D_HD void SquareArrayThread(const TSquareTask& r, const T25DPML*, TThreadPos t) {
    const int i = ListIndex(t);
    if (i < r.n) r.a[i] = r.a[i] * r.a[i];
}

} // namespace devk
