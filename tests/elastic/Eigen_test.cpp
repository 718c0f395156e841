// Checks of the complex 6x6 eigen-solver: residuals, the full eigenvalue
// multiset through trace identities, ordering, normalisation and the refusal
// of non-finite matrices.
#include "elastic/Eigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace {

typedef std::complex<double> cd;

struct Mat6 {
    cd a[6][6] = {};
};

struct Solution {
    cd w[6];
    cd z[6][6]; // z[i][k]: component i of eigenvector k
    int ierr = 0;
};

// Copies m into the solver's 1-based arrays (row and column 0 stay zero).
void Load(const Mat6& m, double AR[7][7], double AI[7][7]) {
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            AR[i + 1][j + 1] = m.a[i][j].real();
            AI[i + 1][j + 1] = m.a[i][j].imag();
        }
}

Solution Solve(const Mat6& m) {
    double AR[7][7] = {}, AI[7][7] = {}, ZR[7][7] = {}, ZI[7][7] = {};
    double WR[7] = {}, WI[7] = {}, SCALE[7] = {};
    Load(m, AR, AI);
    Solution s;
    CEIGEN(AR, AI, 6, 6, 1, WR, WI, ZR, ZI, SCALE, &s.ierr);
    for (int k = 0; k < 6; ++k) {
        s.w[k] = cd(WR[k + 1], WI[k + 1]);
        for (int i = 0; i < 6; ++i)
            s.z[i][k] = cd(ZR[i + 1][k + 1], ZI[i + 1][k + 1]);
    }
    return s;
}

double MaxAbs(const Mat6& m) {
    double big = 0.0;
    for (auto& row : m.a)
        for (const cd& v : row)
            big = std::max(big, std::abs(v));
    return big;
}

Mat6 Product(const Mat6& x, const Mat6& y) {
    Mat6 r;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k)
                r.a[i][j] += x.a[i][k] * y.a[k][j];
    return r;
}

// Every property a caller relies on after a successful solve: A z = w z with
// z's largest component exactly 1 in its real part, ascending moduli, and the
// power sums of the eigenvalues equal to the traces of A^k (k = 1..6), which
// fixes the whole multiset of eigenvalues, so none can be lost or doubled.
void ExpectValidDecomposition(const Mat6& m, const Solution& s, double relTol) {
    ASSERT_EQ(s.ierr, 0);
    const double scale = std::max(MaxAbs(m), 1e-300);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("eigenpair " + std::to_string(k));
        double big = 0.0;
        int bigRow = -1;
        for (int i = 0; i < 6; ++i) {
            cd r = -s.w[k] * s.z[i][k];
            for (int j = 0; j < 6; ++j)
                r += m.a[i][j] * s.z[j][k];
            EXPECT_LE(std::abs(r), relTol * scale) << "row " << i;
            if (std::abs(s.z[i][k]) >= big) {
                big = std::abs(s.z[i][k]);
                bigRow = i;
            }
        }
        EXPECT_EQ(s.z[bigRow][k].real(), 1.0);
        EXPECT_NEAR(s.z[bigRow][k].imag(), 0.0, 1e-15);
        if (k > 0) {
            EXPECT_LE(std::abs(s.w[k - 1]), std::abs(s.w[k]) * (1 + 1e-15));
        }
    }
    Mat6 power = m;
    for (int p = 1; p <= 6; ++p) {
        cd trace = 0.0, sum = 0.0;
        for (int i = 0; i < 6; ++i) {
            trace += power.a[i][i];
            sum += std::pow(s.w[i], p);
        }
        EXPECT_LE(std::abs(trace - sum), relTol * 10 * std::pow(scale * 6, p)) << "power " << p;
        power = Product(power, m);
    }
}

Mat6 RandomMatrix(unsigned seed, double magnitude = 1.0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-magnitude, magnitude);
    Mat6 m;
    for (auto& row : m.a)
        for (cd& v : row)
            v = cd(u(gen), u(gen));
    return m;
}

TEST(ComplexScalars, SquareRootIsPrincipalAndModulusIsSymmetric) {
    struct Row {
        double x, y, re, im;
    };
    const Row rows[] = {{3, 4, 2, 1},    {3, -4, 2, -1}, {-3, 4, 1, 2},
                        {-3, -4, 1, -2}, {-4, 0, 0, 2},  {0, 0, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + " + i" + std::to_string(r.y));
        double re = -9, im = -9;
        DCSQRT(r.x, r.y, &re, &im);
        EXPECT_NEAR(re, r.re, 1e-15);
        EXPECT_NEAR(im, r.im, 1e-15);
    }
    EXPECT_EQ(DCABS(3, 4), 5.0);
    EXPECT_EQ(DCABS(-4, 3), 5.0);
    EXPECT_EQ(ABSCD(3, -4), 5.0);
    EXPECT_EQ(ABSCD(4, 3), 5.0);
    double re = 0, im = 0;
    DIVCD(-5, 10, 3, 4, &re, &im); // (1 + 2i)(3 + 4i) = -5 + 10i
    EXPECT_NEAR(re, 1.0, 1e-15);
    EXPECT_NEAR(im, 2.0, 1e-15);
    DIVCD(-5, 10, 1, 2, &re, &im); // |d| > |c| branch
    EXPECT_NEAR(re, 3.0, 1e-15);
    EXPECT_NEAR(im, 4.0, 1e-15);
}

