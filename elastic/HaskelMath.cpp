// Layer system matrix, eigen-split into up- and down-going waves, interface
// blocks, star product, slowness fan and matrix exponential.
#include "elastic/HaskelMath.h"

#include <cmath>
#include <utility>

#include "elastic/Eigen.h"
#include "foundation/CString.h"

namespace {

typedef std::complex<float> cfloat;

// Complex product with a fixed grouping, (ar*br - ai*bi, ar*bi + ai*br),
// without the library's NaN recovery.
inline cfloat Mul(cfloat a, cfloat b) {
    return cfloat(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// Thresholds of the split: flux indicators within kFluxZero of zero are
// evanescent modes, and real parts of eigenvalues beyond kSlownessZero count
// as propagating when the split is checked. Displacement components within
// kSignTolerance of zero do not decide an eigenvector's sign.
constexpr float kFluxZero = 1e-5f;
constexpr float kSlownessZero = 1e-4f;
constexpr float kSignTolerance = 1e-5f;

// Double-precision work arrays of the eigen-solver, 1-based.
struct EigenWork {
    double AR[7][7] = {};
    double AI[7][7] = {};
    double WR[7] = {};
    double WI[7] = {};
    double ZR[7][7] = {};
    double ZI[7][7] = {};
    double SCALE[7] = {};
    int IERR = 0;
};

// Eigen-decomposition of the full 6x6 of A; returns the solver's indicator.
int SolveEigen(const matr6& A, EigenWork& w) {
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            w.AR[i + 1][j + 1] = A.elem[i][j].real();
            w.AI[i + 1][j + 1] = A.elem[i][j].imag();
        }
    CEIGEN(w.AR, w.AI, 6, 6, 1, w.WR, w.WI, w.ZR, w.ZI, w.SCALE, &w.IERR);
    return w.IERR;
}

cfloat Eigenvalue(const EigenWork& w, int k) {
    return cfloat(static_cast<float>(w.WR[k + 1]), static_cast<float>(w.WI[k + 1]));
}

cfloat EigenvectorElement(const EigenWork& w, int i, int k) {
    return cfloat(static_cast<float>(w.ZR[i + 1][k + 1]), static_cast<float>(w.ZI[i + 1][k + 1]));
}

matr6 Block(const matr6& M, int row0, int col0) {
    matr6 b(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b.elem[i][j] = M.elem[row0 + i][col0 + j];
    return b;
}

void PutBlock(matr6& M, int row0, int col0, const matr6& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M.elem[row0 + i][col0 + j] = b.elem[i][j];
}

// I - X for a 3x3 block.
matr6 IdentityMinus(const matr6& X) {
    matr6 r(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r.elem[i][j] = -X.elem[i][j];
            if (i == j) r.elem[i][j] += 1.0f;
        }
    return r;
}

matr6 Plus(const matr6& X, const matr6& Y) {
    matr6 r(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.elem[i][j] = X.elem[i][j] + Y.elem[i][j];
    return r;
}

matr6 Inverse3(const matr6& X) {
    matr6 r(3, 3);
    InverseMatrixClu(X, r);
    return r;
}

// 3x3 block of stiffness elements named by 1-based Voigt pairs; every pair is
// given with m <= n, so only the upper triangle of C is read.
matr6 StiffnessBlock(const matr6& C, const int pairs[3][3][2]) {
    matr6 b(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b.elem[i][j] = C.elem[pairs[i][j][0] - 1][pairs[i][j][1] - 1];
    return b;
}

// Bubble sort of positions [first, last] of the split's parallel arrays by the
// given key, descending; neighbours change places only when strictly out of
// order, so ties keep their order and NaN keys stay where they are.
template <typename Key>
void SortDescending(int first, int last, cfloat* lam, float* flux, int* idx, Key key) {
    for (int pass = first; pass < last; ++pass)
        for (int j = first; j < last - (pass - first); ++j)
            if (key(j) < key(j + 1)) {
                std::swap(lam[j], lam[j + 1]);
                std::swap(flux[j], flux[j + 1]);
                std::swap(idx[j], idx[j + 1]);
            }
}

// Sign of a unit-displacement column: the vertical displacement, or else the
// first clearly nonzero horizontal one, is not negative.
bool NeedsSignFlip(const cfloat* v) {
    return v[2].real() < -kSignTolerance ||
           (v[2].real() < kSignTolerance && (v[0].real() < -kSignTolerance || v[1].real() < -kSignTolerance));
}

// The solver leaves an eigenvector's complex phase to whichever component it
// found largest. A propagating mode of a lossless layer has a real
// displacement, so the sign rule alone fixes it; an evanescent mode has
// components in quadrature (for P, horizontal p against vertical i kappa).
// Its phase is turned so that u.u (no conjugate) is real and positive, which
// makes the displacement the real direction (p, q) of the wave with its
// complex vertical slowness q, then the sign rule applies as to any mode.
void FixEvanescentPhase(cfloat* v) {
    const std::complex<double> uu = std::complex<double>(v[0]) * std::complex<double>(v[0]) +
                                    std::complex<double>(v[1]) * std::complex<double>(v[1]) +
                                    std::complex<double>(v[2]) * std::complex<double>(v[2]);
    // Nearly circular polarisations have no such direction: left as found.
    if (std::abs(uu) < 1e-3) return;
    const std::complex<double> turn = std::polar(1.0, -0.5 * std::arg(uu));
    for (int i = 0; i < 6; ++i)
        v[i] = cfloat(std::complex<double>(v[i]) * turn);
    if (NeedsSignFlip(v))
        for (int i = 0; i < 6; ++i)
            v[i] = -v[i];
}

} // namespace

void FormMatrA(float p1, float p2, float ro, const matr6& C, matr6& A) {
    // Blocks c_ijkl of the stiffness tensor, as Voigt pairs (row, column).
    static const int kT[3][3][2] = {
        {{5, 5}, {4, 5}, {3, 5}}, {{4, 5}, {4, 4}, {3, 4}}, {{3, 5}, {3, 4}, {3, 3}}};
    static const int kR1[3][3][2] = {
        {{1, 5}, {1, 4}, {1, 3}}, {{5, 6}, {4, 6}, {3, 6}}, {{5, 5}, {4, 5}, {3, 5}}};
    static const int kR2[3][3][2] = {
        {{5, 6}, {4, 6}, {3, 6}}, {{2, 5}, {2, 4}, {2, 3}}, {{4, 5}, {4, 4}, {3, 4}}};
    static const int kR1t[3][3][2] = {
        {{1, 5}, {5, 6}, {5, 5}}, {{1, 4}, {4, 6}, {4, 5}}, {{1, 3}, {3, 6}, {3, 5}}};
    static const int kR2t[3][3][2] = {
        {{5, 6}, {2, 5}, {4, 5}}, {{4, 6}, {2, 4}, {4, 4}}, {{3, 6}, {2, 3}, {3, 4}}};
    static const int kQ11[3][3][2] = {
        {{1, 1}, {1, 6}, {1, 5}}, {{1, 6}, {6, 6}, {5, 6}}, {{1, 5}, {5, 6}, {5, 5}}};
    static const int kQ12[3][3][2] = {
        {{1, 6}, {1, 2}, {1, 4}}, {{6, 6}, {2, 6}, {4, 6}}, {{5, 6}, {2, 5}, {4, 5}}};
    static const int kQ21[3][3][2] = {
        {{1, 6}, {6, 6}, {5, 6}}, {{1, 2}, {2, 6}, {2, 5}}, {{1, 4}, {4, 6}, {4, 5}}};
    static const int kQ22[3][3][2] = {
        {{6, 6}, {2, 6}, {4, 6}}, {{2, 6}, {2, 2}, {2, 4}}, {{4, 6}, {2, 4}, {4, 4}}};

    const matr6 T = StiffnessBlock(C, kT);
    const matr6 R1 = StiffnessBlock(C, kR1);
    const matr6 R2 = StiffnessBlock(C, kR2);
    const matr6 R1t = StiffnessBlock(C, kR1t);
    const matr6 R2t = StiffnessBlock(C, kR2t);
    const matr6 Q11 = StiffnessBlock(C, kQ11);
    const matr6 Q12 = StiffnessBlock(C, kQ12);
    const matr6 Q21 = StiffnessBlock(C, kQ21);
    const matr6 Q22 = StiffnessBlock(C, kQ22);

    const matr6 V = Inverse3(T);
    const matr6 P1 = V * R1t;
    const matr6 P2 = V * R2t;
    const matr6 S11 = (R1 * V) * R1t;
    const matr6 S22 = (R2 * V) * R2t;
    const matr6 S12 = (R1 * V) * R2t;
    const matr6 S21 = (R2 * V) * R1t;

    const float w11 = p1 * p1;
    const float w12 = p1 * p2;
    const float w22 = p2 * p2;

    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            A.elem[i][j] = -(p1 * P1.elem[i][j]) - p2 * P2.elem[i][j];
            A.elem[i][3 + j] = -V.elem[i][j];
            A.elem[3 + i][3 + j] = -(p1 * P1.elem[j][i]) - p2 * P2.elem[j][i];
            cfloat sum = (w11 * (S11.elem[i][j] - Q11.elem[i][j]) + w22 * (S22.elem[i][j] - Q22.elem[i][j])) +
                         w12 * (S12.elem[i][j] - Q12.elem[i][j]) + w12 * (S21.elem[i][j] - Q21.elem[i][j]);
            A.elem[3 + i][j] = -sum;
            if (i == j) A.elem[3 + i][j].real(A.elem[3 + i][j].real() - ro);
        }
}

int sobmatr6(const matr6& A, std::complex<float>* lambda, matr6& E, int* pIerr) {
    for (int k = 0; k < 6; ++k) {
        lambda[k] = cfloat(0.0f, 0.0f);
        for (int i = 0; i < 6; ++i)
            E.elem[i][k] = cfloat(0.0f, 0.0f);
    }

    EigenWork w;
    const int ierr = SolveEigen(A, w);
    if (pIerr) *pIerr = ierr;
    if (ierr != 0) return 1;

    cfloat lam[6];
    cfloat vec[6][6]; // vec[k][i]: element i of the solver's column k
    for (int k = 0; k < 6; ++k) {
        lam[k] = Eigenvalue(w, k);
        for (int i = 0; i < 6; ++i)
            vec[k][i] = EigenvectorElement(w, i, k);
    }

    // Unit displacement part, signed so that the vertical (or else the first
    // clearly nonzero horizontal) displacement is not negative.
    for (int k = 0; k < 6; ++k) {
        cfloat* v = vec[k];
        float s = v[0].real() * v[0].real() + v[0].imag() * v[0].imag();
        s += v[1].real() * v[1].real() + v[1].imag() * v[1].imag();
        s += v[2].real() * v[2].real() + v[2].imag() * v[2].imag();
        if (s < 1e-30f) {
            u_Print("Error : eigenvector equal zero!");
            break;
        }
        float f = 1.0f / std::sqrt(s);
        if (NeedsSignFlip(v)) f = -f;
        for (int i = 0; i < 6; ++i)
            v[i] = f * v[i];
    }

    // Energy-flux indicator: minus displacement times conjugated traction.
    // It does not depend on the phase of a column, which is fixed after it.
    float flux[6];
    int nPlus = 0;
    int nZero = 0;
    int nMinus = 0;
    for (int k = 0; k < 6; ++k) {
        const cfloat* v = vec[k];
        cfloat F = Mul(v[0], std::conj(v[3])) + Mul(v[1], std::conj(v[4]));
        F = -(F + Mul(v[2], std::conj(v[5])));
        flux[k] = F.real();
        if (flux[k] > kFluxZero)
            ++nPlus;
        else if (flux[k] < -kFluxZero)
            ++nMinus;
        else if (std::fabs(flux[k]) <= kFluxZero)
            ++nZero;
    }
    if (nPlus + nZero + nMinus != 6) u_Print("sobmatr6: Error in sorting egenvalues");
    for (int k = 0; k < 6; ++k)
        if (std::fabs(flux[k]) <= kFluxZero) FixEvanescentPhase(vec[k]);

    int idx[6] = {0, 1, 2, 3, 4, 5};
    SortDescending(0, 5, lam, flux, idx, [&](int j) { return flux[j]; });
    SortDescending(0, nPlus - 1, lam, flux, idx, [&](int j) { return lam[j].real(); });
    SortDescending(nPlus + nZero, 5, lam, flux, idx, [&](int j) { return lam[j].real(); });
    SortDescending(nPlus, nPlus + nZero - 1, lam, flux, idx, [&](int j) { return lam[j].imag(); });
    // A mode varies with depth as exp(i omega lambda z): the evanescent modes
    // with Im lambda > 0 decay downwards and join the first triple, those with
    // Im lambda < 0 decay upwards and join the second. Each half is reversed
    // so that, after the first triple is reversed below, both triples list
    // their evanescent modes by decreasing |Im lambda|.
    const int half = nZero / 2;
    for (int t = 0; t < half / 2; ++t)
        for (int start : {nPlus, nPlus + half}) {
            const int a = start + t, b = start + half - 1 - t;
            std::swap(lam[a], lam[b]);
            std::swap(flux[a], flux[b]);
            std::swap(idx[a], idx[b]);
        }

    // The first triple is reversed so that each triple runs fastest first.
    static const int kArrange[6] = {2, 1, 0, 3, 4, 5};
    float fluxOut[6];
    for (int j = 0; j < 6; ++j) {
        const int pos = kArrange[j];
        lambda[j] = lam[pos];
        fluxOut[j] = flux[pos];
        for (int i = 0; i < 6; ++i)
            E.elem[i][j] = vec[idx[pos]][i];
    }

    auto leansPositive = [&](int j) { return fluxOut[j] > kFluxZero || lambda[j].real() > kSlownessZero; };
    auto leansNegative = [&](int j) { return fluxOut[j] < -kFluxZero || lambda[j].real() < -kSlownessZero; };
    int code = 0;
    if (leansNegative(1)) code += 1;
    if (leansNegative(2)) code += 2;
    if (leansPositive(3)) code += 3;
    if (leansPositive(4)) code += 4;
    if (leansPositive(5)) code += 5;
    return code;
}

void forms6(matr6 E, matr6& F, int /*selector*/) {
    const matr6 V = Inverse3(Block(E, 3, 3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            F.elem[3 + i][3 + j] = V.elem[i][j];

            cfloat f21 = -Mul(V.elem[i][0], E.elem[3][j]);
            f21 -= Mul(V.elem[i][1], E.elem[4][j]);
            f21 -= Mul(V.elem[i][2], E.elem[5][j]);
            F.elem[3 + i][j] = f21;

            cfloat f12 = Mul(E.elem[i][3], V.elem[0][j]);
            f12 += Mul(E.elem[i][4], V.elem[1][j]);
            f12 += Mul(E.elem[i][5], V.elem[2][j]);
            F.elem[i][3 + j] = f12;

            cfloat f11 = E.elem[i][j];
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    f11 -= Mul(Mul(V.elem[k][l], E.elem[i][3 + k]), E.elem[3 + l][j]);
            F.elem[i][j] = f11;
        }
}

void star(matr6 A, matr6 B, matr6& C) {
    const matr6 A11 = Block(A, 0, 0), A12 = Block(A, 0, 3), A21 = Block(A, 3, 0), A22 = Block(A, 3, 3);
    const matr6 B11 = Block(B, 0, 0), B12 = Block(B, 0, 3), B21 = Block(B, 3, 0), B22 = Block(B, 3, 3);

    // The two inverses sum the reverberations between the two parts.
    const matr6 V1 = Inverse3(IdentityMinus(B12 * A21));
    const matr6 C11 = (A11 * V1) * B11;
    const matr6 C21 = Plus(B21, ((B22 * A21) * V1) * B11);
    const matr6 V2 = Inverse3(IdentityMinus(A21 * B12));
    const matr6 C22 = (B22 * V2) * A22;
    const matr6 C12 = Plus(A12, ((A11 * B12) * V2) * A22);

    PutBlock(C, 0, 0, C11);
    PutBlock(C, 0, 3, C12);
    PutBlock(C, 3, 0, C21);
    PutBlock(C, 3, 3, C22);
}

bool FormMedlen(int waveType, std::complex<float> v1, std::complex<float> v2, int firstAngle, int lastAngle,
                float ro, const matr6& C, int n, std::complex<float>* slowness, float* angle) {
    if (waveType < 1 || waveType > 3) {
        u_Error("FormMedlen: wave type %d is not 1 (P), 2 or 3 (S); no slowness fan built\n", waveType);
        return false;
    }
    if (n == 0) {
        u_Error("FormMedlen: fan size 0 gives no slowness step; at least one angle is needed\n");
        return false;
    }

    const float deg = 0.017453292f;
    const float c = (waveType == 1 ? v1.real() : v2.real()) / 1000.0f;
    const int position = waveType - 1;

    float p0 = std::sin(deg * static_cast<float>(firstAngle)) / c;
    float p1 = std::sin(deg * static_cast<float>(lastAngle)) / c;
    if (firstAngle == lastAngle) {
        p0 = std::sin(deg * static_cast<float>(firstAngle - 4)) / c;
        p1 = std::sin(deg * static_cast<float>(lastAngle + 4)) / c;
    }
    const float dp = (p1 - p0) / static_cast<float>(2 * n);

    bool solved = true;
    matr6 A(6, 6);
    matr6 E(6, 6);
    cfloat lam[6];
    for (int i = 0; i < 4 * n + 5; ++i) {
        const float p = p0 + static_cast<float>(i) * dp;
        slowness[i] = cfloat(p, 0.0f);
        FormMatrA(p, 0.0f, ro, C, A);
        int ierr = 0;
        sobmatr6(A, lam, E, &ierr);
        if (ierr != 0) solved = false;
        // A mode that does not propagate (evanescent, or a failed solve)
        // lies at 90 degrees, whatever sign rounding left on its real part.
        const float q = lam[position].real();
        angle[i] = q > 0 ? std::atan(p / q) * 180.0f / 3.1415927f : (p < 0 ? -90.0f : 90.0f);
    }
    return solved;
}

int expMatr(matr6 A, matr6& result, std::complex<float> z) {
    EigenWork w;
    const int ierr = SolveEigen(A, w);
    if (ierr != 0) return ierr;

    matr6 V(6, 6);
    matr6 D(6, 6);
    for (int k = 0; k < 6; ++k) {
        const cfloat lam = Eigenvalue(w, k);
        for (int i = 0; i < 6; ++i)
            V.elem[i][k] = EigenvectorElement(w, i, k);
        const float a = lam.real() * z.real() - lam.imag() * z.imag();
        const float b = lam.real() * z.imag() + lam.imag() * z.real();
        const float ea = std::exp(a);
        D.elem[k][k] = cfloat(ea * std::cos(b), ea * std::sin(b));
    }
    const matr6 T = V * D;
    matr6 W(6, 6);
    InverseMatrixClu(V, W);
    result = T * W;
    return 0;
}
