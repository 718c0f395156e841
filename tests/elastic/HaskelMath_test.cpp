// Checks of the layered-medium building blocks against independent physics:
// Christoffel slownesses, Zoeppritz coefficients of a welded interface, the
// algebra of the interface blocks and star product, the slowness fan and the
// matrix exponential against closed forms.
#include "elastic/HaskelMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "elastic/Eigen.h"

namespace {

typedef std::complex<float> cf;
typedef std::complex<double> cd;

// Velocities in km/s and densities in g/cm^3, so stiffness is in GPa and
// slowness in s/km.
matr6 Isotropic(float vp, float vs, float ro) {
    matr6 C(6, 6);
    const float c11 = ro * vp * vp;
    const float c44 = ro * vs * vs;
    for (int i = 0; i < 3; ++i) {
        C[i][i] = c11;
        C[3 + i][3 + i] = c44;
        for (int j = 0; j < 3; ++j)
            if (j != i) C[i][j] = c11 - 2.0f * c44;
    }
    return C;
}

matr6 RandomMatrix(unsigned seed, int size, float magnitude) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-magnitude, magnitude);
    matr6 m(size, size);
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
            m[i][j] = cf(u(gen), u(gen));
    return m;
}

matr6 Identity6() {
    matr6 m(6, 6);
    for (int i = 0; i < 6; ++i)
        m[i][i] = 1.0f;
    return m;
}

void ExpectNear(const matr6& got, const matr6& want, float tol, const char* what) {
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_LE(std::abs(got[i][j] - want[i][j]), tol) << what << " (" << i << ", " << j << ")";
}

// A E = E diag(lambda) column by column, and unit displacement parts.
void ExpectEigenpairs(const matr6& A, const cf* lambda, const matr6& E, float tol) {
    for (int k = 0; k < 6; ++k) {
        float disp = 0.0f;
        for (int i = 0; i < 6; ++i) {
            cf r = -lambda[k] * E[i][k];
            for (int j = 0; j < 6; ++j)
                r += A[i][j] * E[j][k];
            EXPECT_LE(std::abs(r), tol) << "column " << k << ", row " << i;
        }
        for (int i = 0; i < 3; ++i)
            disp += std::norm(E[i][k]);
        EXPECT_NEAR(disp, 1.0f, 1e-5f) << "column " << k;
    }
}

// Principal vertical slowness sqrt(1/v^2 - p^2): imaginary beyond 1/v.
cd VerticalSlowness(double v, double p) {
    return std::sqrt(cd(1.0 / (v * v) - p * p, 0.0));
}

// ---- Layer system matrix and its split ------------------------------------

// Isotropic layer Vp = 3, Vs = 1.7 km/s, density 2.2: the six eigenvalues are
// +-qP and twice +-qS. sign[] gives the expected arrangement as multiples of
// (qP, qS, qS, qP, qS, qS), with the principal root (+i kappa beyond 1/v):
// the down-going triple first, its propagating modes positive and its
// evanescent ones decaying with depth (exp(i omega lambda z), Im lambda > 0).
struct IsotropicCase {
    const char* name;
    float p1, p2;
    int sign[6];
};

const IsotropicCase kIsotropic[] = {
    {"Propagating", 0.2f, 0.0f, {1, 1, 1, -1, -1, -1}},
    {"CrosslineSlowness", 0.12f, 0.16f, {1, 1, 1, -1, -1, -1}},
    {"NormalIncidence", 0.0f, 0.0f, {1, 1, 1, -1, -1, -1}},
    {"EvanescentP", 0.4f, 0.0f, {1, 1, 1, -1, -1, -1}},
    {"AllEvanescent", 0.7f, 0.0f, {1, 1, 1, -1, -1, -1}},
};

void PrintTo(const IsotropicCase& c, std::ostream* os) {
    *os << c.name;
}

class IsotropicLayer : public ::testing::TestWithParam<IsotropicCase> {};

