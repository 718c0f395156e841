// Tests of the VTI stiffness and of the rotation of stiffness and compliance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>

#include "elastic/ElasticForms.h"
#include "tests/elastic/MatrixCompare.h"

namespace {

using namespace matrix_compare;

typedef std::complex<float> cf;
const double kPi = 3.14159265358979323846;

// Voigt index of a tensor index pair, written out from the 11 22 33 23 13 12 order.
int Voigt(int i, int j) {
    if (i == j) return i;
    return 6 - i - j; // (1,2) -> 3, (0,2) -> 4, (0,1) -> 5
}

// Plane-wave P modulus n_i n_j n_k n_l c_ijkl of a real stiffness along n.
double Modulus(const matr6& C, const double n[3]) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    s += n[i] * n[j] * n[k] * n[l] * C.elem[Voigt(i, j)][Voigt(k, l)].real();
    return s;
}

// A random symmetric, positive definite stiffness with a small loss part, in GPa.
matr6 RandomStiffness(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float B[6][6];
    for (auto& row : B)
        for (float& b : row)
            b = u(gen);
    matr6 C(6);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j <= i; ++j) {
            float s = i == j ? 8.0f : 0.0f;
            for (int k = 0; k < 6; ++k)
                s += B[i][k] * B[j][k];
            const cf c(s, 0.05f * u(gen));
            C.elem[i][j] = c;
            C.elem[j][i] = c;
        }
    return C;
}

matr6 Vti(float vp, float vs, float ro, float eps, float del, float gam) {
    matr6 C(6);
    FormUprVti(0.0f, 0.0f, ro, vp, vs, eps, del, gam, C);
    return C;
}

} // namespace

TEST(VtiStiffness, IsotropicMediumHasLameModuli) {
    // rho = 2 g/cm^3, vp = 3 km/s, vs = 1.5 km/s: lambda + 2 mu = 18, mu = 4.5, lambda = 9 GPa.
    matr6 C(6);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            C.elem[i][j] = cf(99.0f, 99.0f); // every element must be overwritten
    FormUprVti(0.0f, 0.0f, 2.0f, 3000.0f, 1500.0f, 0.0f, 0.0f, 0.0f, C);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            float want = 0.0f;
            if (i == j)
                want = i < 3 ? 18.0f : 4.5f;
            else if (i < 3 && j < 3)
                want = 9.0f;
            EXPECT_NEAR(want, C.elem[i][j].real(), 2e-5f) << i << "," << j;
            EXPECT_EQ(0.0f, C.elem[i][j].imag()) << i << "," << j;
        }
}

TEST(VtiStiffness, ThomsenParametersAreRecovered) {
    struct Row {
        const char* name;
        float vp, vs, ro, eps, del, gam;
    };
    const Row table[] = {
        {"shale", 3300.0f, 1700.0f, 2.35f, 0.2f, 0.1f, 0.15f},
        {"negative delta", 4000.0f, 2200.0f, 2.6f, 0.05f, -0.08f, 0.03f},
        {"sand", 2500.0f, 1100.0f, 2.1f, 0.11f, 0.23f, 0.07f},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        const matr6 C = Vti(r.vp, r.vs, r.ro, r.eps, r.del, r.gam);
        const double c11 = C.elem[0][0].real(), c33 = C.elem[2][2].real();
        const double c44 = C.elem[3][3].real(), c66 = C.elem[5][5].real();
        const double c13 = C.elem[0][2].real(), c12 = C.elem[0][1].real();
        // Thomsen's definitions, read back from the matrix.
        EXPECT_NEAR(r.ro * r.vp * r.vp * 1e-6, c33, 1e-5 * c33);
        EXPECT_NEAR(r.ro * r.vs * r.vs * 1e-6, c44, 1e-5 * c44);
        EXPECT_NEAR(r.eps, (c11 - c33) / (2.0 * c33), 1e-6);
        EXPECT_NEAR(r.gam, (c66 - c44) / (2.0 * c44), 1e-6);
        EXPECT_NEAR(
            r.del, ((c13 + c44) * (c13 + c44) - (c33 - c44) * (c33 - c44)) / (2.0 * c33 * (c33 - c44)), 2e-6);
        // Transverse isotropy in the x-y plane.
        EXPECT_EQ(C.elem[0][0], C.elem[1][1]);
        EXPECT_EQ(C.elem[3][3], C.elem[4][4]);
        EXPECT_EQ(C.elem[0][2], C.elem[1][2]);
        EXPECT_NEAR(c11 - 2.0 * c66, c12, 1e-5 * c11);
    }
}

