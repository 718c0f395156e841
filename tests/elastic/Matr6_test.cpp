// Tests of the complex 6x6 matrix: construction, product, the LU inverse and
// the multiple-removal mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>

#include "elastic/Matr6.h"

namespace {

// Checks the matrix class and its LU routines against hand-worked values where these are short,
// and against a residual where the input is random. Elements of matr6 are single precision and
// elem counts from 0, while setAt, getAt, getRow, getCol and the CluMatrix and CluVector arrays
// count from 1, so copies between the two forms shift by one. Misuse throws a text, which
// ThrownText turns into a string; a singular matrix is reported through a return value or ier.
// Each test builds its own matrices, so the tests can run in any order.
typedef std::complex<float> cf;
typedef std::complex<double> cd;

// Runs f and returns the text it throws, or "" when it throws nothing.
template <class F> std::string ThrownText(F f) {
    try {
        // Only thrown string literals and other C strings are caught; an exception of another type
        // passes through to the test framework and fails the test there.
        f();
    } catch (const char* text) {
        return text;
    }
    return "";
}

// A random complex n x n matrix with a dominant diagonal (well conditioned).
matr6 RandomMatrix(int n, unsigned seed) {
    // A fixed seed repeats the matrix with one standard library, but the algorithm of the
    // distribution may differ between libraries, so callers should check properties of the result
    // and not particular elements.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    matr6 A(n);
    // The added 3 + i puts the real part of a diagonal element between 2 and 4, so its modulus is
    // at least 2, while other elements stay below about 1.42.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            A.elem[i][j] = cf(u(gen), u(gen)) + (i == j ? cf(3.0f, 1.0f) : cf(0.0f, 0.0f));
    return A;
}

// Largest |(A X - I)_ij| over the leading n x n block, summed in double.
double IdentityResidual(const matr6& A, const matr6& X, int n) {
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Widening each factor before the product keeps the rounding of this check far below
            // the single-precision error it measures.
            cd s(0.0, 0.0);
            for (int k = 0; k < n; ++k)
                s += cd(A.elem[i][k]) * cd(X.elem[k][j]);
            worst = std::max(worst, std::abs(s - cd(i == j ? 1.0 : 0.0, 0.0)));
        }
    return worst;
}

} // namespace

TEST(Matr6, ConstructorSizes) {
    struct Row {
        int rows, cols;
        int wantRows, wantCols; // 0: throws
    };
    // A column count of zero or less asks for a square matrix, so {3, 0} gives 3x3 and {6, -5}
    // gives 6x6. The row count has no such default: 0 and -1 throw.
    const Row table[] = {{3, 0, 3, 3}, {6, -5, 6, 6}, {2, 5, 2, 5}, {1, 6, 1, 6},
                         {0, 3, 0, 0}, {7, 1, 0, 0},  {2, 7, 0, 0}, {-1, 2, 0, 0}};
    for (const Row& r : table) {
        SCOPED_TRACE(std::to_string(r.rows) + "x" + std::to_string(r.cols));
        if (r.wantRows == 0) {
            EXPECT_EQ("The matrix size must be between 1 and 6.",
                      ThrownText([&] { matr6 m(r.rows, r.cols); }));
            continue;
        }
        matr6 m(r.rows, r.cols);
        EXPECT_EQ(r.wantRows, m.rows);
        EXPECT_EQ(r.wantCols, m.cols);
        // The storage is 6x6 whatever the counts, and all 36 elements must start at zero, also
        // those outside rows x cols.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                EXPECT_EQ(cf(0.0f, 0.0f), m.elem[i][j]);
    }
}

