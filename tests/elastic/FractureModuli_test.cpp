// Tests of the fracture compliance, the real Gauss-Jordan inverse, the cell
// moduli and the layer stiffness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <utility>

#include "elastic/ElasticForms.h"
#include "tests/elastic/MatrixCompare.h"

namespace {

using namespace matrix_compare;

typedef std::complex<float> cf;
const double kPi = 3.14159265358979323846;

// Slot of modulus (i, j), i <= j, in the 21-value upper triangle.
int Slot(int i, int j) {
    if (i > j) std::swap(i, j);
    int s = 0;
    for (int r = 0; r < i; ++r)
        s += 6 - r;
    return s + j - i;
}

// Voigt shear index of the axis pair (i, j), i != j.
int ShearIndex(int i, int j) {
    return 6 - i - j;
}

bool AllFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Isotropic cell: rho = 2000 kg/m^3, vp = 3000 m/s, vs = 1400 m/s.
const float kRo = 2000.0f, kVp = 3000.0f, kVs = 1400.0f;
const double kM = 2000.0 * 3000.0 * 3000.0;  // lambda + 2 mu, Pa
const double kMu = 2000.0 * 1400.0 * 1400.0; // mu
const double kLambda = kM - 2.0 * kMu;       // lambda

void IsotropicCell(int koltr, const float* en, const float* et, const float* alpha2, const float* phi2,
                   float A21[21]) {
    FormA(0.0f, 0.0f, kRo, kVp, kVs, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, koltr, en, et, alpha2, phi2, A21);
}

std::string Captured(void (*f)()) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(Matinv, InvertsAndSolvesWithCompletePivoting) {
    double A[2][12] = {{1, 2}, {3, 4}};
    double B[2][1] = {{5}, {6}};
    double det = 0.0;
    ASSERT_EQ(1, MATINV(2, 1, A, B, det));
    EXPECT_DOUBLE_EQ(-2.0, det);
    EXPECT_DOUBLE_EQ(-2.0, A[0][0]);
    EXPECT_DOUBLE_EQ(1.0, A[0][1]);
    EXPECT_DOUBLE_EQ(1.5, A[1][0]);
    EXPECT_DOUBLE_EQ(-0.5, A[1][1]);
    // x = A^-1 (5, 6) = (-4, 4.5).
    EXPECT_DOUBLE_EQ(-4.0, B[0][0]);
    EXPECT_DOUBLE_EQ(4.5, B[1][0]);
}

TEST(Matinv, SmallButRegularMatricesAreInverted) {
    // det [[4, 7, 2], [3, 6, 1], [2, 5, 3]] = 9; scaled by s its determinant is
    // 9 s^3, far below 2e-16 for s = 1e-6 although the matrix is as well
    // conditioned as ever.
    const double base[3][3] = {{4, 7, 2}, {3, 6, 1}, {2, 5, 3}};
    const double scales[] = {1.0, 1e-6, 1e-30, 1e20};
    for (double s : scales) {
        SCOPED_TRACE(s);
        double A[3][12] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                A[i][j] = s * base[i][j];
        double det = 0.0;
        ASSERT_EQ(1, MATINV(3, 0, A, nullptr, det));
        EXPECT_NEAR(9.0, det / (s * s * s), 1e-12);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double r = 0.0;
                for (int k = 0; k < 3; ++k)
                    r += s * base[i][k] * A[k][j];
                EXPECT_NEAR(i == j ? 1.0 : 0.0, r, 1e-14) << i << "," << j;
            }
    }
}

TEST(Matinv, SingularAndOversizedInputsFail) {
    struct Row {
        const char* name;
        void (*call)();
        const char* message;
    };
    const Row table[] = {
        {"exactly singular",
         [] {
             double A[2][12] = {{1, 2}, {2, 4}};
             double det = 1.0;
             EXPECT_EQ(0, MATINV(2, 0, A, nullptr, det));
             EXPECT_EQ(0.0, det);
         },
         "\n  The determinant equals ZERO !!!\n"},
        {"singular to rounding",
         [] {
             double A[2][12] = {{1, 1}, {1, 1 + std::ldexp(1.0, -52)}};
             double det = 1.0;
             EXPECT_EQ(0, MATINV(2, 0, A, nullptr, det));
         },
         "\n  PIVOT TOO SMALL - STOP\n"},
        {"not a number",
         [] {
             double A[2][12] = {{1, 0}, {0, std::nan("")}};
             double det = 1.0;
             EXPECT_EQ(0, MATINV(2, 0, A, nullptr, det));
         },
         "\n  PIVOT TOO SMALL - STOP\n"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.message, Captured(r.call));
    }

    // Orders and right-hand sides beyond the arrays are refused untouched.
    double big[13][12] = {};
    for (int i = 0; i < 12; ++i)
        big[i][i] = 1.0;
    double det = 0.0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, MATINV(13, 0, big, nullptr, det));
    EXPECT_EQ(0, MATINV(2, 2, big, nullptr, det));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Error! MATINV"));
    EXPECT_EQ(1.0, big[0][0]);
}

