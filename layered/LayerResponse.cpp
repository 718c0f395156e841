// Plane-wave response of the layer stack at one frequency over the slowness
// grid: per layer the eigen-split of the system matrix, the interface blocks
// and phase blocks folded by star products into the scattering matrix of the
// stack, read out as the up-going displacement at the top.
#include "layered/Haskel.h"

#include <cmath>
#include <new>

#include "elastic/ElasticForms.h"
#include "elastic/HaskelMath.h"
#include "foundation/Print.h"

namespace {

// omega' = 2 pi f / 1000 with the single-precision pi of the phases.
float Omega(float f) {
    return 3.1415927f * f / 500.0f;
}

float Magnitude(complex_f z) {
    return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

bool IsFinite(complex_f z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

bool AllFinite(const complex_f* v, int n) {
    for (int i = 0; i < n; i++)
        if (!IsFinite(v[i])) return false;
    return true;
}

// False after a message naming the first layer whose stiffness at f is not
// finite (an overflowing velocity, a fracture set of weakness 1).
bool CheckStiffness(const std::vector<matr6>& C, float f, const char* caller) {
    for (size_t k = 0; k < C.size(); k++)
        for (int r = 0; r < 6; r++)
            if (!AllFinite(C[k].elem[r], 6)) {
                u_Error("Error! %s: the stiffness of layer %d at %g Hz is not finite.\n", caller, int(k) + 1,
                        double(f));
                return false;
            }
    return true;
}

// Stiffness of every layer of the profile at frequency f.
std::vector<matr6> LayerStiffness(const CLayerProfile& p, float f, int f0, float profileAzimuth) {
    std::vector<matr6> C(size_t(p.n), matr6(6, 6));
    for (int i = 0; i < p.n; i++)
        FormUpr(i, f, float(f0), p.qp[i], p.qs[i], p.density[i], complex_f(p.vp[i], 0.0f),
                complex_f(p.vs[i], 0.0f), p.epsilon[i], p.delta[i], p.gamma[i], p.tilt[i], p.azimuth[i],
                p.fractCount[i], p.fractDN, p.fractDT, p.fractTilt, p.fractAzimuth, C[size_t(i)],
                profileAzimuth);
    return C;
}

// The eigen-split of layer k at a sample, formed from the stiffness.
class FormedModes {
  public:
    FormedModes(const CLayerProfile& p, float f, int f0, float profileAzimuth)
        : m_density(p.density), m_stiffness(LayerStiffness(p, f, f0, profileAzimuth)) {}

    bool Finite(float f, const char* caller) const { return CheckStiffness(m_stiffness, f, caller); }

    // False when the split into three down- and three up-going modes fails.
    bool Get(int k, int /*sample*/, float p1, float p2, matr6& inverse, complex_f* lambda, matr6& E) const {
        matr6 A(6, 6);
        FormMatrA(p1, p2, m_density[k], m_stiffness[size_t(k)], A);
        if (sobmatr6(A, lambda, E) != 0) return false;
        InverseMatrixClu(E, inverse);
        return true;
    }

  private:
    const float* m_density;
    std::vector<matr6> m_stiffness;
};

// The eigen-split of layer k at a sample, read from the tables.
class TabledModes {
  public:
    explicit TabledModes(const CModeTables& t) : m_t(t) {}

    bool Get(int k, int sample, float, float, matr6& inverse, complex_f* lambda, matr6& E) const {
        const size_t L = size_t(m_t.layers);
        const size_t m36 = size_t(sample) * 36 * L + 36 * size_t(k);
        const size_t m6 = size_t(sample) * 6 * L + 6 * size_t(k);
        for (int r = 0; r < 6; r++)
            for (int c = 0; c < 6; c++) {
                inverse.elem[r][c] = m_t.inverse[m36 + size_t(6 * r + c)];
                E.elem[r][c] = m_t.vectors[m36 + size_t(6 * r + c)];
            }
        for (int m = 0; m < 6; m++)
            lambda[m] = m_t.lambda[m6 + size_t(m)];
        // The zeros of a split that failed in the precomputation: no modes,
        // as when the split fails here.
        for (int r = 0; r < 6; r++)
            for (int c = 0; c < 6; c++)
                if (E.elem[r][c] != complex_f(0, 0)) return true;
        return false;
    }

  private:
    const CModeTables& m_t;
};

// The scattering matrix S of the stack and the mode matrix of its top layer
// at one sample. Returns the number of layers folded in: the profile's count,
// or the index of the layer whose split failed.
template <class Modes>
int FoldStack(const Modes& modes, const CLayerProfile& p, const CWaveSelection& waves, int sample, float p1,
              float p2, float omega, matr6& S, matr6& Etop) {
    matr6 inverse(6, 6), E(6, 6), Eabove(6, 6), P(6, 6), F(6, 6);
    complex_f lambda[6];
    for (int k = 0; k < p.n; k++) {
        if (!modes.Get(k, sample, p1, p2, inverse, lambda, E)) return k;
        const matr6 D = LayerPhaseBlock(lambda, p.thickness[k], omega);
        if (k == 0) {
            S = D;
            Etop = E;
        } else {
            P = inverse * Eabove; // mode amplitudes above the interface to those below
            forms6(P, F, 0);
            if (waves.krat != 0) bezkrat(F, waves.koeff);
            star(F, S, S);
            star(D, S, S);
        }
        Eabove = E;
    }
    return p.n;
}

// Amplitudes of the up-going modes arriving at the top for the down-going
// type leaving it: column d-1 of the lower-left block, conjugated.
void UpgoingAmplitudes(const matr6& S, int down, complex_f s[3]) {
    for (int m = 0; m < 3; m++)
        s[m] = std::conj(S.elem[3 + m][down - 1]);
}

// Conjugated displacement at the top of the kept up-going modes.
void Displacement(const matr6& Etop, const complex_f s[3], const bool keep[3], complex_f U[3]) {
    for (int r = 0; r < 3; r++) {
        U[r] = complex_f(0, 0);
        for (int m = 0; m < 3; m++)
            if (keep[m]) U[r] += s[m] * std::conj(Etop.elem[r][3 + m]);
    }
}

// List form: the type filter zeroes modes before the guard. False, with
// nothing appended, when an amplitude or the displacement is not finite.
bool AppendListRecord(const matr6& S, const matr6& Etop, const CWaveSelection& waves,
                      std::vector<complex_f>& list, int& count) {
    complex_f s[3];
    UpgoingAmplitudes(S, waves.down, s);
    if (!AllFinite(s, 3)) return false;
    if (waves.type == 1) s[1] = s[2] = complex_f(0, 0);
    if (waves.type == 2) s[0] = complex_f(0, 0);
    if (Magnitude(s[0]) > 2 || Magnitude(s[1]) > 1 || Magnitude(s[2]) > 1) {
        list.push_back(complex_f(kNoResponseMarker, 0.0f));
        count += 1;
        return true;
    }
    const bool all[3] = {true, true, true};
    complex_f U[3];
    Displacement(Etop, s, all, U);
    if (!AllFinite(U, 3)) return false;
    list.insert(list.end(), U, U + 3);
    count += 3;
    return true;
}

// Array form: all three amplitudes must be at most 2, then the type chooses
// the modes written. False, with nothing written, when an amplitude or the
// displacement is not finite.
bool WriteArrayRecord(const matr6& S, const matr6& Etop, const CWaveSelection& waves, int sample,
                      complex_f* X, complex_f* Y, complex_f* Z) {
    complex_f s[3];
    UpgoingAmplitudes(S, waves.down, s);
    if (!AllFinite(s, 3)) return false;
    for (const complex_f& v : s)
        if (!(Magnitude(v) <= 2)) return true;
    bool keep[3];
    switch (waves.type) {
    case 0:
        keep[0] = keep[1] = keep[2] = true;
        break;
    case 1:
        keep[0] = true;
        keep[1] = keep[2] = false;
        break;
    case 2:
        keep[0] = false;
        keep[1] = keep[2] = true;
        break;
    default:
        return true;
    }
    complex_f U[3];
    Displacement(Etop, s, keep, U);
    if (!AllFinite(U, 3)) return false;
    X[sample] = U[0];
    Y[sample] = U[1];
    Z[sample] = U[2];
    return true;
}

void ReportNotFinite(const char* caller, float f, float p1, float p2) {
    u_Error("Error! %s: the response at %g Hz is not finite at the slowness p1=%g, p2=%g s/km.\n", caller,
            double(f), double(p1), double(p2));
}

bool CheckStack(const CLayerProfile& p, const CWaveSelection& waves, const char* caller) {
    if (p.n < 1) {
        u_Error("Error! %s: the layered profile holds no layer.\n", caller);
        return false;
    }
    if (p.n > kMaxLayers) {
        u_Error("Error! %s: the layered profile holds %d layers, more than %d.\n", caller, p.n, kMaxLayers);
        return false;
    }
    if (waves.down < 1 || waves.down > 3) {
        u_Error("Error! %s: down-going wave type %d is not 1 (P), 2 or 3 (S).\n", caller, waves.down);
        return false;
    }
    return true;
}

// False after a message when a sample's response is not finite; the list
// and count are then as they were.
template <class Modes>
bool ListResponse(const Modes& modes, const CLayerProfile& p, const CSlownessGrid& grid,
                  const CWaveSelection& waves, float f, std::vector<complex_f>& list, int& count,
                  const char* caller) {
    const float omega = Omega(f);
    const size_t listSize = list.size();
    matr6 S(6, 6), Etop(6, 6);
    for (int j = 0; j < grid.n2; j++)
        for (int i = 0; i < grid.n1; i++) {
            const float p1 = grid.P1(i), p2 = grid.P2(j);
            if (!grid.Inside(p1, p2)) continue;
            if (FoldStack(modes, p, waves, j * grid.n1 + i, p1, p2, omega, S, Etop) < p.n) {
                list.push_back(complex_f(kNoResponseMarker, 0.0f));
                count += 1;
                continue;
            }
            if (!AppendListRecord(S, Etop, waves, list, count)) {
                ReportNotFinite(caller, f, p1, p2);
                list.resize(listSize);
                count = 0;
                return false;
            }
        }
    return true;
}

// False after a message when a sample's response is not finite.
template <class Modes>
bool ArrayResponse(const Modes& modes, const CLayerProfile& p, const CSlownessGrid& grid,
                   const CWaveSelection& waves, float f, complex_f* X, complex_f* Y, complex_f* Z,
                   const char* caller) {
    const float omega = Omega(f);
    matr6 S(6, 6), Etop(6, 6);
    for (int j = 0; j < grid.n2; j++)
        for (int i = 0; i < grid.n1; i++) {
            const float p1 = grid.P1(i), p2 = grid.P2(j);
            if (!grid.Inside(p1, p2)) continue;
            const int sample = j * grid.n1 + i;
            // A failed split below the top leaves the response of the layers above.
            if (FoldStack(modes, p, waves, sample, p1, p2, omega, S, Etop) == 0) continue;
            if (!WriteArrayRecord(S, Etop, waves, sample, X, Y, Z)) {
                ReportNotFinite(caller, f, p1, p2);
                return false;
            }
        }
    return true;
}

bool CheckTables(const CModeTables& t, const CLayerProfile& p, const CSlownessGrid& grid,
                 const char* caller) {
    const size_t samples = size_t(grid.Samples());
    const size_t L = size_t(p.n);
    if (t.layers != p.n || t.lambda.size() != 6 * L * samples || t.inverse.size() != 36 * L * samples ||
        t.vectors.size() != 36 * L * samples) {
        u_Error("Error! %s: the mode tables were made for another profile or slowness grid.\n", caller);
        return false;
    }
    return true;
}

} // namespace

bool CSlownessGrid::Inside(float p1, float p2) const {
    return std::sqrt(p1 * p1 + p2 * p2) <= p1max;
}

bool CModeTables::Allocate(int layerCount, int samples) {
    const size_t cells = size_t(layerCount) * size_t(samples);
    try {
        inverse.assign(36 * cells, complex_f(0, 0));
        vectors.assign(36 * cells, complex_f(0, 0));
        lambda.assign(6 * cells, complex_f(0, 0));
    } catch (const std::bad_alloc&) {
        inverse.clear();
        vectors.clear();
        lambda.clear();
        layers = 0;
        u_Error("Error! Memory Allocation Error: mode tables of %d layers at %d slownesses.\n", layerCount,
                samples);
        return false;
    }
    layers = layerCount;
    return true;
}

bool IsInBand(float f, float f0) {
    if (!(f0 > 0)) return false;
    return !(3 * f / f0 < 1 || f / f0 > 3);
}

int HaskelProgModeling_step(const CLayerProfile& layers, const CSlownessGrid& grid,
                            const CWaveSelection& waves, float f, int f0, float profileAzimuth,
                            std::vector<complex_f>& list, int& count) {
    count = 0;
    if (!CheckStack(layers, waves, "HaskelProgModeling_step")) return 0;
    if (!IsInBand(f, float(f0))) return 1;
    const char* caller = "HaskelProgModeling_step";
    const FormedModes modes(layers, f, f0, profileAzimuth);
    if (!modes.Finite(f, caller)) return 0;
    return ListResponse(modes, layers, grid, waves, f, list, count, caller) ? 1 : 0;
}

int HaskelProgModeling_step_Q(const CLayerProfile& layers, const CSlownessGrid& grid,
                              const CWaveSelection& waves, float f, int f0, float profileAzimuth,
                              std::vector<complex_f>& list, int& count) {
    return HaskelProgModeling_step(layers, grid, waves, f, f0, profileAzimuth, list, count);
}

int HaskelProgModeling_step2D_Q(const CLayerProfile& layers, const CSlownessGrid& grid,
                                const CWaveSelection& waves, float f, int f0, float profileAzimuth,
                                complex_f* X, complex_f* Y, complex_f* Z) {
    if (!CheckStack(layers, waves, "HaskelProgModeling_step2D_Q")) return 0;
    const char* caller = "HaskelProgModeling_step2D_Q";
    const FormedModes modes(layers, f, f0, profileAzimuth);
    if (!modes.Finite(f, caller)) return 0;
    return ArrayResponse(modes, layers, grid, waves, f, X, Y, Z, caller) ? 1 : 0;
}

int Haskell_Load_Data_slowness(const CLayerProfile& layers, const CSlownessGrid& grid, float f, int f0,
                               float profileAzimuth, CModeTables& tables) {
    const CWaveSelection anyWave;
    if (!CheckStack(layers, anyWave, "Haskell_Load_Data_slowness")) return 0;
    if (!CheckTables(tables, layers, grid, "Haskell_Load_Data_slowness")) return 0;
    const std::vector<matr6> C = LayerStiffness(layers, f, f0, profileAzimuth);
    if (!CheckStiffness(C, f, "Haskell_Load_Data_slowness")) return 0;
    const size_t L = size_t(layers.n);
    matr6 A(6, 6), E(6, 6), inverse(6, 6);
    complex_f lambda[6];
    for (int j = 0; j < grid.n2; j++)
        for (int i = 0; i < grid.n1; i++) {
            const float p1 = grid.P1(i), p2 = grid.P2(j);
            if (!grid.Inside(p1, p2)) continue;
            const size_t s = size_t(j * grid.n1 + i);
            for (int k = 0; k < layers.n; k++) {
                FormMatrA(p1, p2, layers.density[k], C[size_t(k)], A);
                if (sobmatr6(A, lambda, E) != 0) continue;
                InverseMatrixClu(E, inverse);
                const size_t m36 = s * 36 * L + 36 * size_t(k);
                const size_t m6 = s * 6 * L + 6 * size_t(k);
                for (int r = 0; r < 6; r++)
                    for (int c = 0; c < 6; c++) {
                        tables.inverse[m36 + size_t(6 * r + c)] = inverse.elem[r][c];
                        tables.vectors[m36 + size_t(6 * r + c)] = E.elem[r][c];
                    }
                for (int m = 0; m < 6; m++)
                    tables.lambda[m6 + size_t(m)] = lambda[m];
            }
        }
    return 1;
}

int HaskelProgModeling_step2D_WoQ(const CLayerProfile& layers, const CSlownessGrid& grid,
                                  const CWaveSelection& waves, float f, const CModeTables& tables,
                                  complex_f* X, complex_f* Y, complex_f* Z) {
    if (!CheckStack(layers, waves, "HaskelProgModeling_step2D_WoQ")) return 0;
    if (!CheckTables(tables, layers, grid, "HaskelProgModeling_step2D_WoQ")) return 0;
    return ArrayResponse(TabledModes(tables), layers, grid, waves, f, X, Y, Z,
                         "HaskelProgModeling_step2D_WoQ")
               ? 1
               : 0;
}

int HaskelProgModeling_step_WoQ(const CLayerProfile& layers, const CSlownessGrid& grid,
                                const CWaveSelection& waves, float f, const CModeTables& tables,
                                std::vector<complex_f>& list, int& count) {
    count = 0;
    if (!CheckStack(layers, waves, "HaskelProgModeling_step_WoQ")) return 0;
    if (!CheckTables(tables, layers, grid, "HaskelProgModeling_step_WoQ")) return 0;
    return ListResponse(TabledModes(tables), layers, grid, waves, f, list, count,
                        "HaskelProgModeling_step_WoQ")
               ? 1
               : 0;
}