TEST(VtiStiffness, FluidAndImaginaryRoot) {
    // vs = 0: no shear stiffness, C12 = C11, C13 = C33 sqrt(1 + 2 del).
    const matr6 F = Vti(1500.0f, 0.0f, 1.0f, 0.1f, 0.12f, 0.2f);
    const float c33 = 2.25f;
    EXPECT_EQ(cf(0, 0), F.elem[3][3]);
    EXPECT_EQ(cf(0, 0), F.elem[5][5]);
    EXPECT_EQ(F.elem[0][0], F.elem[0][1]);
    EXPECT_NEAR(c33 * std::sqrt(1.24f), F.elem[0][2].real(), 1e-6f);

    // del so negative that (C13 + C44)^2 < 0: C13 = -C44 + i sqrt(|z|).
    const matr6 N = Vti(3000.0f, 1500.0f, 2.0f, 0.0f, -0.8f, 0.0f);
    const double z = 2.0 * -0.8 * 18.0 * 13.5 + 13.5 * 13.5; // = -206.55
    EXPECT_NEAR(-4.5, N.elem[0][2].real(), 1e-5);
    EXPECT_NEAR(std::sqrt(-z), std::fabs(N.elem[0][2].imag()), 1e-5);
}

TEST(VtiStiffness, QualityFactorsGiveTheLossRatio) {
    // V* = v (1 - i/(2Q)) / 1000, so Im C / Re C = -2a / (1 - a^2) with a = 1/(2Q).
    const float qp = 40.0f, qs = 25.0f;
    matr6 C(6);
    FormUprVti(qp, qs, 2.2f, 2800.0f, 1400.0f, 0.1f, 0.05f, 0.08f, C);
    const double ap = 0.5 / qp, as = 0.5 / qs;
    EXPECT_NEAR(-2 * ap / (1 - ap * ap), C.elem[2][2].imag() / C.elem[2][2].real(), 1e-6);
    EXPECT_NEAR(-2 * as / (1 - as * as), C.elem[3][3].imag() / C.elem[3][3].real(), 1e-6);
    EXPECT_NEAR(2.2 * 2.8 * 2.8 * (1 - ap * ap), C.elem[2][2].real(), 1e-5);
}

TEST(VtiStiffness, DispersionScalesOnlyTheLoss) {
    const float qp = 30.0f, qs = 20.0f, ro = 2.3f;
    const cf vp(3100.0f, 0.0f), vs(1600.0f, 0.0f);
    matr6 plain(6), atRef(6), atE(6);
    FormUprVti(qp, qs, ro, vp.real(), vs.real(), 0.12f, 0.07f, 0.09f, plain);
    FormUprVti_Disp(25.0f, 25.0f, qp, qs, ro, vp, vs, 0.12f, 0.07f, 0.09f, atRef);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(plain.elem[i][j], atRef.elem[i][j]) << i << "," << j;

    // freq = e freq0: the loss term grows to b = (1 + 1/(pi Q)) / (2Q) while the
    // real part of the velocity factor stays 0.001.
    FormUprVti_Disp(25.0f * 2.7182817f, 25.0f, qp, qs, ro, vp, vs, 0.12f, 0.07f, 0.09f, atE);
    const double bp = (1.0 + 1.0 / (kPi * qp)) / (2.0 * qp);
    const double bs = (1.0 + 1.0 / (kPi * qs)) / (2.0 * qs);
    EXPECT_NEAR(ro * 3.1 * 3.1 * (1 - bp * bp), atE.elem[2][2].real(), 1e-5);
    EXPECT_NEAR(-2.0 * ro * 3.1 * 3.1 * bp, atE.elem[2][2].imag(), 1e-6);
    EXPECT_NEAR(-2.0 * ro * 1.6 * 1.6 * bs, atE.elem[3][3].imag(), 1e-6);

    // Complex velocities enter as they are; no loss and freq = 0 stays finite and real.
    matr6 lossless(6);
    FormUprVti_Disp(0.0f, 25.0f, 0.0f, 0.0f, ro, vp, vs, 0.12f, 0.07f, 0.09f, lossless);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            EXPECT_TRUE(std::isfinite(lossless.elem[i][j].real()));
            EXPECT_EQ(0.0f, lossless.elem[i][j].imag());
        }
    matr6 complexV(6);
    FormUprVti_Disp(10.0f, 25.0f, 0.0f, 0.0f, 2.0f, cf(3000.0f, -30.0f), vs, 0.0f, 0.0f, 0.0f, complexV);
    // (3 - 0.03i)^2 * 2 = 17.9982 - 0.36i.
    EXPECT_NEAR(17.9982, complexV.elem[2][2].real(), 1e-4);
    EXPECT_NEAR(-0.36, complexV.elem[2][2].imag(), 1e-5);
}

