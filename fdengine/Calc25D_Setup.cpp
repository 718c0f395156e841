// Per-cell material set-up of a plane (moduli, relaxation records, attenuation
// factors, layer coefficients) and the final scaling of the material block.
#include <cmath>
#include <cstring>

#include "elastic/ElasticForms.h"
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Quality factors at or below this count as absent.
constexpr float kNoQ = 0.01f;

// Most relaxation mechanisms a cell can have.
constexpr int kMaxMechanisms = 10;

// Most fracture sets a cell keeps in the cache (FormA reads at most three).
constexpr int kCachedFractures = 3;

// Inputs and outputs of the last cell whose moduli were computed. Process-wide:
// the first cell of a plane may reuse the last cell of the previous plane. The
// reference frequency, the time step and the elastic/visco-elastic choice are
// part of the key because the attenuation factors depend on them.
struct CellCache {
    bool valid = false;
    float ro = 0, vp = 0, vs = 0, eps = 0, del = 0, gam = 0, alpha1 = 0, phi1 = 0, qp = 0, qs = 0;
    int koltr = 0;
    float en[kCachedFractures] = {}, et[kCachedFractures] = {}, alpha2[kCachedFractures] = {},
          phi2[kCachedFractures] = {};
    double f0 = 0;
    float dt = 0;
    bool elastic = false;
    float A21[21] = {};
    float lp = 1.0f, ls = 1.0f;
    bool refused = false; // the quality factors of these inputs were refused
};
CellCache g_cellCache;
long long g_moduliComputed = 0;

// The 12 moduli that couple normal and shear strains, as (I, J) Voigt pairs.
const int kCouplings[12][2] = {{1, 4}, {2, 4}, {3, 4}, {1, 5}, {2, 5}, {3, 5},
                               {4, 5}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}};

bool SameFractures(const CellCache& k, int koltr, const float* en, const float* et, const float* alpha2,
                   const float* phi2) {
    for (int i = 0; i < koltr; ++i)
        if (!(en[i] == k.en[i] && et[i] == k.et[i] && alpha2[i] == k.alpha2[i] && phi2[i] == k.phi2[i]))
            return false;
    return true;
}

// (1 - pi/q)^(2 f0 dt) in double, stored as float.
float Factor(float q, double f0, float dt) {
    return static_cast<float>(
        std::pow(1.0 - kPi / static_cast<double>(q), 2.0 * f0 * static_cast<double>(dt)));
}

const char* SourceLine(int type) {
    switch (type) {
    case 0:
        return "SOURCE: omnidirectional.\n";
    case 1:
        return "SOURCE: inline horizontal dipole (along X).\n";
    case 2:
        return "SOURCE: crossline horizontal dipole (along Y).\n";
    case 3:
        return "SOURCE: vertical dipole (along Z).\n";
    case 4:
        return "SOURCE: inline horizontal monopole (along X).\n";
    case 5:
        return "SOURCE: crossline horizontal monopole (along Y).\n";
    case 6:
        return "SOURCE: vertical monopole (along Z).\n";
    case 7:
    case 8:
    case 9:
        return "SOURCE: double couple (shear wave source).\n";
    case 10:
        return "SOURCE: fault slip (passive seismic source).\n";
    default:
        return nullptr;
    }
}

} // namespace

long long CellModuliComputations() {
    return g_moduliComputed;
}

bool CCalc25D::ElasticAttenuationFactors(float qp, float qs, double f0, float dt, float& lp, float& ls) {
    lp = 1.0f;
    ls = 1.0f;
    // The S factor takes Qp where Qs is too small to be a shear quality factor.
    const float q = (qp > kNoQ && qs <= 4.0f) ? qp : qs;
    // Below pi the base 1 - pi/Q is negative and the power has no value.
    const bool badP = qp > kNoQ && static_cast<double>(qp) < kPi;
    const bool badS = q > kNoQ && static_cast<double>(q) < kPi;
    if (badP || badS) {
        u_Error("Error! Quality factor %g is too small for the elastic attenuation factors: a quality factor "
                "must be 0 (none) or at least pi (3.1416). Raise it or use relaxation mechanisms.\n",
                static_cast<double>(badP ? qp : q));
        return false;
    }
    if (qp > kNoQ) lp = Factor(qp, f0, dt);
    if (q > kNoQ) ls = Factor(q, f0, dt);
    return true;
}