TEST(ObratMatr6, RealAndComplexInversesAgreeWithTheLuInverse) {
    matr6 A(4, 6); // the smaller count gives the order
    matr6 C(6);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const float x = static_cast<float>(std::sin(1.0 + 7 * i + 3 * j));
            A.elem[i][j] = cf(x + (i == j ? 4.0f : 0.0f), 0.0f);
            C.elem[i][j] = cf(x + (i == j ? 4.0f : 0.0f), static_cast<float>(std::cos(2.0 + i - j)));
        }
    struct Row {
        const char* name;
        const matr6* in;
        int n;
    };
    const Row table[] = {{"real 4x4 of a 4x6", &A, 4}, {"complex 6x6", &C, 6}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        matr6 viaMatinv(6), viaLu(6);
        ASSERT_EQ(1, obratMatr6(*r.in, viaMatinv));
        EXPECT_EQ(r.n, viaMatinv.rows);
        EXPECT_EQ(r.n, viaMatinv.cols);
        matr6 block(r.n);
        for (int i = 0; i < r.n; ++i)
            for (int j = 0; j < r.n; ++j)
                block.elem[i][j] = r.in->elem[i][j];
        ASSERT_TRUE(InverseMatrixClu(block, viaLu));
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                const cf want = i < r.n && j < r.n ? viaLu.elem[i][j] : cf(0, 0);
                EXPECT_NEAR(0.0, std::abs(want - viaMatinv.elem[i][j]), 1e-7) << i << "," << j;
            }
    }

    matr6 singular(3);
    singular.elem[0][0] = cf(1, 0);
    singular.elem[1][1] = cf(2, 0);
    matr6 out(6);
    out.elem[5][5] = cf(3, 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, obratMatr6(singular, out));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0.0, MaxDiff(out, matr6(6)));
}

TEST(FractureCompliance, LinearSlipTermsInTheFracturesFrame) {
    matr6 C(6);
    C.elem[2][2] = cf(20.0f, 1.0f);
    C.elem[3][3] = cf(5.0f, 0.5f);
    C.elem[4][4] = cf(4.0f, 0.0f); // distinct C44 and C55 show which one scales which term
    const float en = 0.2f, et = 0.36f;
    const double zn = 0.25 / 20.0;  // en / ((1 - en) Re C33)
    const double z4 = 0.5625 / 5.0; // et / ((1 - et) Re C44)
    const double z5 = 0.5625 / 4.0; // et / ((1 - et) Re C55)

    matr6 S(6);
    FormTreschin(en, et, 0.0f, 0.0f, C, S);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double want = 0.0;
            if (i == j && i == 2) want = zn;
            if (i == j && i == 3) want = z4;
            if (i == j && i == 4) want = z5;
            EXPECT_NEAR(want, S.elem[i][j].real(), 1e-7) << i << "," << j;
            EXPECT_EQ(0.0f, S.elem[i][j].imag());
        }

    // Normal along x: the normal term moves to S11, the tangential ones to S55 and S66.
    FormTreschin(en, et, static_cast<float>(kPi / 2), 0.0f, C, S);
    EXPECT_NEAR(zn, S.elem[0][0].real(), 1e-7);
    EXPECT_NEAR(z5, S.elem[4][4].real(), 1e-7);
    EXPECT_NEAR(z4, S.elem[5][5].real(), 1e-7);
    EXPECT_NEAR(0.0, S.elem[2][2].real(), 1e-7);

    FormTreschin(0.0f, 0.0f, 0.4f, 1.0f, C, S);
    EXPECT_EQ(0.0, MaxDiff(S, matr6(6)));
}