TEST_P(IsotropicLayer, EigenvaluesAreChristoffelSlownesses) {
    const IsotropicCase& c = GetParam();
    const float vp = 3.0f, vs = 1.7f, ro = 2.2f;
    const matr6 C = Isotropic(vp, vs, ro);
    matr6 A(6, 6);
    FormMatrA(c.p1, c.p2, ro, C, A);

    cf lambda[6];
    matr6 E(6, 6);
    int ierr = -99;
    EXPECT_EQ(sobmatr6(A, lambda, E, &ierr), 0);
    EXPECT_EQ(ierr, 0);

    const double p = std::hypot(double(c.p1), double(c.p2));
    const cd qp = VerticalSlowness(vp, p), qs = VerticalSlowness(vs, p);
    const cd base[6] = {qp, qs, qs, qp, qs, qs};
    for (int k = 0; k < 6; ++k) {
        const cd want = double(c.sign[k]) * base[k];
        EXPECT_NEAR(lambda[k].real(), want.real(), 2e-6) << "position " << k;
        EXPECT_NEAR(lambda[k].imag(), want.imag(), 2e-6) << "position " << k;
    }
    ExpectEigenpairs(A, lambda, E, 2e-5f);

    // An evanescent P wave moves along its complex direction (p, q) = (p, +-i
    // kappa): real horizontal and imaginary vertical displacement, the
    // horizontal one positive.
    if (qp.imag() > 0 && c.p2 == 0)
        for (int k : {0, 3}) {
            SCOPED_TRACE("P column " + std::to_string(k));
            const cd q = k == 0 ? qp : -qp;
            const double norm = std::sqrt(double(c.p1) * c.p1 + std::norm(q));
            EXPECT_NEAR(E[0][k].real(), c.p1 / norm, 2e-5);
            EXPECT_NEAR(E[0][k].imag(), 0, 2e-5);
            EXPECT_NEAR(E[2][k].real(), 0, 2e-5);
            EXPECT_NEAR(E[2][k].imag(), q.imag() / norm, 2e-5);
        }
}

INSTANTIATE_TEST_SUITE_P(Slownesses, IsotropicLayer, ::testing::ValuesIn(kIsotropic),
                         [](const ::testing::TestParamInfo<IsotropicCase>& info) { return info.param.name; });

// VTI layer from Thomsen parameters: qSH from rho = C66 p^2 + C44 q^2 and
// qP, qSV from the quadratic of the P-SV Christoffel determinant in q^2.
TEST(LayerSystemMatrix, VtiEigenvaluesAreChristoffelRoots) {
    const double ro = 2.2, vp0 = 3.0, vs0 = 1.5, eps = 0.2, del = 0.1, gam = 0.15;
    const double c33 = ro * vp0 * vp0, c44 = ro * vs0 * vs0;
    const double c11 = c33 * (1 + 2 * eps), c66 = c44 * (1 + 2 * gam);
    const double c13 = std::sqrt(2 * del * c33 * (c33 - c44) + (c33 - c44) * (c33 - c44)) - c44;
    matr6 C(6, 6);
    C[0][0] = C[1][1] = float(c11);
    C[2][2] = float(c33);
    C[3][3] = C[4][4] = float(c44);
    C[5][5] = float(c66);
    C[0][1] = C[1][0] = float(c11 - 2 * c66);
    C[0][2] = C[2][0] = C[1][2] = C[2][1] = float(c13);

    for (double p : {0.1, 0.25}) {
        SCOPED_TRACE("p = " + std::to_string(p));
        const double qSH = std::sqrt((ro - c66 * p * p) / c44);
        const double a = c33 * c44;
        const double b =
            c33 * (c11 * p * p - ro) + c44 * (c44 * p * p - ro) - (c13 + c44) * (c13 + c44) * p * p;
        const double cc = (c11 * p * p - ro) * (c44 * p * p - ro);
        const double root = std::sqrt(b * b - 4 * a * cc);
        const double qP = std::sqrt((-b - root) / (2 * a)), qSV = std::sqrt((-b + root) / (2 * a));
        const double want[6] = {qP,  std::min(qSV, qSH),  std::max(qSV, qSH),
                                -qP, -std::min(qSV, qSH), -std::max(qSV, qSH)};

        matr6 A(6, 6);
        FormMatrA(float(p), 0.0f, float(ro), C, A);
        cf lambda[6];
        matr6 E(6, 6);
        EXPECT_EQ(sobmatr6(A, lambda, E), 0);
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(lambda[k].real(), want[k], 2e-6) << k;
            EXPECT_NEAR(lambda[k].imag(), 0.0, 2e-6) << k;
        }
        ExpectEigenpairs(A, lambda, E, 2e-5f);
    }
}