int CCalc25D::InitCurrent(const char* name, float ro, float vp, float vs, float eps, float del, float gam,
                          float alpha1, float phi1, int koltr, const float* en, const float* et,
                          const float* alpha2, const float* phi2, float qp, float qs) {
    m_bModelScaled = false;
    const int c = CurCell();
    CellCache& k = g_cellCache;
    bool ok = true;

    // Relaxation records of the cell; cells without a quality factor keep the
    // elastic records (0, 0, 1 s).
    if (m_nL > kMaxMechanisms) {
        if (c == 0)
            u_Error("Error! %d relaxation mechanisms requested; at most %d are possible.\n", m_nL,
                    kMaxMechanisms);
        ok = false;
    } else if (m_nL > 0) {
        float kp[kMaxMechanisms], ks[kMaxMechanisms], kd[kMaxMechanisms];
        const int L = m_nL;
        for (int l = 0; l < L; ++l) {
            kp[l] = 0.0f;
            ks[l] = 0.0f;
            kd[l] = 1.0f;
        }
        bool attenuating = false;
        if (qp > 0.0f || qs > 0.0f) {
            if (qp < kNoQ) qp = 1000.0f;
            if (qs < kNoQ) qs = 1000.0f;
            attenuating = m_visco.InitViscoParams(m_dF0, L, qp, qs, kp, ks, kd, m_bApparentVelocity, vp, vs);
            if (attenuating) m_bQFound = true;
        }
        SetViscoRecords(kp, ks, kd);
    }

    // Named moduli replace the computed ones; the cell keeps its own attenuation.
    const bool named = name != nullptr && !m_mapFormUpr.empty() && SetFormUprFromDict(name);
    float lp = 1.0f, ls = 1.0f;
    if (named) {
        // Runs of named cells share their quality factors: compute (and report a
        // refusal) once per change.
        static struct {
            bool valid = false, ok = true;
            float qp = 0, qs = 0, dt = 0, lp = 1, ls = 1;
            double f0 = 0;
        } last;
        if (m_nL == 0) {
            if (!(last.valid && last.qp == qp && last.qs == qs && last.f0 == m_dF0 && last.dt == m_fDt)) {
                last.ok = ElasticAttenuationFactors(qp, qs, m_dF0, m_fDt, last.lp, last.ls);
                last.valid = true;
                last.qp = qp;
                last.qs = qs;
                last.f0 = m_dF0;
                last.dt = m_fDt;
            }
            lp = last.lp;
            ls = last.ls;
            ok = last.ok && ok;
        }
    } else {
        const bool elastic = m_nL == 0;
        const bool hit = k.valid && koltr < 4 && qp == k.qp && qs == k.qs && ro == k.ro && vp == k.vp &&
                         vs == k.vs && eps == k.eps && del == k.del && gam == k.gam && alpha1 == k.alpha1 &&
                         phi1 == k.phi1 && koltr == k.koltr && k.f0 == m_dF0 && k.dt == m_fDt &&
                         k.elastic == elastic &&
                         (koltr <= 0 || SameFractures(k, koltr, en, et, alpha2, phi2));
        if (!hit) {
            k.valid = true;
            k.ro = ro;
            k.vp = vp;
            k.vs = vs;
            k.eps = eps;
            k.del = del;
            k.gam = gam;
            k.alpha1 = alpha1;
            k.phi1 = phi1;
            k.koltr = koltr;
            k.qp = qp;
            k.qs = qs;
            k.f0 = m_dF0;
            k.dt = m_fDt;
            k.elastic = elastic;
            k.lp = 1.0f;
            k.ls = 1.0f;
            k.refused = false;
            if (elastic) k.refused = !ElasticAttenuationFactors(qp, qs, m_dF0, m_fDt, k.lp, k.ls);
            FormA(0.0f, 0.0f, ro, vp, vs, eps, del, gam, alpha1, phi1, koltr, en, et, alpha2, phi2, k.A21);
            ++g_moduliComputed;
            const int kept = koltr < kCachedFractures ? koltr : kCachedFractures;
            for (int i = 0; i < kept; ++i) {
                k.en[i] = en[i];
                k.et[i] = et[i];
                k.alpha2[i] = alpha2[i];
                k.phi2[i] = phi2[i];
            }
        }
        ok = ok && !k.refused;
        lp = k.lp;
        ls = k.ls;
        // The k-th modulus of the upper triangle by rows goes to its slot.
        int n = 0;
        for (int i = 1; i <= 6; ++i)
            for (int j = i; j <= 6; ++j)
                m_pModel[m_nCurModel + 1 + pos6x6[i - 1][j - 1]] = k.A21[n++];
    }

    m_pModel[m_nCurModel] = ro;
    PVelocity[c] = vp;
    SVelocity[c] = vs;
    Density[c] = ro;
    if (m_nL == 0 && m_bAttenuation && m_pAttsP && m_pAttsS) {
        m_pAttsP[c] = lp;
        m_pAttsS[c] = ls;
    }

    const int w = m_nPmlWidth;
    if (g_bUsePML && (m_nCurX < w || m_nCurX >= m_nx - w || m_nCurZ < w || m_nCurZ >= m_nz - w))
        pml.InitPoint(m_nCurX, m_nCurZ, m_dF0, vp, m_fDx, m_fDt);
    return ok ? 1 : 0;
}

