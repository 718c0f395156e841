// Fit of the relaxation mechanisms to a constant quality factor and the velocity dispersion they imply.
#include "fdengine/ViscoCalc.h"

#include <cmath>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// s(Q) = sqrt(1 + 1/Q^2) - 1/Q: omega*tau_sigma of a mechanism whose lowest
// quality factor Q lies at angular frequency omega.
double RelaxationS(double Q) {
    return std::sqrt(1.0 + 1.0 / (Q * Q)) - 1.0 / Q;
}

// Real part of the principal square root of m, scaled so that |m| neither
// overflows nor underflows.
double SqrtRealPart(std::complex<double> m) {
    const double re = m.real();
    const double im = m.imag();
    if (re == 0.0) return std::sqrt(std::fabs(im) / 2.0);
    const double big = std::fmax(std::fabs(re), std::fabs(im));
    const double r = re / big;
    const double i = im / big;
    const double modulus = big * std::sqrt(r * r + i * i);
    const double t = std::sqrt(2.0 * (std::fabs(re) + modulus));
    return re > 0.0 ? t / 2.0 : std::fabs(im) / t;
}

// Complex modulus ratio M(w) = 1 - L + sum_l (1 + i w te_l)/(1 + i w ts_l) of L
// mechanisms relative to the relaxed modulus.
std::complex<double> ModulusRatio(double w, int L, const double* tauEps, const double* tauSigma) {
    std::complex<double> m(1.0 - L, 0.0);
    for (int l = 0; l < L; ++l)
        m += std::complex<double>(1.0, w * tauEps[l]) / std::complex<double>(1.0, w * tauSigma[l]);
    return m;
}

// Least-squares misfit between the model quality factor of L mechanisms with
// per-mechanism factor Q0 and the target Q over the evaluation band.
double Q0Misfit(double Q0, double Q, int L, bool shear, const std::vector<double>& wMech,
                const std::vector<double>& wEval) {
    const double s = (std::sqrt(Q0 * Q0 + 1.0) - 1.0) / Q0;
    std::vector<double> tauSigma(L), tauEps(L);
    for (int l = 0; l < L; ++l) {
        tauSigma[l] = s / wMech[l];
        tauEps[l] = shear ? (s * Q0 + 1.0) / ((Q0 - s) * wMech[l]) : 1.0 / (s * wMech[l]);
    }
    double error = 0.0;
    for (double w : wEval) {
        const std::complex<double> m = ModulusRatio(w, L, tauEps.data(), tauSigma.data());
        const double misfit = m.real() / m.imag() - Q;
        error += misfit * misfit;
    }
    return error;
}

} // namespace

TViscoG::TViscoG() : r11(0.0f), r22(0.0f), r33(0.0f), r23(0.0f), r13(0.0f), r12(0.0f) {}

CViscoCalc::CViscoCalc()
    : m_dVpIn(0), m_dVsIn(0), m_dVpOut(0), m_dVsOut(0), m_dQpKey(0), m_dQsKey(0), m_dQ0pCache(0),
      m_dQ0sCache(0), m_dQ0p(0), m_dQ0s(0) {}

double ViscoMechanismFactor(int l, int L) {
    if (L < 2) return 1.0; // a single mechanism sits at the reference frequency
    if (L == 2) return l == 0 ? 2.0 / 7.0 : 3.5;
    return std::pow(8.0, 2.0 * l / (L - 1) - 1.0);
}

double CViscoCalc::GetMinQ0(double f0, double Q, int L, bool shear) {
    if (L < 2) return Q; // one mechanism has exactly Q at its own frequency
    const double w0 = 2.0 * 3.14159265 * f0;
    std::vector<double> wMech(L);
    for (int l = 0; l < L; ++l)
        wMech[l] = ViscoMechanismFactor(l, L) * w0;
    std::vector<double> wEval(101);
    for (int j = 0; j <= 100; ++j)
        wEval[j] = w0 / 4.0 + (j - 1) * (2.0 * w0 - w0 / 4.0) / 100.0;

    // Trials on a grid of step 0.015 Q starting at Q/2. The first 100 trials span
    // Q/2 to 1.985 Q; with many mechanisms the optimum lies above that range, so
    // the search carries on along the same grid for as long as the last trial is
    // the best one, and the result is always a minimum inside the searched range.
    const double step = (2.0 * Q - Q / 2.0) / 100.0;
    double bestError = 1e11;
    double bestQ0 = 0.0;
    int bestK = -1;
    const int kMax = 100000; // a bound far above any optimum (Q0 < 1500 Q)
    for (int k = 0; k < kMax; ++k) {
        if (k >= 100 && bestK != k - 1) break;
        const double Q0 = Q / 2.0 + k * step;
        const double error = Q0Misfit(Q0, Q, L, shear, wMech, wEval);
        if (error < bestError) {
            bestError = error;
            bestQ0 = Q0;
            bestK = k;
        }
    }
    return bestQ0;
}