// A triclinic layer probed off the profile: each eigenvalue q must make the
// Christoffel matrix c_ijkl s_j s_l - rho delta_ik singular for the slowness
// vector s = (p1, p2, q). Only the upper triangle of C may be read, so the
// lower one is filled with junk.
TEST(LayerSystemMatrix, TriclinicEigenvaluesSolveChristoffelDeterminant) {
    const float ro = 2.4f;
    matr6 C = Isotropic(3.2f, 1.8f, ro);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-0.6f, 0.6f);
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j)
            C[i][j] += cf(u(gen), 0.0f);
    double full[6][6];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            full[i][j] = C[std::min(i, j)][std::max(i, j)].real();
    for (int i = 1; i < 6; ++i)
        for (int j = 0; j < i; ++j)
            C[i][j] = cf(1e3f * float(i + j), -7.0f);

    const float p1 = 0.17f, p2 = -0.09f;
    matr6 A(6, 6);
    FormMatrA(p1, p2, ro, C, A);
    cf lambda[6];
    matr6 E(6, 6);
    EXPECT_EQ(sobmatr6(A, lambda, E), 0);

    const int voigt[3][3] = {{0, 5, 4}, {5, 1, 3}, {4, 3, 2}};
    for (int k = 0; k < 6; ++k) {
        const cd s[3] = {p1, p2, cd(lambda[k].real(), lambda[k].imag())};
        cd G[3][3];
        for (int i = 0; i < 3; ++i)
            for (int m = 0; m < 3; ++m) {
                G[i][m] = (i == m) ? -double(ro) : 0.0;
                for (int j = 0; j < 3; ++j)
                    for (int l = 0; l < 3; ++l)
                        G[i][m] += full[voigt[i][j]][voigt[m][l]] * s[j] * s[l];
            }
        const cd det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                       G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                       G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
        // |det| scales as rho^3; a wrong eigenvalue gives a relative value of order 1.
        EXPECT_LT(std::abs(det) / std::pow(double(ro), 3), 1e-5) << "eigenvalue " << k;
    }
    ExpectEigenpairs(A, lambda, E, 5e-5f);
}

// ---- Eigen-split on matrices with prescribed modes --------------------------

// A = M diag(lambda) M^-1 where column k of M is the state vector (u, t) of
// mode k: t = -u gives a positive flux indicator, t = u a negative one and
// t = +-i u / 2 a zero one (with the displacement the largest component, so
// the solver's scaling leaves it real).
matr6 WithModes(const cf modes[6][6], const cf* lambda) {
    matr6 M(6, 6), D(6, 6), Minv(6, 6);
    for (int k = 0; k < 6; ++k) {
        D[k][k] = lambda[k];
        for (int i = 0; i < 6; ++i)
            M[i][k] = modes[k][i];
    }
    EXPECT_TRUE(InverseMatrixClu(M, Minv));
    return (M * D) * Minv;
}

struct SplitCase {
    const char* name;
    cf modes[6][6]; // modes[k]: state vector of mode k
    cf lambda[6];
    cf wantLambda[6];
    int wantMode[6]; // which mode lands in each output column
    int wantCode;
};