TEST(Rotation, RotatingAndRotatingBackRestoresTheStiffness) {
    const double angles[][2] = {{0.3, 0.0}, {0.0, 1.1}, {0.7, -2.0}, {kPi / 2, kPi / 3}, {-1.2, 2.9}};
    for (const auto& a : angles) {
        SCOPED_TRACE(std::to_string(a[0]) + " " + std::to_string(a[1]));
        const matr6 C = RandomStiffness(17u);
        matr6 R(6);
        povorotMatr(a[0], a[1], C, R);
        EXPECT_GT(MaxDiff(C, R), 0.1); // the rotation did something
        // Undo: the azimuth turn about z first, then the tilt about y.
        povorotMatr(0.0, -a[1], R, R);
        povorotMatr(-a[0], 0.0, R, R);
        EXPECT_LT(MaxDiff(C, R), 1e-5 * MaxAbs(C));
    }
}

TEST(Rotation, CompliancesRotateAsInverseStiffnesses) {
    const double angles[][2] = {{0.4, 0.9}, {1.3, -0.6}, {kPi / 2, 0.0}, {2.5, 4.0}};
    for (const auto& a : angles) {
        SCOPED_TRACE(std::to_string(a[0]) + " " + std::to_string(a[1]));
        const matr6 C = RandomStiffness(23u);
        matr6 S(6), rotatedS(6), rotatedC(6), inverseOfRotated(6);
        ASSERT_TRUE(InverseMatrixClu(C, S));
        const matr6 before = S;
        povorotMatrObr(a[0], a[1], S, rotatedS);
        EXPECT_EQ(0.0, MaxDiff(before, S));
        povorotMatr(a[0], a[1], C, rotatedC);
        ASSERT_TRUE(InverseMatrixClu(rotatedC, inverseOfRotated));
        EXPECT_LT(MaxDiff(rotatedS, inverseOfRotated), 2e-5 * MaxAbs(S));
    }
}

TEST(Rotation, IsotropyAndRotationAboutTheAxisLeaveTheMatrix) {
    const matr6 iso = Vti(3000.0f, 1700.0f, 2.4f, 0.0f, 0.0f, 0.0f);
    const matr6 vti = Vti(3000.0f, 1700.0f, 2.4f, 0.2f, 0.1f, 0.3f);
    matr6 R(6);
    povorotMatr(0.8, 2.1, iso, R);
    EXPECT_LT(MaxDiff(iso, R), 1e-5 * MaxAbs(iso));
    povorotMatr(0.0, 1.3, vti, R);
    EXPECT_LT(MaxDiff(vti, R), 1e-5 * MaxAbs(vti));
    povorotMatr(0.0, 0.0, vti, R);
    EXPECT_EQ(0.0, MaxDiff(vti, R));
}