TEST(Matr6, MisuseThrowsItsMessage) {
    matr6 general(3, 2);
    matr6 row(1, 4);
    matr6 col(3, 1);
    struct Row {
        const char* name;
        // The lambdas capture the matrices above by reference, so those must outlive the table.
        std::function<void()> call;
        const char* text;
    };
    const Row table[] = {
        {"setAt on a general matrix", [&] { general.setAt(1, cf(1, 0)); },
         "Cannot access multidimensional matrix via single index."},
        {"setAt beyond a row vector", [&] { row.setAt(5, cf(1, 0)); },
         "dynamically add j-Cols columns to each row"},
        {"setAt beyond a column vector", [&] { col.setAt(4, cf(1, 0)); },
         "dynamically add i-Rows new rows..."},
        {"setAt below 1", [&] { col.setAt(0, cf(1, 0)); }, "dynamically add i-Rows new rows..."},
        {"getAt on a general matrix", [&] { general.getAt(1); },
         "General matrix acces requires double indexing."},
        {"getRow above rows", [&] { general.getRow(4); }, "Index exceed matrix dimension."},
        {"getRow below 1", [&] { general.getRow(0); }, "Index exceed matrix dimension."},
        {"dot of a general matrix", [&] { dot(general, col); }, "Arguments need to be vectors."},
        {"dot of unequal lengths", [&] { dot(row, col); }, "Vectors must be of the same length."},
        {"product 3x2 * 3x1", [&] { general* col; }, "Inner matrix dimensions must agree."},
        {"product 3x3 * 6x6", [&] { matr6(3) * matr6(6); }, "Inner matrix dimensions must agree."},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        // The std::string on one side makes this a comparison of characters, not of pointers. A
        // call that throws nothing yields "" and fails here.
        EXPECT_EQ(r.text, ThrownText(r.call));
    }
}

TEST(Matr6, VectorAccessAndDot) {
    matr6 row(1, 3);
    matr6 col(3, 1);
    // Index k runs from 1 along the vector, whichever way it lies: setAt(2) on the row reaches
    // elem[0][1], and setAt(3) on the column reaches elem[2][0].
    for (int k = 1; k <= 3; ++k) {
        row.setAt(k, cf(static_cast<float>(k), 1.0f));
        col.setAt(k, cf(0.0f, static_cast<float>(k + 3)));
    }
    // The terms of the dot product below are -4 + 4i, -5 + 10i and -6 + 18i. Conjugating the row
    // would turn the real part into +15, so the sign of -15 detects it.
    EXPECT_EQ(cf(2.0f, 1.0f), row.elem[0][1]);
    EXPECT_EQ(cf(0.0f, 6.0f), col.elem[2][0]);
    // Plain products without conjugation: sum (k + i)(i (k + 3)) = sum (-(k + 3) + i k (k + 3)).
    EXPECT_EQ(cf(-15.0f, 32.0f), dot(row, col));

    // Each element encodes its zero-based place as 10 * i + j, so 12 can only come from row 2,
    // column 3 in one-based counting.
    matr6 A(2, 3);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            A.elem[i][j] = cf(static_cast<float>(10 * i + j), 0.0f);
    const matr6 r2 = A.getRow(2);
    const matr6 c3 = A.getCol(3);
    // getRow hands the row back as a column vector, 3x1 and not 1x3; code that multiplies with the
    // result has to allow for that.
    EXPECT_EQ(3, r2.rows);
    EXPECT_EQ(1, r2.cols);
    EXPECT_EQ(cf(12.0f, 0.0f), r2.getAt(3));
    EXPECT_EQ(2, c3.rows);
    EXPECT_EQ(cf(12.0f, 0.0f), c3.getAt(2));
}

TEST(Matr6, ProductOfComplexScalarsHasNoConjugation) {
    matr6 a(1);
    matr6 b(1);
    a.elem[0][0] = cf(1.0f, 2.0f);
    b.elem[0][0] = cf(3.0f, 4.0f);
    // (1 + 2i)(3 + 4i) = 3 - 8 + (4 + 6)i = -5 + 10i; with the first factor conjugated it would be
    // 11 - 2i.
    EXPECT_EQ(cf(-5.0f, 10.0f), (a * b).elem[0][0]);
}