const cf H1(0.0f, 0.5f);
const SplitCase kSplits[] = {
    {"ThreeAgainstThree",
     {{1, 0, 0, -1, 0, 0},
      {0, 1, 0, 0, -1, 0},
      {0, 0, 1, 0, 0, -1},
      {1, 0, 0, 1, 0, 0},
      {0, 1, 0, 0, 1, 0},
      {0, 0, 1, 0, 0, 1}},
     {0.5f, 0.2f, 0.3f, -0.2f, -0.5f, -0.3f},
     {0.2f, 0.3f, 0.5f, -0.2f, -0.3f, -0.5f},
     {1, 2, 0, 3, 5, 4},
     0},
    {"AllEvanescent",
     {{1, 0, 0, H1, 0, 0},
      {0, 1, 0, 0, H1, 0},
      {0, 0, 1, 0, 0, H1},
      {1, 0, 0, -H1, 0, 0},
      {0, 1, 0, 0, -H1, 0},
      {0, 0, 1, 0, 0, -H1}},
     {cf(0, 0.1f), cf(0, -0.2f), cf(0, 0.4f), cf(0, -0.1f), cf(0, 0.2f), cf(0, -0.4f)},
     {cf(0, 0.4f), cf(0, 0.2f), cf(0, 0.1f), cf(0, -0.4f), cf(0, -0.2f), cf(0, -0.1f)},
     {2, 4, 0, 5, 1, 3},
     0},
    {"FourAgainstTwo",
     {{1, 0, 0, -1, 0, 0},
      {0, 1, 0, 0, -1, 0},
      {0, 0, 1, 0, 0, -1},
      {1, 0, 0, -2, 0, 0},
      {0, 1, 0, 0, 1, 0},
      {0, 0, 1, 0, 0, 1}},
     {0.5f, 0.2f, 0.3f, 0.4f, -0.2f, -0.5f},
     {0.3f, 0.4f, 0.5f, 0.2f, -0.2f, -0.5f},
     {2, 3, 0, 1, 4, 5},
     3},
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class EigenSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(EigenSplit, OrdersModesAndCarriesTheirVectors) {
    const SplitCase& c = GetParam();
    const matr6 A = WithModes(c.modes, c.lambda);
    cf lambda[6];
    matr6 E(4, 2); // counts must survive the call
    EXPECT_EQ(sobmatr6(A, lambda, E), c.wantCode);
    EXPECT_EQ(E.rows, 4);
    EXPECT_EQ(E.cols, 2);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("column " + std::to_string(k));
        EXPECT_LE(std::abs(lambda[k] - c.wantLambda[k]), 1e-6f);
        // Each prescribed mode has a unit, non-negative displacement part.
        for (int i = 0; i < 6; ++i)
            EXPECT_LE(std::abs(E[i][k] - c.modes[c.wantMode[k]][i]), 1e-5f) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EigenSplit, ::testing::ValuesIn(kSplits),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(EigenSplitFailure, SolverRefusalGivesZeroOutputsAndItsIndicator) {
    matr6 A = Isotropic(3.0f, 1.7f, 2.2f);
    A[2][4] = cf(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    cf lambda[6];
    matr6 E = RandomMatrix(3, 6, 1.0f);
    for (cf& l : lambda)
        l = cf(7.0f, 7.0f);
    int ierr = 0;
    EXPECT_EQ(sobmatr6(A, lambda, E, &ierr), 1);
    EXPECT_EQ(ierr, kEigenNonFinite);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(lambda[k], cf(0.0f));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(E[i][k], cf(0.0f));
    }
}

TEST(EigenSplitFailure, ModeWithoutDisplacementIsReported) {
    const cf modes[6][6] = {{1, 0, 0, -1, 0, 0}, {0, 1, 0, 0, -1, 0}, {0, 0, 1, 0, 0, -1},
                            {0, 0, 0, 1, 0, 0},  {0, 1, 0, 0, 1, 0},  {0, 0, 1, 0, 0, 1}};
    const cf lambdaIn[6] = {0.5f, 0.2f, 0.3f, -0.2f, -0.5f, -0.3f};
    const matr6 A = WithModes(modes, lambdaIn);
    cf lambda[6];
    matr6 E(6, 6);
    testing::internal::CaptureStdout();
    sobmatr6(A, lambda, E);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error : eigenvector equal zero!"), std::string::npos) << out;
}

// ---- A welded interface against the Zoeppritz equations ---------------------

struct Medium {
    double vp, vs, ro;
};

// Displacement-amplitude coefficients (Rpp, Rps, Tpp, Tps) of a P wave
// incident from above, from continuity of (ux, uz, sigma_xz, sigma_zz) with
// explicit isotropic polarisations; z points down.
void Zoeppritz(const Medium& m1, const Medium& m2, double p, double out[4]) {
    auto wave = [p](const Medium& m, double v, bool down, bool isP, double b[4]) {
        const double lam = m.ro * (m.vp * m.vp - 2 * m.vs * m.vs), mu = m.ro * m.vs * m.vs;
        const double q = std::sqrt(1.0 / (v * v) - p * p) * (down ? 1.0 : -1.0);
        const double s = p * v, c = q * v;
        const double ux = isP ? s : c, uz = isP ? c : -s;
        b[0] = ux;
        b[1] = uz;
        b[2] = mu * (q * ux + p * uz);
        b[3] = lam * (p * ux + q * uz) + 2 * mu * q * uz;
    };
    double inc[4], rp[4], rs[4], tp[4], ts[4];
    wave(m1, m1.vp, true, true, inc);
    wave(m1, m1.vp, false, true, rp);
    wave(m1, m1.vs, false, false, rs);
    wave(m2, m2.vp, true, true, tp);
    wave(m2, m2.vs, true, false, ts);
    double M[4][5];
    for (int i = 0; i < 4; ++i) {
        M[i][0] = rp[i];
        M[i][1] = rs[i];
        M[i][2] = -tp[i];
        M[i][3] = -ts[i];
        M[i][4] = -inc[i];
    }
    for (int k = 0; k < 4; ++k) { // Gaussian elimination with partial pivoting
        int piv = k;
        for (int i = k + 1; i < 4; ++i)
            if (std::fabs(M[i][k]) > std::fabs(M[piv][k])) piv = i;
        std::swap(M[k], M[piv]);
        for (int i = k + 1; i < 4; ++i) {
            const double f = M[i][k] / M[k][k];
            for (int j = k; j < 5; ++j)
                M[i][j] -= f * M[k][j];
        }
    }
    for (int k = 3; k >= 0; --k) {
        double s = M[k][4];
        for (int j = k + 1; j < 4; ++j)
            s -= M[k][j] * out[j];
        out[k] = s / M[k][k];
    }
}

// Eigenvectors of an isotropic layer at horizontal slowness p.
matr6 Modes(const Medium& m, float p) {
    matr6 A(6, 6), E(6, 6);
    cf lambda[6];
    FormMatrA(p, 0.0f, float(m.ro), Isotropic(float(m.vp), float(m.vs), float(m.ro)), A);
    EXPECT_EQ(sobmatr6(A, lambda, E), 0);
    return E;
}

// Scattering blocks of the interface between the layers with the mode
// matrices E1 (above) and E2: the propagator E2^-1 E1 maps mode amplitudes
// above to those below.
matr6 InterfaceBlock(const matr6& E1, const matr6& E2) {
    matr6 E2inv(6, 6), F(6, 6);
    InverseMatrixClu(E2, E2inv);
    forms6(E2inv * E1, F, 0);
    return F;
}

// Length of the displacement of two degenerate S modes (columns c and c + 1)
// excited with the amplitudes a0 and a1: the S basis the solver picks is
// arbitrary, the wave it describes is not.
double SDisplacement(const matr6& E, int c, cf a0, cf a1) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        s += std::norm(a0 * E[i][c] + a1 * E[i][c + 1]);
    return std::sqrt(s);
}

TEST(Interface, CoefficientsMatchZoeppritzBelowCriticalAngle) {
    const Medium m1{2.0, 1.0, 2.0}, m2{3.0, 1.7, 2.4}; // critical angle 41.8 degrees
    for (double deg : {0.0, 10.0, 20.0, 30.0, 38.0}) {
        SCOPED_TRACE("incidence " + std::to_string(deg) + " degrees");
        const float p = float(std::sin(deg * M_PI / 180.0) / m1.vp);
        double want[4];
        Zoeppritz(m1, m2, double(p), want);
        const matr6 E1 = Modes(m1, p), E2 = Modes(m2, p);
        const matr6 F = InterfaceBlock(E1, E2);
        // Column 0: the down-going P above. Rows 3-5: reflected modes above
        // (P, S, S); rows 0-2: transmitted modes below.
        EXPECT_NEAR(std::abs(F[3][0]), std::fabs(want[0]), 2e-5);
        EXPECT_NEAR(SDisplacement(E1, 4, F[4][0], F[5][0]), std::fabs(want[1]), 2e-5);
        EXPECT_NEAR(std::abs(F[0][0]), std::fabs(want[2]), 2e-5);
        EXPECT_NEAR(SDisplacement(E2, 1, F[1][0], F[2][0]), std::fabs(want[3]), 2e-5);
        if (deg == 0.0) {
            const double z1 = m1.ro * m1.vp, z2 = m2.ro * m2.vp;
            EXPECT_NEAR(std::abs(F[3][0]), std::fabs(z2 - z1) / (z2 + z1), 2e-5);
        }
    }
}

// Interfaces 1|2 and 2|3 folded with a layer 2 of zero thickness (whose own
// block is the identity) must give the interface 1|3, also when the P wave
// is evanescent in the vanishing layer.
TEST(Interface, ZeroThicknessLayerChangesNothing) {
    const Medium m1{2.0, 1.0, 2.0}, m2{3.5, 2.0, 2.6}, m3{2.6, 1.4, 2.3};
    for (float p : {0.12f, 0.3f}) {
        SCOPED_TRACE("p = " + std::to_string(p));
        const matr6 E1 = Modes(m1, p), E2 = Modes(m2, p), E3 = Modes(m3, p);
        matr6 stack(6, 6);
        star(Identity6(), InterfaceBlock(E1, E2), stack); // zero-thickness layer below 1|2
        star(InterfaceBlock(E2, E3), stack, stack);
        ExpectNear(stack, InterfaceBlock(E1, E3), 2e-5f, "stack");
    }
}

// ---- Star product and layer blocks ------------------------------------------

TEST(StarProduct, IdentitiesAndAliasing) {
    const matr6 A = RandomMatrix(31, 6, 0.4f), B = RandomMatrix(32, 6, 0.4f);
    matr6 r(2, 3);
    star(Identity6(), B, r);
    ExpectNear(r, B, 1e-6f, "I * B");
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.cols, 3);
    star(A, Identity6(), r);
    ExpectNear(r, A, 1e-6f, "A * I");

    // A zero part added keeps only the stack's reflection block.
    matr6 want(6, 6);
    for (int i = 3; i < 6; ++i)
        for (int j = 0; j < 3; ++j)
            want[i][j] = B[i][j];
    star(matr6(6, 6), B, r);
    ExpectNear(r, want, 0.0f, "0 * B");

    matr6 separate(6, 6), aliased = B;
    star(A, B, separate);
    star(A, aliased, aliased);
    ExpectNear(aliased, separate, 0.0f, "aliased");
}

