// The matr6 type, its product, and the complex LU inverse in double precision.
#include "elastic/Matr6.h"

#include <algorithm>
#include <cmath>

namespace {

// Does arithmetic on small complex matrices held in a fixed 6 x 6 single-precision array with
// separate row and column counts. Products stay in single precision, while inversion widens to
// double, factors with DECC, solves one unit vector per column with SOLC and narrows the result.
// The element accessors and the factor routines count from 1, whereas elem counts from 0. SOLC
// works only on the factors and pivot rows that DECC leaves behind, so the two must run in that
// order on the same arrays.
typedef std::complex<float> cfloat;
typedef std::complex<double> cdouble;

// Products are written out so that the grouping of the operations is fixed:
// (ar*br - ai*bi, ar*bi + ai*br), without the library's NaN recovery.
inline cfloat MulF(cfloat a, cfloat b) {
    return cfloat(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

inline cdouble MulD(cdouble a, cdouble b) {
    return cdouble(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// |Re z| + |Im z|, the pivot measure of the decomposition.
inline double Norm1(cdouble z) {
    return std::fabs(z.real()) + std::fabs(z.imag());
}

// b / a by the plain formula with d = |a|^2 (no scaling).
inline cdouble DivD(cdouble b, cdouble a) {
    const double d = a.real() * a.real() + a.imag() * a.imag();
    return cdouble((b.real() * a.real() + b.imag() * a.imag()) / d,
                   (b.imag() * a.real() - b.real() * a.imag()) / d);
}

const int kCluMax = 24; // largest order the 25x25 work arrays hold

// Pivot rows start as "no exchange", so that a decomposition that stops at a
// zero pivot never leaves the solves an undefined row index.
void ResetPivots(int n, int* ip) {
    for (int i = 0; i <= n; ++i)
        ip[i] = i;
}

// Copies the leading n x n block of A, widened to double, to a(1..n, 1..n).
void LoadClu(const matr6& A, int n, CluMatrix a) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[i + 1][j + 1] = cdouble(A.elem[i][j].real(), A.elem[i][j].imag());
}

void CheckOrder(int n) {
    // The thrown value is a string literal, so a handler has to catch const char*.
    if (n < 1 || n > 6) throw "The matrix size must be between 1 and 6.";
}

} // namespace

matr6::matr6(int nRows, int nCols) {
    if (nRows < 1 || nRows > 6 || nCols > 6) throw "The matrix size must be between 1 and 6.";
    rows = nRows;
    // A column count of zero or less asks for a square matrix: (3, 0) gives 3 x 3.
    cols = nCols <= 0 ? nRows : nCols;
    // All 36 elements are cleared whatever the counts, so code that indexes elem past them reads
    // zeros.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            elem[i][j] = cfloat(0.0f, 0.0f);
}

// The index is 1-based and runs along whichever dimension is not 1; a 1 x 1 matrix takes the first
// branch with k = 1.
void matr6::setAt(int k, std::complex<float> value) {
    if (rows == 1) {
        if (k > cols || k < 1) throw "dynamically add j-Cols columns to each row";
        elem[0][k - 1] = value;
    } else if (cols == 1) {
        if (k > rows || k < 1) throw "dynamically add i-Rows new rows...";
        elem[k - 1][0] = value;
    } else {
        throw "Cannot access multidimensional matrix via single index.";
    }
}

std::complex<float> matr6::getAt(int k) const {
    if (cols == 1) {
        if (k < 1 || k > rows) throw "Index exceed matrix dimension.";
        return elem[k - 1][0];
    }
    if (rows == 1) {
        if (k < 1 || k > cols) throw "Index exceed matrix dimension.";
        return elem[0][k - 1];
    }
    throw "General matrix acces requires double indexing.";
}

// The row comes back as a column vector (cols x 1), so getAt and dot accept it directly.
matr6 matr6::getRow(int i) const {
    if (i < 1 || i > rows) throw "Index exceed matrix dimension.";
    matr6 v(cols, 1);
    for (int k = 0; k < cols; ++k)
        v.elem[k][0] = elem[i - 1][k];
    return v;
}

matr6 matr6::getCol(int j) const {
    if (j < 1 || j > cols) throw "Index exceed matrix dimension.";
    matr6 v(rows, 1);
    for (int k = 0; k < rows; ++k)
        v.elem[k][0] = elem[k][j - 1];
    return v;
}

// Neither argument is conjugated, so the vector (i) with itself gives -1, not 1. A row may be
// paired with a column, as only the lengths must agree.
std::complex<float> dot(const matr6& x, const matr6& y) {
    if ((x.rows > 1 && x.cols > 1) || (y.rows > 1 && y.cols > 1)) throw "Arguments need to be vectors.";
    const int n = std::max(x.rows, x.cols);
    if (n != std::max(y.rows, y.cols)) throw "Vectors must be of the same length.";
    cfloat s(0.0f, 0.0f);
    for (int k = 1; k <= n; ++k)
        s += MulF(x.getAt(k), y.getAt(k));
    return s;
}

matr6 operator*(matr6 A, matr6 B) {
    if (A.cols != B.rows) throw "Inner matrix dimensions must agree.";
    matr6 C(A.rows, B.cols);
    // Same sums as dot(getRow(A, i), getCol(B, j)), k ascending, without the
    // temporaries.
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < B.cols; ++j) {
            cfloat s(0.0f, 0.0f);
            for (int k = 0; k < A.cols; ++k)
                s += MulF(A.elem[i][k], B.elem[k][j]);
            C.elem[i][j] = s;
        }
    return C;
}

// LU decomposition in place with row exchanges. U ends up on and above the diagonal, the negated
// multipliers below it. ip[k] holds the pivot row of stage k, and ip[n] the sign of the
// permutation, or 0 after a zero pivot. For rows (1, 2) and (4, 3), row 2 is the pivot, so ip =
// (2, -1); the multiplier is -0.25 and the last pivot 2 - 0.25 * 3 = 1.25.
void DECC(int n, CluMatrix a, int* ip, int& ier) {
    ier = 0;
    if (n < 1 || n > kCluMax) {
        ier = -1;
        return;
    }
    ip[n] = 1;
    if (n > 1) {
        for (int k = 1; k <= n - 1; ++k) {
            int m = k;
            for (int i = k + 1; i <= n; ++i)
                if (Norm1(a[i][k]) > Norm1(a[m][k])) m = i;
            ip[k] = m;
            cdouble t = a[m][k];
            if (m != k) {
                ip[n] = -ip[n];
                a[m][k] = a[k][k];
                a[k][k] = t;
            }
            if (Norm1(t) == 0.0) {
                ier = k;
                ip[n] = 0;
                return;
            }
            const double d = t.real() * t.real() + t.imag() * t.imag();
            const cdouble r(t.real() / d, -t.imag() / d);
            // Storing the multipliers negated lets both the update below and SOLC add instead of
            // subtract.
            for (int i = k + 1; i <= n; ++i)
                a[i][k] = -MulD(a[i][k], r);
            // Each later column gets its row exchange just before its update. Multipliers of
            // earlier stages are not exchanged, which is why SOLC must interleave its exchanges
            // with the elimination.
            for (int j = k + 1; j <= n; ++j) {
                t = a[m][j];
                a[m][j] = a[k][j];
                a[k][j] = t;
                if (Norm1(t) == 0.0) continue;
                // Purely real or purely imaginary factors skip the products with their zero part.
                if (t.imag() == 0.0) {
                    for (int i = k + 1; i <= n; ++i)
                        a[i][j] += cdouble(a[i][k].real() * t.real(), a[i][k].imag() * t.real());
                } else if (t.real() == 0.0) {
                    for (int i = k + 1; i <= n; ++i)
                        a[i][j] += cdouble(-a[i][k].imag() * t.imag(), a[i][k].real() * t.imag());
                } else {
                    for (int i = k + 1; i <= n; ++i)
                        a[i][j] += MulD(a[i][k], t);
                }
            }
        }
    }
    // The last pivot has no elimination stage, so it is tested here; for n = 1 this is the only
    // test.
    if (Norm1(a[n][n]) == 0.0) {
        ier = n;
        ip[n] = 0;
    }
}

// Overwrites b with the solution. ml limits how many rows below the diagonal the forward stage
// touches, and 0 skips that stage with its exchanges. With the factors of the DECC example and b =
// (1, 0), the exchange gives (0, 1), then b[2] = 1 / 1.25 = 0.8 and b[1] = -3 * 0.8 / 4 = -0.6.
void SOLC(int n, CluMatrix a, int ml, CluVector b, const int* ip) {
    if (n < 1 || n > kCluMax) return;
    if (n > 1) {
        if (ml != 0) {
            for (int k = 1; k <= n - 1; ++k) {
                const int m = ip[k];
                std::swap(b[m], b[k]);
                const cdouble t = b[k];
                const int last = std::min(k + ml, n);
                for (int i = k + 1; i <= last; ++i)
                    b[i] += MulD(a[i][k], t);
            }
        }
        for (int k = n; k >= 2; --k) {
            b[k] = DivD(b[k], a[k][k]);
            const cdouble t = -b[k];
            for (int i = 1; i <= k - 1; ++i)
                b[i] += MulD(a[i][k], t);
        }
    }
    b[1] = DivD(b[1], a[1][1]);
}

namespace {

// Solves a(factored) X = I column by column into ainv (1-based).
void InvertFactored(int n, CluMatrix a, const int* ip, CluMatrix ainv) {
    CluVector b;
    for (int c = 1; c <= n; ++c) {
        for (int i = 1; i <= n; ++i)
            b[i] = cdouble(i == c ? 1.0 : 0.0, 0.0);
        // A bandwidth of n - 1 covers the full lower triangle.
        SOLC(n, a, n - 1, b, ip);
        for (int i = 1; i <= n; ++i)
            ainv[i][c] = b[i];
    }
}

} // namespace

namespace {

// Decomposes the leading A.rows x A.rows block of A into a and ip; returns
// DECC's ier (0, or the stage of a zero pivot).
int DecomposeBlock(const matr6& A, CluMatrix a, int* ip) {
    const int n = A.rows;
    CheckOrder(n);
    LoadClu(A, n, a);
    ResetPivots(n, ip);
    int ier = 0;
    DECC(n, a, ip, ier);
    return ier;
}

} // namespace

// A is a copy, so out may be the same object. Only the leading n x n elements of out are written
// and its counts stay as they were.
bool InverseMatrixClu(matr6 A, matr6& out) {
    const int n = A.rows;
    CluMatrix a;
    CluMatrix inv;
    int ip[kCluMax + 1];
    const int ier = DecomposeBlock(A, a, ip);
    // The solves run even after a zero pivot, so out is overwritten in that case too and the
    // return value has to be checked.
    InvertFactored(n, a, ip, inv);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            out.elem[i][j] = cfloat(static_cast<float>(inv[i + 1][j + 1].real()),
                                    static_cast<float>(inv[i + 1][j + 1].imag()));
    return ier == 0;
}

// Only a pivot of exactly zero counts as singular; a nearly singular matrix returns false.
bool IsSingularClu(const matr6& A) {
    CluMatrix a;
    int ip[kCluMax + 1];
    return DecomposeBlock(A, a, ip) != 0;
}

// The caller's a is replaced by its factors. An order outside 1..24 returns with both arrays
// untouched.
void INVC(int n, CluMatrix a, CluMatrix ainv, int /*unused*/) {
    if (n < 1 || n > kCluMax) return;
    int ip[kCluMax + 1];
    ResetPivots(n, ip);
    int ier = 0;
    DECC(n, a, ip, ier);
    InvertFactored(n, a, ip, ainv);
}

int IMIN(int a, int b) {
    return a < b ? a : b;
}

// Reduces M to its diagonal, plus the first three elements of one lower row: row 3, 5 or 4 for
// type 0, 1 or 2. Another type leaves the diagonal alone.
void bezkrat(matr6& M, int type) {
    int keep = -1;
    if (type == 0)
        keep = 3;
    else if (type == 1)
        keep = 5;
    else if (type == 2)
        keep = 4;
    // These elements lie off the diagonal, so they must be saved before the clearing loop and put
    // back after it.
    cfloat saved[3];
    if (keep >= 0)
        for (int j = 0; j < 3; ++j)
            saved[j] = M.elem[keep][j];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            if (i != j) M.elem[i][j] = cfloat(0.0f, 0.0f);
    if (keep >= 0)
        for (int j = 0; j < 3; ++j)
            M.elem[keep][j] = saved[j];
}
