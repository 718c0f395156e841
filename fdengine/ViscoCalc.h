// Relaxation parameters of the generalized standard linear solid that models attenuation.
#pragma once

#include <complex>

// Relaxation record of one cell and mechanism, read by the visco-elastic stress
// updates and uploaded to the GPU as it is (three floats, 12 bytes).
struct TViscoM_GPU {
    float kp; // tau_eps,P / tau_sigma - 1: strength of the mechanism on the dilatational part
    float ks; // tau_eps,S / tau_sigma - 1: strength on the shear part
    float kd; // tau_sigma, stress relaxation time of the mechanism, s
};

// A cell attenuates unless its first record is the elastic record (0, 0, 1 s)
// that the set-up leaves in cells without a quality factor. (The relaxation time
// alone cannot tell: a slow mechanism at a low reference frequency has kd >= 1 s.)
inline bool IsAttenuatingRecord(const TViscoM_GPU& r) {
    return !(r.kp == 0.0f && r.ks == 0.0f && r.kd == 1.0f);
}

// Memory variables of one cell and mechanism (CPU path only), one per stress
// component, in the units of the scaled stresses.
struct TViscoG {
    TViscoG();
    std::complex<float> r11, r22, r33, r23, r13, r12;
};

// CViscoCalc turns a cell's quality factors into the records of L relaxation
// mechanisms and, on request, its reference-frequency velocities into relaxed
// velocities. It caches the last fit and the last velocity correction so that
// runs of cells with equal factors pay for one fit; it is used on the main
// thread only, during the cell set-up.
class CViscoCalc {
  public:
    CViscoCalc();

    // Fills kp, ks, kd (L entries each) for a cell with quality factors Qp, Qs at
    // the reference frequency f0 (Hz). With correctVelocity, vp and vs (m/s) are
    // replaced by the relaxed velocities. Returns true for an attenuating cell,
    // false (records left at 0, 0, 1.0) when neither factor exceeds 0.01. The
    // result, not kd, tells an attenuating cell: at reference frequencies of
    // about 1 Hz and below the slowest mechanism's kd reaches 1 s and more.
    bool InitViscoParams(double f0, int L, float Qp, float Qs, float* kp, float* ks, float* kd,
                         bool correctVelocity, float& vp, float& vs);

    // Per-mechanism quality factor Q0 with which L mechanisms spread from f0/8 to
    // 8 f0 best reproduce the constant target Q around f0 (least squares); shear
    // selects the S form of the strain relaxation time. For L < 2 it is Q.
    static double GetMinQ0(double f0, double Q, int L, bool shear);

    // Relaxed velocities for vp, vs (m/s) given at f0 with factors Qp, Qs; the
    // shear velocity is held at or below vp/sqrt(2). Returns 0.
    int GetCorrectedVelocity(double f0, int L, float Qp, float Qs, float vp, float vs, float& vpOut,
                             float& vsOut);

    double m_dVpIn, m_dVsIn;         // inputs of the last velocity correction, m/s
    double m_dVpOut, m_dVsOut;       // its corrected velocities, m/s
    double m_dQpKey, m_dQsKey;       // quality factors of the cached fits
    double m_dQ0pCache, m_dQ0sCache; // the cached fitted Q0
    double m_dQ0p, m_dQ0s;           // Q0 of the current computation

  private:
    // Q0 for the factor Q, fitted only when Q differs from key; key and cache
    // keep the last factor and its fit.
    static double CachedQ0(double f0, float Q, int L, bool shear, double& key, double& cache);
};

// Angular frequency factor of mechanism l of L relative to the reference:
// 1 for one mechanism, (2/7, 3.5) for two, else 8^(2l/(L-1) - 1).
double ViscoMechanismFactor(int l, int L);
