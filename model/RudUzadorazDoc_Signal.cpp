// The document's source wavelet on the computation time step, and the
// accessors through which run control writes the wavelet file.
#include "model/RudUzadorazDoc.h"

#include <cmath>
#include <new>

#include "model/ModelGlobals.h"

namespace {

// Samples below this magnitude (after normalisation to 1e6) are trimmed off
// the ends of the wavelet.
const double kTrimLevel = 10;
const double kPeakLevel = 1000000;

} // namespace

bool CRudUzadorazDoc::PrepareSignal(bool monopole) {
    CDocHeader& h = m_Header;
    const double dt = h.Range(RG_G, RA_T).step;
    const double f = h.Range(RG_S, RA_T).step;
    const double d0 = m_dSignT1;
    // The table is dropped with its count on every failure, so that nobody
    // reads samples through a null pointer afterwards.
    auto dropTable = [this]() {
        delete[] m_pSignTbl;
        m_pSignTbl = nullptr;
        m_nSignTbl = 0;
    };

    CSignal signal;
    int count = m_nSignTbl;
    if (!signal.CreateSignal(m_nPrSig, m_nSignMinPhase, h.m_Gcn[1], dt, f, m_dFi0, m_dSuprCoef, count,
                             m_pSignTbl, m_dSignDT, d0)) {
        u_Error("Error! Error creating signal!\n");
        dropTable();
        return false;
    }
    if (!(dt > 0)) {
        u_Error("Error! Time step %g s of the computation (\"gt=\" step) must be above 0.\n", dt);
        dropTable();
        return false;
    }

    const double length = std::fmin(signal.GetMaxTime(), signal.m_dPeakTime + h.Range(RG_G, RA_T).max);
    int n = int(std::ceil(length / dt) + 0.1);
    if (n < 1) {
        dropTable();
        return false;
    }
    double* samples = new (std::nothrow) double[size_t(n)];
    if (samples == nullptr) {
        u_Error("Error! Memory Allocation Error: %d samples of the signal.\n", n);
        dropTable();
        return false;
    }

    const bool fixedDelay = m_nPrSig == 3 && d0 != 0;
    double delay = fixedDelay ? d0 : 0;
    double D = 0;
    for (int i = 0; i < n; i++) {
        samples[i] = signal.GetSignal(i * dt);
        if (std::fabs(samples[i]) > D) {
            D = std::fabs(samples[i]);
            if (!fixedDelay) delay = i * dt;
        }
    }
    if (D == 0) {
        delete[] samples;
        dropTable();
        return false;
    }
    const double scale = -kPeakLevel / D;
    for (int i = 0; i < n; i++)
        samples[i] *= scale;

    while (n > 1 && std::fabs(samples[n - 1]) < kTrimLevel)
        n--;
    int o = 0;
    while (o < n && std::fabs(samples[o]) < kTrimLevel)
        o++;
    if (o > 1) {
        for (int i = o; i < n; i++)
            samples[i - o] = samples[i];
        n -= o;
        delay -= o * dt;
    }

    // A quarter period moves the reference time of the symmetric wavelets
    // onto their first break.
    const double q = 0.25 / f;
    if ((m_nPrSig == 1 || m_nPrSig == 2) && (IsSurfaceInvisible() || monopole))
        delay += q;
    else if (m_nPrSig == 4) {
        if (h.m_Gcn[1] == 0)
            delay -= q;
        else if (h.m_Gcn[1] == 1 || h.m_Gcn[1] == 2)
            delay += q;
    }

    delete[] m_pSignTbl;
    m_pSignTbl = samples;
    m_nSignTbl = n;
    m_dSignDT = dt;
    m_dSignT1 = delay;
    h.Range(RG_G, RA_T).min = -delay;
    return true;
}

int GetSignalLength() {
    return g_Doc.m_nSignTbl;
}

float GetSignalValue(int i, bool derivative) {
    const int count = g_Doc.m_nSignTbl;
    const double* s = g_Doc.m_pSignTbl;
    if (s == nullptr || i < 0 || i >= count) return 0;
    const bool special = g_Doc.m_nPrSig == 4;
    if (i > 0 && derivative != special) return float(s[i - 1] - s[i]);
    return float(special ? s[i] : -s[i]);
}

int GetSignalFrom() {
    const DOC_RANGE& ft = g_Doc.m_Header.Range(RG_F, RA_T);
    return -int(ft.min / ft.step + 0.5);
}

int GetSignalTo() {
    const DOC_RANGE& ft = g_Doc.m_Header.Range(RG_F, RA_T);
    const double dt = g_Doc.m_Header.Range(RG_G, RA_T).step;
    return int(((g_Doc.m_nSignTbl - 1) * dt - ft.min) / ft.step + 0.5);
}