TEST(FractureCompliance, BackgroundComplianceAndSingularBackgrounds) {
    matr6 C(6);
    FormUprVti(0.0f, 0.0f, 2.1f, 3000.0f, 1500.0f, 0.1f, 0.05f, 0.2f, C);
    const matr6 original = C;
    matr6 S(6);
    ASSERT_TRUE(FormMatrPodat(0.0, 0.0, C, S));
    EXPECT_EQ(0.0, MaxDiff(C, original));
    const matr6 product = C * S;
    EXPECT_LT(MaxDiff(product,
                      [] {
                          matr6 I(6);
                          for (int i = 0; i < 6; ++i)
                              I.elem[i][i] = cf(1, 0);
                          return I;
                      }()),
              1e-5);

    // A fluid has no shear stiffness: its compliance does not exist, whether or
    // not the rounding of a tilt hides its zero rows.
    const double tilts[][2] = {{0.0, 0.0}, {0.6, 0.0}, {0.4, 1.9}};
    for (const auto& t : tilts) {
        SCOPED_TRACE(std::to_string(t[0]) + " " + std::to_string(t[1]));
        matr6 F(6);
        FormUprVti(0.0f, 0.0f, 1.0f, 1500.0f, 0.0f, 0.0f, 0.0f, 0.0f, F);
        matr6 tilted(6);
        povorotMatr(t[0], t[1], F, tilted);
        EXPECT_FALSE(FormMatrPodat(t[0], t[1], F, S));
        EXPECT_EQ(0.0, MaxDiff(F, tilted)); // C is tilted even when the compliance fails
    }
}

TEST(CellModuli, IsotropicAndNoDensity) {
    float A[21];
    IsotropicCell(0, nullptr, nullptr, nullptr, nullptr, A);
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j) {
            double want = 0.0;
            if (i == j)
                want = i < 3 ? kM : kMu;
            else if (i < 3 && j < 3)
                want = kLambda;
            if (want == 0.0)
                EXPECT_EQ(0.0f, A[Slot(i, j)]) << i << "," << j;
            else
                EXPECT_NEAR(want, A[Slot(i, j)], 2e-6 * kM) << i << "," << j;
        }

    // The worked example: 1.8e10, 9e9 and 4.5e9 Pa.
    FormA(0.0f, 0.0f, 2000.0f, 3000.0f, 1500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, nullptr, nullptr, nullptr,
          nullptr, A);
    const int slots[] = {0, 6, 11, 1, 2, 7, 15, 18, 20};
    const float want[] = {1.8e10f, 1.8e10f, 1.8e10f, 9e9f, 9e9f, 9e9f, 4.5e9f, 4.5e9f, 4.5e9f};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(want[k], A[slots[k]], 2e-6 * want[k]) << slots[k];

    for (float ro : {0.0f, -1.0f}) {
        const float en[1] = {0.1f}, zero[1] = {0.0f};
        float Z[21];
        for (float& z : Z)
            z = 7.0f;
        FormA(10.0f, 10.0f, ro, kVp, kVs, 0.1f, 0.1f, 0.1f, 30.0f, 40.0f, 1, en, en, zero, zero, Z);
        for (float z : Z)
            EXPECT_EQ(0.0f, z);
    }
}

TEST(CellModuli, FluidAndTiltedAxis) {
    float A[21];
    FormA(0.0f, 0.0f, 1000.0f, 1500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, nullptr, nullptr, nullptr,
          nullptr, A);
    EXPECT_EQ(0.0f, A[Slot(3, 3)]);
    EXPECT_EQ(0.0f, A[Slot(4, 4)]);
    EXPECT_EQ(0.0f, A[Slot(5, 5)]);
    EXPECT_EQ(A[Slot(0, 0)], A[Slot(0, 1)]);
    EXPECT_NEAR(2.25e9, A[Slot(0, 0)], 2e-6 * 2.25e9);

    // Axis along x: C11 <-> C33 and C44 <-> C66 of the VTI medium.
    float V[21], X[21];
    FormA(0.0f, 0.0f, 2400.0f, 3000.0f, 1700.0f, 0.2f, 0.1f, 0.3f, 0.0f, 0.0f, 0, nullptr, nullptr, nullptr,
          nullptr, V);
    FormA(0.0f, 0.0f, 2400.0f, 3000.0f, 1700.0f, 0.2f, 0.1f, 0.3f, 90.0f, 0.0f, 0, nullptr, nullptr, nullptr,
          nullptr, X);
    const int pairs[][2] = {{0, 11}, {11, 0}, {6, 6}, {15, 20}, {20, 15}, {18, 18}};
    for (const auto& p : pairs)
        EXPECT_NEAR(V[p[1]], X[p[0]], 2e-6 * V[0]) << p[0];
}