TEST(Rotation, TiltToHorizontalSwapsTheAxes) {
    const matr6 C = Vti(3000.0f, 1700.0f, 2.4f, 0.2f, 0.1f, 0.3f);
    matr6 R(6);
    povorotMatr(kPi / 2, 0.0, C, R);
    // x and z exchange: 11 <-> 33, 23 <-> 12, while 22, 13 and 55 stay.
    struct Pair {
        int ri, rj; // element of the rotated matrix
        int ci, cj; // element of the VTI matrix it must equal
    };
    const Pair table[] = {{0, 0, 2, 2}, {1, 1, 1, 1}, {2, 2, 0, 0}, {3, 3, 5, 5}, {4, 4, 4, 4},
                          {5, 5, 3, 3}, {0, 1, 1, 2}, {1, 2, 0, 1}, {0, 2, 0, 2}};
    for (const Pair& p : table) {
        SCOPED_TRACE(std::to_string(p.ri) + "," + std::to_string(p.rj));
        EXPECT_NEAR(C.elem[p.ci][p.cj].real(), R.elem[p.ri][p.rj].real(), 2e-5);
    }
}

TEST(Rotation, SymmetryAxisPointsAlongTiltAndAzimuth) {
    // The P modulus along the rotated axis (sin a cos f, sin a sin f, cos a) is
    // the C33 of the unrotated medium, and across it in the x-y plane of the
    // medium C11.
    const matr6 C = Vti(3200.0f, 1800.0f, 2.5f, 0.25f, 0.1f, 0.2f);
    const double angles[][2] = {{0.5, 0.0}, {0.9, 1.2}, {2.0, -0.7}};
    for (const auto& a : angles) {
        SCOPED_TRACE(std::to_string(a[0]) + " " + std::to_string(a[1]));
        matr6 R(6);
        povorotMatr(a[0], a[1], C, R);
        const double axis[3] = {std::sin(a[0]) * std::cos(a[1]), std::sin(a[0]) * std::sin(a[1]),
                                std::cos(a[0])};
        const double across[3] = {-std::sin(a[1]), std::cos(a[1]), 0.0};
        EXPECT_NEAR(C.elem[2][2].real(), Modulus(R, axis), 1e-4);
        EXPECT_NEAR(C.elem[0][0].real(), Modulus(R, across), 1e-4);
    }
}

TEST(Rotation, WorkedExampleOfStiffnessAndComplianceWeights) {
    // Only S33 = 1 and S44 = S55 = 2, tilted by 45 degrees.
    matr6 S(6);
    S.elem[2][2] = cf(1, 0);
    S.elem[3][3] = cf(2, 0);
    S.elem[4][4] = cf(2, 0);
    matr6 asCompliance(6), asStiffness(6);
    povorotMatrObr(kPi / 4, 0.0, S, asCompliance);
    povorotMatr(kPi / 4, 0.0, S, asStiffness);
    const float wantCompliance[6] = {0.75f, 0.0f, -0.25f, 0.0f, 0.5f, 0.0f};
    const float wantStiffness[6] = {2.25f, 0.0f, -1.75f, 0.0f, 0.25f, 0.0f};
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(wantCompliance[j], asCompliance.elem[0][j].real(), 1e-6) << j;
        EXPECT_NEAR(wantStiffness[j], asStiffness.elem[0][j].real(), 1e-6) << j;
    }
    // Same matrix as input and output.
    povorotMatrObr(kPi / 4, 0.0, S, S);
    EXPECT_EQ(0.0, MaxDiff(S, asCompliance));
}

TEST(Rotation, VoigtIndexTableAndExplicitRotationMatrix) {
    const int want[3][3] = {{0, 5, 4}, {5, 1, 3}, {4, 3, 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(want[i][j], imas(i, j));

    // multenz with the matrix of a 90 degree turn about z maps x to y.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    T[i][j][k][l] = cf(0, 0);
    T[0][0][0][0] = cf(5.0f, -1.0f);
    const float turn[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    multenz(turn);
    EXPECT_EQ(cf(5.0f, -1.0f), T[1][1][1][1]);
    EXPECT_EQ(cf(0, 0), T[0][0][0][0]);
}