void CCalc25D::Prepare(double suppressFreq, double t0) {
    m_dT0 = t0;
    m_dSuppressFreq = m_nSourceType == 0 ? suppressFreq : 0.0;
    CompIk2 = std::complex<float>(0.0f, static_cast<float>(static_cast<double>(m_fDx) * m_dK2));

    const size_t cells = m_pModel ? static_cast<size_t>(m_nx) * static_cast<size_t>(m_nz) : 0;
    int couplingSlots[12];
    for (int i = 0; i < 12; ++i)
        couplingSlots[i] = 1 + pos6x6[kCouplings[i][0] - 1][kCouplings[i][1] - 1];
    // A cell couples when any of the 12 coupling moduli is nonzero (or NaN).
    auto couples = [&](const float* cell) {
        for (int s : couplingSlots)
            if (!(cell[s] == 0.0f)) return true;
        return false;
    };

    m_bOrtho = true;
    for (size_t c = 0; c < cells && m_bOrtho; ++c)
        if (couples(m_pModel + 22 * c)) m_bOrtho = false;

    if (m_bModelScaled) {
        u_Warning("Warning! The cells are already prepared: Prepare was called twice for one filling; the "
                  "moduli are left as they are.\n");
    } else {
        const float q = m_fDt / m_fDx;
        const float s = q / 15000.0f;
        for (size_t c = 0; c < cells; ++c) {
            float* cell = m_pModel + 22 * c;
            for (int k = 1; k <= 21; ++k)
                cell[k] *= s;
            const float rho = cell[0];
            const float v = rho > 0.0f ? static_cast<float>(static_cast<double>(q) * 15000.0 / rho) : 0.0f;
            // Negative: nine-modulus formulas; positive: the full stencil.
            if (!(rho > 0.0f))
                cell[0] = 0.0f;
            else
                cell[0] = (!m_bOrtho && couples(cell)) ? v : -v;
        }
        m_bModelScaled = cells > 0;
    }

    if (!m_bAniso && !m_bOrtho) u_Warning("WARNING! Anisotropy detected while running isptropic simulation!");

    const char* method = nullptr;
    const bool visco = m_nL >= 1;
    if (m_bOrtho && !m_bAniso)
        method = visco ? (m_bShear ? "METHOD: 2.5D visco-elastic isotropic modeling.\n"
                                   : "METHOD: 2.5D visco-acoustic isotropic modeling.\n")
                       : (m_bShear ? "METHOD: 2.5D isotropic modeling.\n"
                                   : "METHOD: 2.5D acoustic isotropic modeling.\n");
    else if (m_bOrtho && m_bAniso)
        method = visco ? (m_bShear ? "METHOD: 2.5D visco-elastic orthorombic anisotropic modeling.\n"
                                   : "METHOD: 2.5D visco-acoustic orthorombic anisotropic modeling.\n")
                       : (m_bShear ? "METHOD: 2.5D orthorombic anisotropic modeling.\n"
                                   : "METHOD: 2.5D acoustic orthorombic anisotropic modeling.\n");
    else if (m_bAniso)
        method = visco ? (m_bShear ? "METHOD: 2.5D visco-elastic anisotropic modeling.\n"
                                   : "METHOD: 2.5D visco-acoustic anisotropic modeling.\n")
                       : (m_bShear ? "METHOD: 2.5D anisotropic modeling.\n"
                                   : "METHOD: 2.5D acoustic anisotropic modeling.\n");
    if (method) u_Print("%s", method);

    // An acoustic plane has no shear stress to drive: dipoles become monopoles of
    // the same direction, couples and the fault slip an explosion.
    if (!m_bShear) {
        if (m_nSourceType >= 1 && m_nSourceType <= 3)
            m_nSourceType += 3;
        else if (m_nSourceType >= 7 && m_nSourceType <= 10)
            m_nSourceType = 0;
    }
    if (const char* line = SourceLine(m_nSourceType)) u_Print("%s", line);
}