TEST(CellModuli, OneFractureSetMatchesLinearSlipClosedForm) {
    // One set with normal weakness en and tangential weakness et on an
    // isotropic background, the normal along axis a (z, x or y):
    //   C_aa = M (1 - en),  C_ab = lambda (1 - en),
    //   C_bb = M - lambda^2 en / M,  C_bc = lambda (1 - en lambda / M),
    //   shear in a plane holding the normal mu (1 - et), the other mu.
    struct Row {
        const char* name;
        float alpha2, phi2; // degrees
        int axis;
    };
    const Row table[] = {{"horizontal fractures", 0.0f, 0.0f, 2},
                         {"normal along x", 90.0f, 0.0f, 0},
                         {"normal along y", 90.0f, 90.0f, 1}};
    const float en[1] = {0.3f}, et[1] = {0.2f};
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        float A[21];
        IsotropicCell(1, en, et, &r.alpha2, &r.phi2, A);
        const double e = en[0], t = et[0];
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) {
                double want;
                if (i == r.axis && j == r.axis)
                    want = kM * (1 - e);
                else if (i == r.axis || j == r.axis)
                    want = kLambda * (1 - e);
                else if (i == j)
                    want = kM - kLambda * kLambda * e / kM;
                else
                    want = kLambda * (1 - e * kLambda / kM);
                EXPECT_NEAR(want, A[Slot(i, j)], 1e-5 * kM) << i << "," << j;
            }
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j) {
                const int s = ShearIndex(i, j);
                const double want = (i == r.axis || j == r.axis) ? kMu * (1 - t) : kMu;
                EXPECT_NEAR(want, A[Slot(s, s)], 1e-5 * kM) << s;
            }
        for (int i = 0; i < 3; ++i)
            for (int s = 3; s < 6; ++s)
                EXPECT_NEAR(0.0, A[Slot(i, s)], 1e-5 * kM) << i << "," << s;
    }
}

TEST(CellModuli, FractureSetsAddInCompliance) {
    // Two horizontal sets add their excess compliances: one set of weakness w
    // with w / (1 - w) = sum of w_k / (1 - w_k) gives the same medium.
    const float en[2] = {0.2f, 0.3f}, et[2] = {0.1f, 0.25f}, zero[2] = {0.0f, 0.0f};
    const double zn = 0.2 / 0.8 + 0.3 / 0.7, zt = 0.1 / 0.9 + 0.25 / 0.75;
    const double enEq = zn / (1 + zn), etEq = zt / (1 + zt);
    float A[21];
    IsotropicCell(2, en, et, zero, zero, A);
    EXPECT_NEAR(kM * (1 - enEq), A[Slot(2, 2)], 1e-5 * kM);
    EXPECT_NEAR(kLambda * (1 - enEq), A[Slot(0, 2)], 1e-5 * kM);
    EXPECT_NEAR(kMu * (1 - etEq), A[Slot(3, 3)], 1e-5 * kM);
    EXPECT_NEAR(kMu, A[Slot(5, 5)], 1e-5 * kM);

    // A set without weakness gives the tilted background back.
    const float a2[1] = {25.0f}, p2[1] = {-40.0f};
    float plain[21], withSet[21];
    FormA(0.0f, 0.0f, 2300.0f, 3100.0f, 1600.0f, 0.15f, 0.05f, 0.1f, 30.0f, 20.0f, 0, nullptr, nullptr,
          nullptr, nullptr, plain);
    EXPECT_TRUE(FormA(0.0f, 0.0f, 2300.0f, 3100.0f, 1600.0f, 0.15f, 0.05f, 0.1f, 30.0f, 20.0f, 1, zero, zero,
                      a2, p2, withSet));
    for (int s = 0; s < 21; ++s)
        EXPECT_NEAR(plain[s], withSet[s], 2e-5 * plain[0]) << s;
}