// The star product of two scattering blocks is the block of the product of
// their propagators: forms6(P2 P1) = star(forms6(P2), forms6(P1)). This also
// makes it associative.
TEST(StarProduct, ComposesPropagatorsAndIsAssociative) {
    matr6 P1 = RandomMatrix(41, 6, 0.3f), P2 = RandomMatrix(42, 6, 0.3f);
    for (int i = 0; i < 6; ++i) {
        P1[i][i] += 1.0f;
        P2[i][i] += 1.0f;
    }
    matr6 F1(6, 6), F2(6, 6), F21(6, 6), composed(6, 6);
    forms6(P1, F1, 0);
    forms6(P2, F2, 0);
    forms6(P2 * P1, F21, 0);
    star(F2, F1, composed);
    ExpectNear(composed, F21, 2e-5f, "composed");

    const matr6 A = RandomMatrix(43, 6, 0.4f), B = RandomMatrix(44, 6, 0.4f), C = RandomMatrix(45, 6, 0.4f);
    matr6 left(6, 6), right(6, 6), t(6, 6);
    star(B, A, t);
    star(C, t, left);
    star(C, B, t);
    star(t, A, right);
    ExpectNear(left, right, 2e-5f, "associativity");
}

TEST(LayerBlocks, ExchangeSecondHalvesOfInputAndOutput) {
    matr6 E = RandomMatrix(51, 6, 1.0f);
    for (int i = 3; i < 6; ++i)
        E[i][i] += 2.0f; // a well-conditioned E22
    const matr6 x = RandomMatrix(52, 6, 1.0f).getCol(1);
    const matr6 y = E * x;

    matr6 F(5, 1);
    forms6(E, F, 7);
    EXPECT_EQ(F.rows, 5);
    EXPECT_EQ(F.cols, 1);
    F.rows = F.cols = 6;
    matr6 in(6, 1), want(6, 1);
    for (int i = 0; i < 3; ++i) {
        in[i][0] = x[i][0];
        in[3 + i][0] = y[3 + i][0];
        want[i][0] = y[i][0];
        want[3 + i][0] = x[3 + i][0];
    }
    const matr6 got = F * in;
    for (int i = 0; i < 6; ++i)
        EXPECT_LE(std::abs(got[i][0] - want[i][0]), 2e-5f) << i;

    // Identity, and [[I, B], [0, I]], are their own blocks.
    matr6 upper = Identity6();
    for (int i = 0; i < 3; ++i)
        for (int j = 3; j < 6; ++j)
            upper[i][j] = cf(0.1f * float(i + 1), -0.2f * float(j));
    for (const matr6& m : {Identity6(), upper}) {
        matr6 out(6, 6);
        forms6(m, out, 0);
        ExpectNear(out, m, 1e-6f, "fixed point");
    }
}