double CViscoCalc::CachedQ0(double f0, float Q, int L, bool shear, double& key, double& cache) {
    if (Q != key) {
        // A single mechanism takes Q itself; a factor below 0.01 has no fit.
        cache = L == 1 ? Q : (Q >= 0.01f ? GetMinQ0(f0, Q, L, shear) : 0.0);
        key = Q;
    }
    return cache;
}

int CViscoCalc::GetCorrectedVelocity(double f0, int L, float Qp, float Qs, float vp, float vs, float& vpOut,
                                     float& vsOut) {
    if (std::fabs(m_dVpIn - vp) <= 0.001 && std::fabs(m_dVsIn - vs) <= 0.001 &&
        std::fabs(m_dQpKey - Qp) <= 0.001 && std::fabs(m_dQsKey - Qs) <= 0.001) {
        vpOut = static_cast<float>(m_dVpOut);
        vsOut = static_cast<float>(m_dVsOut);
        return 0;
    }
    vpOut = vp;
    vsOut = vs;
    m_dVpIn = vp;
    m_dVsIn = vs;

    m_dQ0p = CachedQ0(f0, Qp, L, false, m_dQpKey, m_dQ0pCache);
    m_dQ0s = CachedQ0(f0, Qs, L, true, m_dQsKey, m_dQ0sCache);

    const double w0 = 2.0 * kPi * f0;
    const double s = RelaxationS(m_dQ0p);
    std::vector<double> tauSigma(L), tauEpsP(L), tauEpsS(L);
    for (int l = 0; l < L; ++l) {
        // A single mechanism sits at the reference frequency itself.
        const double wl = L == 1 ? w0 : w0 * std::pow(8.0, 2.0 * l / (L - 1) - 1.0);
        tauSigma[l] = s / wl;
        tauEpsP[l] = 1.0 / (wl * wl * tauSigma[l]);
        tauEpsS[l] = (1.0 + m_dQ0s * wl * tauSigma[l]) / (wl * (m_dQ0s - wl * tauSigma[l]));
    }
    if (Qp > 0) {
        const double root = SqrtRealPart(ModulusRatio(w0, L, tauEpsP.data(), tauSigma.data()));
        vpOut = vp / static_cast<float>(root);
    }
    if (Qs > 0) {
        const double root = SqrtRealPart(ModulusRatio(w0, L, tauEpsS.data(), tauSigma.data()));
        vsOut = vs / static_cast<float>(root);
    }
    const float vsLimit = static_cast<float>(vpOut / std::sqrt(2.0));
    if (vsOut > vsLimit) vsOut = vsLimit;
    m_dVpOut = vpOut;
    m_dVsOut = vsOut;
    return 0;
}

bool CViscoCalc::InitViscoParams(double f0, int L, float Qp, float Qs, float* kp, float* ks, float* kd,
                                 bool correctVelocity, float& vp, float& vs) {
    for (int l = 0; l < L; ++l) {
        kp[l] = 0.0f;
        ks[l] = 0.0f;
        kd[l] = 1.0f;
    }
    if (!(Qp > 0.01f) && !(Qs > 0.01f)) return false;
    if (Qp < 0.01f) Qp = 1000.0f;
    if (Qs < 0.01f) Qs = 1000.0f;
    if (correctVelocity) {
        const float vpIn = vp;
        const float vsIn = vs;
        GetCorrectedVelocity(f0, L, Qp, Qs, vpIn, vsIn, vp, vs);
    }
    const double w = 6.2831853 * f0;

    if (L == 1) {
        const float sf = std::sqrt(1.0f + 1.0f / (Qp * Qp)) - 1.0f / Qp;
        const double tauSigma = sf / w;
        const double tauEpsS = (1.0 + Qs * w * tauSigma) / (w * Qs - w * w * tauSigma);
        kd[0] = static_cast<float>(tauSigma);
        kp[0] = static_cast<float>(1.0 / ((w * tauSigma) * (w * tauSigma))) - 1.0f;
        ks[0] = static_cast<float>(tauEpsS / tauSigma) - 1.0f;
        return true;
    }

    m_dQ0p = CachedQ0(f0, Qp, L, false, m_dQpKey, m_dQ0pCache);
    m_dQ0s = CachedQ0(f0, Qs, L, true, m_dQsKey, m_dQ0sCache);

    for (int l = 0; l < L; ++l) {
        // With three mechanisms the middle one is made weaker, which flattens the
        // model Q between the outer two.
        const double scale = (L == 3 && l == 1) ? 1.176 : 1.0;
        const double s = RelaxationS(scale * m_dQ0p);
        const double q0s = scale * m_dQ0s;
        const double wl = ViscoMechanismFactor(l, L) * w;
        const double tauSigma = s / wl;
        kd[l] = static_cast<float>(tauSigma);
        kp[l] = static_cast<float>((1.0 / (s * wl)) / tauSigma - 1.0);
        ks[l] = static_cast<float>(((q0s * s + 1.0) / ((q0s - s) * wl)) / tauSigma - 1.0);
    }
    return true;
}