// Matrices that take every path of the chain: a full block, isolated rows and
// columns around the active block, a diagonal (every row isolated), upper
// triangular, widely spread scales that need balancing, a repeated eigenvalue
// and a defective (Jordan) block.
struct ShapeCase {
    const char* name;
    Mat6 (*make)();
    int low, igh;  // balancing's active block
    double relTol; // residual relative to the largest entry
};

Mat6 FullRandom() {
    return RandomMatrix(11);
}

Mat6 IsolatedRowAndColumn() {
    Mat6 m = RandomMatrix(12);
    for (int j = 0; j < 6; ++j)
        if (j != 2) m.a[2][j] = 0.0; // row 3 (1-based) isolated
    for (int i = 0; i < 6; ++i)
        if (i != 4) m.a[i][4] = 0.0; // column 5 isolated
    return m;
}

Mat6 Diagonal() {
    Mat6 m;
    const cd d[6] = {{3, 1}, {-0.5, 0}, {0, 2}, {1, -1}, {-4, 0.5}, {0.25, 0.1}};
    for (int i = 0; i < 6; ++i)
        m.a[i][i] = d[i];
    return m;
}

Mat6 UpperTriangular() {
    Mat6 m = RandomMatrix(13);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < i; ++j)
            m.a[i][j] = 0.0;
    return m;
}

Mat6 UpperTriangularRepeated() {
    // Equal diagonal entries meet a zero eigenvalue difference in the
    // back-substitution.
    Mat6 m = UpperTriangular();
    m.a[3][3] = m.a[1][1];
    return m;
}

Mat6 BadlyScaled() {
    // D M D^-1 with D spanning ten decades: same eigenvalues as M, but the
    // off-diagonal entries range from 1e-10 to 1e10.
    Mat6 m = RandomMatrix(14);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            m.a[i][j] *= std::pow(10.0, 2.0 * (i - j));
    return m;
}

// H d H with the Householder reflector H = I - 2 v v* / (v* v), which is its
// own inverse: a full matrix with the eigenvalues (and Jordan structure) of d.
Mat6 Similar(const Mat6& d) {
    const cd v[6] = {{1, 0.5}, {-0.3, 0.2}, {0.7, -0.4}, {0.1, 0.9}, {-0.6, -0.2}, {0.4, 0.3}};
    double vv = 0.0;
    for (const cd& x : v)
        vv += std::norm(x);
    Mat6 h;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            h.a[i][j] = ((i == j) ? 1.0 : 0.0) - 2.0 * v[i] * std::conj(v[j]) / vv;
    return Product(Product(h, d), h);
}

Mat6 RepeatedEigenvalue() {
    Mat6 d = Diagonal();
    d.a[0][0] = d.a[1][1] = d.a[2][2] = 2.0;
    return Similar(d);
}

Mat6 JordanBlock() {
    Mat6 d = Diagonal();
    d.a[0][0] = d.a[1][1] = cd(1.5, 0.5);
    d.a[0][1] = 1.0;
    return Similar(d);
}

const ShapeCase kShapes[] = {
    {"FullRandom", FullRandom, 1, 6, 1e-13},
    {"IsolatedRowAndColumn", IsolatedRowAndColumn, 2, 5, 1e-13},
    {"Diagonal", Diagonal, 1, 0, 1e-15},
    {"UpperTriangular", UpperTriangular, 1, 0, 1e-13},
    {"UpperTriangularRepeated", UpperTriangularRepeated, 1, 0, 1e-13},
    {"BadlyScaled", BadlyScaled, 1, 6, 1e-13},
    {"RepeatedEigenvalue", RepeatedEigenvalue, 1, 6, 1e-12},
    {"JordanBlock", JordanBlock, 1, 6, 1e-7},
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class EigenShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EigenShapes, BalancingBlockAndDecomposition) {
    const ShapeCase& c = GetParam();
    const Mat6 m = c.make();

    double AR[7][7] = {}, AI[7][7] = {}, SCALE[7] = {};
    Load(m, AR, AI);
    int low = -1, igh = -1;
    ASSERT_TRUE(CBALAN(6, 6, AR, AI, &low, &igh, SCALE));
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(igh, c.igh);

    const Solution s = Solve(m);
    ExpectValidDecomposition(m, s, c.relTol);
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(std::isfinite(s.z[i][k].real()) && std::isfinite(s.z[i][k].imag()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, EigenShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// Balancing keeps the eigenvalues of a matrix whose entries span twenty
// decades as accurate as those of the equivalent well-scaled matrix; without
// it the error would be of the order of epsilon times the largest entry.
TEST(Eigen, BadlyScaledMatrixKeepsItsEigenvaluesAccurate) {
    const Solution wellScaled = Solve(RandomMatrix(14));
    const Solution badlyScaled = Solve(BadlyScaled());
    ASSERT_EQ(wellScaled.ierr, 0);
    ASSERT_EQ(badlyScaled.ierr, 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_LE(std::abs(wellScaled.w[k] - badlyScaled.w[k]), 1e-12) << k;
}

TEST(Eigen, DiagonalGivesSortedEntriesAndUnitVectors) {
    const Mat6 m = Diagonal();
    const Solution s = Solve(m);
    ASSERT_EQ(s.ierr, 0);
    // Diagonal() by ascending modulus: 0.25+0.1i, -0.5, 1-i, 2i, 3+i, -4+0.5i.
    const int order[6] = {5, 1, 3, 2, 0, 4};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(s.w[k], m.a[order[k]][order[k]]) << k;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.z[i][k], (i == order[k]) ? cd(1.0) : cd(0.0)) << i << "," << k;
    }
}

TEST(Eigen, ZeroMatrixPrintsOneLineAndGivesUnitVectors) {
    testing::internal::CaptureStdout();
    const Solution s = Solve(Mat6());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " 1 IERR=0\n");
    EXPECT_EQ(s.ierr, 0);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(s.w[k], cd(0.0));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.z[i][k], (i == k) ? cd(1.0) : cd(0.0));
    }
}