TEST(CellModuli, FracturesThatCannotBeAddedAreRefused) {
    // Each case falls back to the moduli of the background, with a warning,
    // instead of giving non-finite moduli.
    struct Row {
        const char* name;
        float vs, alpha1, en, et;
    };
    const Row table[] = {{"fluid", 0.0f, 0.0f, 0.1f, 0.1f},
                         {"tilted fluid", 0.0f, 35.0f, 0.1f, 0.1f},
                         {"normal weakness 1", 1400.0f, 10.0f, 1.0f, 0.1f},
                         {"tangential weakness 1", 1400.0f, 0.0f, 0.1f, 1.0f},
                         {"negative weakness", 1400.0f, 0.0f, -0.2f, 0.1f}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        const float a2[1] = {20.0f}, p2[1] = {10.0f};
        float background[21], A[21];
        FormA(0.0f, 0.0f, 1000.0f, 1500.0f, r.vs, 0.0f, 0.0f, 0.0f, r.alpha1, 15.0f, 0, nullptr, nullptr,
              nullptr, nullptr, background);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(FormA(0.0f, 0.0f, 1000.0f, 1500.0f, r.vs, 0.0f, 0.0f, 0.0f, r.alpha1, 15.0f, 1, &r.en,
                           &r.et, a2, p2, A));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("Warning!")) << out;
        ASSERT_TRUE(AllFinite(A, 21));
        for (int s = 0; s < 21; ++s)
            EXPECT_NEAR(background[s], A[s], 1e-6 * background[0]) << s;
    }
}

namespace {

// Fracture tables of three layers, every value distinct.
const float kEn[3][3] = {{0.05f, 0.1f, 0.15f}, {0.2f, 0.12f, 0.08f}, {0.3f, 0.25f, 0.02f}};
const float kEt[3][3] = {{0.07f, 0.11f, 0.13f}, {0.18f, 0.09f, 0.04f}, {0.22f, 0.16f, 0.06f}};
const float kAlpha2[3][3] = {{0.1f, 0.2f, 0.3f}, {1.2f, 0.4f, 0.9f}, {1.5f, 0.7f, 0.25f}};
const float kPhi2[3][3] = {{0.5f, 0.6f, 0.7f}, {0.3f, -1.1f, 2.0f}, {0.8f, 1.9f, -0.4f}};

bool Layer(float koltr, float alpha1, float phi1, float phi0, matr6& C, float vs = 1600.0f,
           float qp = 50.0f) {
    return FormUpr(1, 40.0f, 25.0f, qp, 30.0f, 2.3f, cf(3100.0f, 0.0f), cf(vs, 0.0f), 0.12f, 0.06f, 0.09f,
                   alpha1, phi1, koltr, kEn, kEt, kAlpha2, kPhi2, C, phi0);
}

} // namespace

TEST(LayerStiffness, WithoutFracturesAndTilt) {
    matr6 disp(6);
    FormUprVti_Disp(40.0f, 25.0f, 50.0f, 30.0f, 2.3f, cf(3100.0f, 0.0f), cf(1600.0f, 0.0f), 0.12f, 0.06f,
                    0.09f, disp);
    matr6 C(6);
    EXPECT_TRUE(Layer(0.0f, 0.0f, 0.0f, 0.8f, C));
    EXPECT_EQ(0.0, MaxDiff(disp, C));
    EXPECT_TRUE(Layer(0.0f, 0.0f, 1.3f, 0.2f, C)); // a turn about the symmetry axis
    EXPECT_LT(MaxDiff(disp, C), 2e-5 * std::abs(disp.elem[0][0]));

    // Equal azimuth and reference azimuth tilt the axis in the x-z plane.
    matr6 inPlane(6), ref(6);
    Layer(0.0f, 0.6f, 0.7f, 0.7f, inPlane);
    Layer(0.0f, 0.6f, 0.0f, 0.0f, ref);
    EXPECT_EQ(0.0, MaxDiff(inPlane, ref));
}