TEST(Matr6, ProductOfRectangularMatricesAgainstHandValues) {
    // [[1, 2i, 3], [4, 5, 6i]] (2x3) times [[1, 0], [i, 2], [0, 1 + i]] (3x2).
    matr6 A(2, 3);
    matr6 B(3, 2);
    const cf a[2][3] = {{cf(1, 0), cf(0, 2), cf(3, 0)}, {cf(4, 0), cf(5, 0), cf(0, 6)}};
    const cf b[3][2] = {{cf(1, 0), cf(0, 0)}, {cf(0, 1), cf(2, 0)}, {cf(0, 0), cf(1, 1)}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            A.elem[i][j] = a[i][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            B.elem[i][j] = b[i][j];
    // Stray elements outside the counts must not leak into the result.
    A.elem[5][5] = cf(9, 9);
    B.elem[4][0] = cf(7, 7);

    const matr6 C = A * B;
    EXPECT_EQ(2, C.rows);
    EXPECT_EQ(2, C.cols);
    // Row 0: 1*1 + 2i*i + 0 = -1; 0 + 2i*2 + 3(1 + i) = 3 + 7i.
    // Row 1: 4 + 5i + 0 = 4 + 5i; 0 + 10 + 6i(1 + i) = 4 + 6i.
    const cf want[2][2] = {{cf(-1, 0), cf(3, 7)}, {cf(4, 5), cf(4, 6)}};
    // All 36 elements are compared, so the product must be zero outside its 2x2 block. The
    // condition also keeps want from being read beyond its bounds. Exact equality is fine because
    // small integers have no rounding in float.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(i < 2 && j < 2 ? want[i][j] : cf(0, 0), C.elem[i][j]) << i << "," << j;
}

TEST(Matr6, InverseOfRandomMatricesGivesIdentity) {
    // Every size the class accepts is covered, each with its own seed from 101 to 106.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const matr6 A = RandomMatrix(n, 100u + n);
        matr6 X(n);
        EXPECT_TRUE(InverseMatrixClu(A, X));
        // Single-precision output of a well-conditioned matrix.
        EXPECT_LT(IdentityResidual(A, X, n), 2e-6);
    }
}

TEST(Matr6, InverseOfSmallMatricesAgainstExactValues) {
    // 1x1: 1 / (3 + 4i) = (3 - 4i) / 25.
    matr6 z(1);
    z.elem[0][0] = cf(3.0f, 4.0f);
    matr6 zi(1);
    EXPECT_TRUE(InverseMatrixClu(z, zi));
    EXPECT_FLOAT_EQ(0.12f, zi.elem[0][0].real());
    EXPECT_FLOAT_EQ(-0.16f, zi.elem[0][0].imag());

    // [[1, 2], [3, 4]] needs a row exchange; its inverse is [[-2, 1], [1.5, -0.5]].
    matr6 A(2);
    A.elem[0][0] = cf(1, 0);
    A.elem[0][1] = cf(2, 0);
    A.elem[1][0] = cf(3, 0);
    A.elem[1][1] = cf(4, 0);
    matr6 X(2);
    EXPECT_TRUE(InverseMatrixClu(A, X));
    const float want[2][2] = {{-2.0f, 1.0f}, {1.5f, -0.5f}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_NEAR(want[i][j], X.elem[i][j].real(), 1e-6) << i << "," << j;
            // A real matrix must have an exactly real inverse, hence no tolerance here; zero of
            // either sign passes.
            EXPECT_EQ(0.0f, X.elem[i][j].imag());
        }
}

TEST(Matr6, InverseUsesTheLeadingBlockAndKeepsTheRestOfTheOutput) {
    // The block to invert is 3x3, given by the row count of A; its 6 columns must not enlarge it.
    matr6 A(3, 6);
    const matr6 B = RandomMatrix(3, 7u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A.elem[i][j] = B.elem[i][j];
    for (int j = 3; j < 6; ++j)
        A.elem[1][j] = cf(100.0f, -50.0f); // beyond the block: must be ignored

    // The output has counts that fit neither A nor its block, to show that they neither steer the
    // inversion nor get changed by it.
    matr6 out(5, 4);
    // Every cell gets a different marker, such as 4 + 12i in elem[4][2], so a stray write outside
    // the block shows up below.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            out.elem[i][j] = cf(static_cast<float>(i), static_cast<float>(j + 10));
    EXPECT_TRUE(InverseMatrixClu(A, out));
    EXPECT_EQ(5, out.rows);
    EXPECT_EQ(4, out.cols);
    // B holds the same 3x3 block as A without the extra columns, so a small residual also shows
    // that the values 100 - 50i had no influence.
    EXPECT_LT(IdentityResidual(B, out, 3), 2e-6);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            if (i >= 3 || j >= 3) {
                EXPECT_EQ(cf(static_cast<float>(i), static_cast<float>(j + 10)), out.elem[i][j]);
            }
        }
}

TEST(Matr6, SingularMatricesAreReportedAsFailures) {
    struct Row {
        const char* name;
        int n;
        cf a[3][3];
    };
    // Elimination brings each of these to an exact zero pivot without rounding. For the dependent
    // rows the factor is (1 + i) / (2 + 2i) = 0.5, and 2 + 2i - 0.5 (4 + 4i) = 0.
    const Row table[] = {
        {"zero 1x1", 1, {{cf(0, 0)}}},
        {"dependent rows", 2, {{cf(1, 1), cf(2, 2)}, {cf(2, 2), cf(4, 4)}}},
        {"zero column inside",
         3,
         {{cf(1, 0), cf(0, 0), cf(2, 0)}, {cf(3, 0), cf(0, 0), cf(5, 0)}, {cf(7, 0), cf(0, 0), cf(1, 0)}}},
        {"zero last row",
         3,
         {{cf(1, 0), cf(2, 0), cf(3, 0)}, {cf(4, 0), cf(6, 0), cf(5, 0)}, {cf(0, 0), cf(0, 0), cf(0, 0)}}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        matr6 A(r.n);
        for (int i = 0; i < r.n; ++i)
            for (int j = 0; j < r.n; ++j)
                A.elem[i][j] = r.a[i][j];
        matr6 X(r.n);
        EXPECT_FALSE(InverseMatrixClu(A, X));
        EXPECT_TRUE(IsSingularClu(A));
    }
    // The opposite case is needed as well, since a function that returned true for everything
    // would pass the loop above.
    EXPECT_FALSE(IsSingularClu(RandomMatrix(6, 3u)));
}

TEST(Matr6, DeccPivotsAndZeroStage) {
    struct Row {
        const char* name;
        cd a11, a12, a21, a22;
        // Expected ip[1], the row chosen as pivot in stage 1, and ip[2], where DECC leaves the
        // sign of the row exchanges in the last place for n = 2.
        int pivotRow, sign;
    };
    const Row table[] = {
        // Equal |Re| + |Im| (1 + 2i and 2 - i): the upper row stays.
        {"tie keeps the upper row", cd(1, 2), cd(1, 0), cd(2, -1), cd(0, 1), 1, 1},
        // A larger entry further down is exchanged up: the sign turns to -1.
        {"larger entry below", cd(1, 0), cd(2, 0), cd(0, -3), cd(4, 0), 2, -1},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        CluMatrix a;
        int ip[3] = {0, 0, 0};
        // Starts at a value that is not expected back, so the 0 below must have been written by
        // DECC.
        int ier = -7;
        a[1][1] = r.a11;
        a[1][2] = r.a12;
        a[2][1] = r.a21;
        a[2][2] = r.a22;
        DECC(2, a, ip, ier);
        EXPECT_EQ(0, ier);
        EXPECT_EQ(r.pivotRow, ip[1]);
        EXPECT_EQ(r.sign, ip[2]);
    }

    // A zero second column below the first row stops stage 2 of a 3x3.
    CluMatrix b;
    // Column 2 is half of column 1, so stage 1 with pivot 6 clears it: 2 - (4/6) * 3 = 0 and 1 -
    // (2/6) * 3 = 0. Stage 2 then finds no pivot, and ier gives that stage number.
    const double m[3][3] = {{2, 1, 1}, {4, 2, 3}, {6, 3, 7}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b[i + 1][j + 1] = cd(m[i][j], 0);
    int ip3[4] = {0, 0, 0, 0};
    int ier = 0;
    DECC(3, b, ip3, ier);
    EXPECT_EQ(2, ier);
    EXPECT_EQ(0, ip3[3]);
}

TEST(Matr6, SolcFullSolveAndSkippedForwardPass) {
    // [[1, 2], [3, 4]] x = (1, 0): x = (-2, 1.5). DECC takes row 2 as pivot, so
    // U = [[3, 4], [0, 2/3]]; with ml = 0 the exchange is skipped and only
    // U x = (1, 0) is solved: x = (1/3, 0).
    struct Row {
        int ml;
        double x1, x2;
    };
    // With ml = 1 the exchange turns b into (0, 1), the forward step leaves it so, and back
    // substitution gives x2 = 1 / (2/3) = 1.5 and x1 = (0 - 4 * 1.5) / 3 = -2.
    const Row table[] = {{1, -2.0, 1.5}, {0, 1.0 / 3.0, 0.0}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.ml);
        // The matrix is filled anew for each row because DECC replaces it by its factors.
        CluMatrix a;
        a[1][1] = cd(1, 0);
        a[1][2] = cd(2, 0);
        a[2][1] = cd(3, 0);
        a[2][2] = cd(4, 0);
        int ip[3];
        int ier = 0;
        DECC(2, a, ip, ier);
        CluVector b;
        b[1] = cd(1, 0);
        b[2] = cd(0, 0);
        // DECC must run first, as SOLC reads the factors from a and the exchanges from ip. The
        // solution replaces the right-hand side in b.
        SOLC(2, a, r.ml, b, ip);
        EXPECT_NEAR(r.x1, b[1].real(), 1e-14);
        EXPECT_NEAR(r.x2, b[2].real(), 1e-14);
        EXPECT_EQ(0.0, b[1].imag());
    }
}

TEST(Matr6, InvcInvertsInPlaceArrays) {
    const matr6 A = RandomMatrix(4, 11u);
    CluMatrix a;
    CluMatrix inv;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i + 1][j + 1] = cd(A.elem[i][j]);
    INVC(4, a, inv, 0);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            cd s(0, 0);
            // The product uses A, which INVC is not given, so the check holds whatever INVC leaves
            // in a.
            for (int k = 1; k <= 4; ++k)
                s += cd(A.elem[i - 1][k - 1]) * inv[k][j];
            // The tolerance can be far tighter than for InverseMatrixClu because the inverse stays
            // in double here, and widening the float input is exact.
            EXPECT_NEAR(i == j ? 1.0 : 0.0, std::abs(s), 1e-12);
        }
    EXPECT_EQ(-3, IMIN(-3, 2));
    EXPECT_EQ(2, IMIN(5, 2));
}

TEST(Matr6, BezkratKeepsDiagonalAndOneRowStart) {
    struct Row {
        int type;
        int keptRow; // -1: diagonal only
    };
    // The kept row does not follow the order of the types: 0, 1 and 2 keep zero-based rows 3, 5
    // and 4. Other values, negative ones included, leave just the diagonal.
    const Row table[] = {{0, 3}, {1, 5}, {2, 4}, {7, -1}, {-1, -1}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.type);
        matr6 M(3); // the counts do not limit the mask
        // The real part is at least 1 everywhere, so a kept element cannot be mistaken for a
        // cleared one. For type 1, row 5 keeps 51 - 5i, 52 - 5i and 53 - 5i besides its diagonal
        // 56 - 5i.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                M.elem[i][j] = cf(static_cast<float>(10 * i + j + 1), static_cast<float>(-i));
        bezkrat(M, r.type);
        EXPECT_EQ(3, M.rows);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                const bool kept = i == j || (i == r.keptRow && j < 3);
                const cf want =
                    kept ? cf(static_cast<float>(10 * i + j + 1), static_cast<float>(-i)) : cf(0, 0);
                EXPECT_EQ(want, M.elem[i][j]) << i << "," << j;
            }
    }
}