// ---- Slowness fan -------------------------------------------------------------

TEST(SlownessFan, EvenSlownessStepsAndSnellAngles) {
    // Velocities enter in m/s, the stiffness in km/s units.
    const float vp = 3000.0f, vs = 1700.0f, ro = 2.2f;
    const matr6 C = Isotropic(vp / 1000.0f, vs / 1000.0f, ro);
    struct Row {
        const char* name;
        int type, first, last, n, samples;
        float v;
        double p0, pLast;
    };
    const double deg = M_PI / 180.0;
    const Row rows[] = {
        {"P 10..30", 1, 10, 30, 5, 25, 3.0f, std::sin(10 * deg) / 3.0, std::sin(30 * deg) / 3.0},
        {"S 5..15", 2, 5, 15, 5, 25, 1.7f, std::sin(5 * deg) / 1.7, std::sin(15 * deg) / 1.7},
        {"P single angle", 1, 10, 10, 1, 9, 3.0f, std::sin(6 * deg) / 3.0, std::sin(14 * deg) / 3.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cf slowness[40];
        float angle[40];
        for (int i = 0; i < 40; ++i) {
            slowness[i] = cf(-1.0f, -1.0f);
            angle[i] = -1.0f;
        }
        EXPECT_TRUE(
            FormMedlen(r.type, cf(vp, 10.0f), cf(vs, 5.0f), r.first, r.last, ro, C, r.n, slowness, angle));
        // Samples start at p0, reach the last angle's slowness after 2n steps
        // and run on to p0 + (2 + 2/n)(p1 - p0).
        const double dp = (r.pLast - r.p0) / (2.0 * r.n);
        for (int i = 0; i < r.samples; ++i) {
            EXPECT_NEAR(slowness[i].real(), r.p0 + i * dp, 1e-6) << i;
            EXPECT_EQ(slowness[i].imag(), 0.0f) << i;
            const double sinAngle = slowness[i].real() * r.v;
            if (sinAngle < 0.99) {
                EXPECT_NEAR(angle[i], std::asin(sinAngle) / deg, 2e-3) << i;
            }
        }
        EXPECT_EQ(slowness[r.samples], cf(-1.0f, -1.0f));
        EXPECT_EQ(angle[r.samples], -1.0f);
    }
}

TEST(SlownessFan, RejectedArgumentsWriteNothing) {
    const matr6 C = Isotropic(3.0f, 1.7f, 2.2f);
    struct Row {
        const char* name;
        int type, n;
        bool ok;
    };
    const Row rows[] = {{"wave type 0", 0, 3, false},
                        {"wave type 4", 4, 3, false},
                        {"fan size 0", 1, 0, false},
                        {"fan size -2: no samples", 1, -2, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cf slowness[4] = {cf(9.0f), cf(9.0f), cf(9.0f), cf(9.0f)};
        float angle[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        testing::internal::CaptureStdout();
        EXPECT_EQ(FormMedlen(r.type, cf(3000.0f), cf(1700.0f), 10, 30, 2.2f, C, r.n, slowness, angle), r.ok);
        testing::internal::GetCapturedStdout();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(slowness[i], cf(9.0f));
            EXPECT_EQ(angle[i], 9.0f);
        }
    }
}

TEST(SlownessFan, SolverFailureIsReportedAfterFillingTheTables) {
    matr6 C = Isotropic(3.0f, 1.7f, 2.2f);
    C[0][0] = cf(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    cf slowness[9];
    float angle[9];
    EXPECT_FALSE(FormMedlen(1, cf(3000.0f), cf(1700.0f), 10, 10, 2.2f, C, 1, slowness, angle));
    for (int i = 0; i < 9; ++i) {
        EXPECT_GT(slowness[i].real(), 0.0f) << i;
        EXPECT_EQ(angle[i], 90.0f) << i; // no vertical slowness: atan(p / 0)
    }
}

// ---- Matrix exponential -------------------------------------------------------

// Block diagonal of three upper triangular 2x2 blocks [[a, b], [0, c]], whose
// exponential is [[e^a, b (e^a - e^c) / (a - c)], [0, e^c]]; the blocks are
// coupled to nothing, so the whole is diagonalisable but not normal.
TEST(MatrixExponential, MatchesClosedFormOfTriangularBlocks) {
    const cd diag[6] = {{0.3, 0.2}, {-0.5, 0.1}, {0.1, -0.7}, {0.6, 0.4}, {-0.2, -0.3}, {0.05, 0.9}};
    const cd off[3] = {{0.8, -0.3}, {-0.4, 0.5}, {0.2, 0.7}};
    matr6 A(6, 6);
    for (int b = 0; b < 3; ++b) {
        A[2 * b][2 * b] = cf(diag[2 * b]);
        A[2 * b + 1][2 * b + 1] = cf(diag[2 * b + 1]);
        A[2 * b][2 * b + 1] = cf(off[b]);
    }
    for (cd z : {cd(0.0, 0.0), cd(1.5, 0.0), cd(-0.7, 2.0)}) {
        SCOPED_TRACE("z = " + std::to_string(z.real()) + " + i" + std::to_string(z.imag()));
        matr6 want(6, 6);
        for (int b = 0; b < 3; ++b) {
            const cd ea = std::exp(z * diag[2 * b]), ec = std::exp(z * diag[2 * b + 1]);
            want[2 * b][2 * b] = cf(ea);
            want[2 * b + 1][2 * b + 1] = cf(ec);
            want[2 * b][2 * b + 1] = cf(off[b] * (ea - ec) / (diag[2 * b] - diag[2 * b + 1]));
        }
        matr6 got(3, 2);
        EXPECT_EQ(expMatr(A, got, cf(z)), 0);
        EXPECT_EQ(got.rows, 6);
        EXPECT_EQ(got.cols, 6);
        ExpectNear(got, want, 2e-5f, "exp(zA)");
    }
}

TEST(MatrixExponential, SolverFailureIsReturnedAndResultKept) {
    matr6 A = RandomMatrix(61, 6, 1.0f);
    A[1][1] = cf(std::numeric_limits<float>::infinity(), 0.0f);
    const matr6 before = RandomMatrix(62, 6, 1.0f);
    matr6 result = before;
    EXPECT_EQ(expMatr(A, result, cf(1.0f, 0.0f)), kEigenNonFinite);
    ExpectNear(result, before, 0.0f, "untouched");
}

} // namespace