TEST(Eigen, NormalisationSortsStablyAndPicksTheLastLargestComponent) {
    double WR[7] = {0, 3, -1, 0.5, 1, 0, 2};
    double WI[7] = {0, 0, 0, 0, 0, -0.5, 0};
    double ZR[7][7] = {}, ZI[7][7] = {}, XR[7], XI[7];
    // Column k carries 10k in row 6 to identify it; column 2 has two
    // components of modulus 2 (rows 1 and 4), column 5 of modulus 1 (i, -1).
    for (int k = 1; k <= 6; ++k) {
        ZR[k][k] = 1.0;
        ZR[6][k] = 0.01 * k;
    }
    ZR[1][2] = 2.0;
    ZR[4][2] = -2.0;
    ZR[5][5] = 0.0;
    ZI[5][5] = 1.0;
    ZR[3][5] = -1.0;
    NORMAL(6, 6, WR, WI, 1, ZR, ZI, XR, XI);

    // Moduli 3, 1, 0.5, 1, 0.5, 2: ties keep their order (-1 before 1, 0.5
    // before -0.5i).
    const int fromColumn[6] = {3, 5, 2, 4, 6, 1};
    const double wr[6] = {0.5, 0, -1, 1, 2, 3}, wi[6] = {0, -0.5, 0, 0, 0, 0};
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("position " + std::to_string(k));
        EXPECT_EQ(WR[k], wr[k - 1]);
        EXPECT_EQ(WI[k], wi[k - 1]);
        const int c = fromColumn[k - 1];
        if (c == 2) { // divided by the later of the two -2: (2, -2) -> (-1, 1)
            EXPECT_EQ(ZR[1][k], -1.0);
            EXPECT_EQ(ZR[4][k], 1.0);
            EXPECT_NEAR(ZR[6][k], -0.01, 1e-17);
        }
        if (c == 5) { // divided by the later of -1 (row 3) and i (row 5)
            EXPECT_EQ(ZR[5][k], 1.0);
            EXPECT_EQ(ZI[5][k], 0.0);
            EXPECT_NEAR(ZR[3][k], 0.0, 1e-17);
            EXPECT_NEAR(ZI[3][k], 1.0, 1e-17);
            EXPECT_NEAR(ZI[6][k], -0.05, 1e-17);
        }
    }
}

// Non-finite input used to keep the balancing's scaling loops running forever;
// it is refused, and the refusal reaches the caller through IERR.
TEST(Eigen, NonFiniteMatrixIsRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        int i, j;
        double re, im;
    };
    const Row rows[] = {{"infinite real part", 2, 4, inf, 0.0},
                        {"infinite imaginary part", 5, 1, 0.5, -inf},
                        {"NaN", 3, 3, nan, 0.0},
                        {"sums overflow", 1, 2, 1e308, 0.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Mat6 m = RandomMatrix(21);
        m.a[r.i][r.j] = cd(r.re, r.im);
        if (std::string(r.name) == "sums overflow") m.a[r.i][r.j + 1] = cd(r.re, r.im);

        double AR[7][7] = {}, AI[7][7] = {}, SCALE[7] = {};
        Load(m, AR, AI);
        int low = -1, igh = -1;
        EXPECT_FALSE(CBALAN(6, 6, AR, AI, &low, &igh, SCALE));

        const Solution s = Solve(m);
        EXPECT_EQ(s.ierr, kEigenNonFinite);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(s.w[k], cd(0.0));
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(s.z[i][k], cd(0.0));
        }
    }
}

} // namespace