TEST(LayerStiffness, ReferenceAzimuthTurnsTheWholeLayer) {
    // Measuring every azimuth from phi0 is the layer of phi0 = 0 turned by -phi0
    // about z, fractures included. (The background's axis stays vertical: the
    // weaknesses are scaled by diagonal moduli, which a turn about a tilted
    // axis would change.)
    const float phi0 = 0.55f;
    matr6 ref(6), turned(6), rotated(6);
    EXPECT_TRUE(Layer(2.0f, 0.0f, 0.9f, 0.0f, ref));
    EXPECT_TRUE(Layer(2.0f, 0.0f, 0.9f, phi0, turned));
    povorotMatr(0.0, -phi0, ref, rotated);
    EXPECT_GT(MaxDiff(ref, turned), 0.1);
    EXPECT_LT(MaxDiff(rotated, turned), 2e-5 * std::abs(ref.elem[0][0]));
}

TEST(LayerStiffness, FractionalSetCountsRoundUp) {
    matr6 c05(6), c1(6), c15(6), c2(6), c3(6);
    EXPECT_TRUE(Layer(0.5f, 0.3f, 0.4f, 0.1f, c05));
    EXPECT_TRUE(Layer(1.0f, 0.3f, 0.4f, 0.1f, c1));
    EXPECT_TRUE(Layer(1.5f, 0.3f, 0.4f, 0.1f, c15));
    EXPECT_TRUE(Layer(2.0f, 0.3f, 0.4f, 0.1f, c2));
    EXPECT_TRUE(Layer(3.0f, 0.3f, 0.4f, 0.1f, c3));
    EXPECT_EQ(0.0, MaxDiff(c05, c1));
    EXPECT_EQ(0.0, MaxDiff(c15, c2));
    EXPECT_GT(MaxDiff(c1, c2), 1e-3);
    EXPECT_GT(MaxDiff(c2, c3), 1e-3);
}

TEST(LayerStiffness, MoreThanThreeSetsAreRefused) {
    for (float koltr : {3.5f, 4.0f, 100.0f}) {
        SCOPED_TRACE(koltr);
        matr6 C(6);
        C.elem[2][3] = cf(8.0f, -8.0f);
        const matr6 before = C;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Layer(koltr, 0.3f, 0.4f, 0.1f, C));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find("Error! Layer 1")) << out;
        EXPECT_EQ(0.0, MaxDiff(before, C));
    }
}

TEST(LayerStiffness, FluidLayerWithFracturesKeepsItsBackground) {
    matr6 background(6), C(6);
    Layer(0.0f, 0.5f, 0.2f, 0.0f, background, 0.0f);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Layer(2.0f, 0.5f, 0.2f, 0.0f, C, 0.0f));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Layer 1"));
    EXPECT_EQ(0.0, MaxDiff(background, C));
}

TEST(LayerStiffness, AgreesWithTheCellModuli) {
    // Real velocities without loss: the layer stiffness in GPa for a density in
    // g/cm^3 equals the cell moduli for kg/m^3, angles in degrees.
    const float alpha1 = 0.45f, phi1 = -0.8f;
    for (int koltr : {0, 1, 3}) {
        SCOPED_TRACE(koltr);
        matr6 C(6);
        ASSERT_TRUE(FormUpr(2, 40.0f, 25.0f, 0.0f, 0.0f, 2.3f, cf(3100.0f, 0.0f), cf(1600.0f, 0.0f), 0.12f,
                            0.06f, 0.09f, alpha1, phi1, static_cast<float>(koltr), kEn, kEt, kAlpha2, kPhi2,
                            C, 0.0f));
        float a2[3], p2[3];
        for (int k = 0; k < 3; ++k) {
            a2[k] = static_cast<float>(kAlpha2[2][k] * 180.0 / kPi);
            p2[k] = static_cast<float>(kPhi2[2][k] * 180.0 / kPi);
        }
        float A[21];
        ASSERT_TRUE(FormA(0.0f, 0.0f, 2300.0f, 3100.0f, 1600.0f, 0.12f, 0.06f, 0.09f,
                          static_cast<float>(alpha1 * 180.0 / kPi), static_cast<float>(phi1 * 180.0 / kPi),
                          koltr, kEn[2], kEt[2], a2, p2, A));
        for (int i = 0; i < 6; ++i)
            for (int j = i; j < 6; ++j) {
                EXPECT_EQ(0.0f, C.elem[i][j].imag());
                EXPECT_NEAR(A[Slot(i, j)], C.elem[i][j].real() * 1e9, 3e-5 * A[0]) << i << "," << j;
            }
    }
}
