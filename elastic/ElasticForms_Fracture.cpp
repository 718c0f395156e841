// Linear-slip fracture compliance: the compliance of a tilted background, the
// excess compliance of one fracture set, and a real Gauss-Jordan inverse.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

#include "elastic/ElasticForms.h"
#include "foundation/CString.h"

namespace {

typedef std::complex<float> cfloat;

const int kMatinvMax = 12; // rows and columns of MATINV's arrays

} // namespace

bool FormMatrPodat(double alpha, double phi, matr6& C, matr6& S) {
    // A rotation cannot make a singular stiffness regular, but its rounding can
    // hide the zero shear rows of a fluid from the pivot test, so the test is
    // made on the matrix as given as well.
    const bool singularBefore = IsSingularClu(C);
    povorotMatr(alpha, phi, C, C);
    const matr6 tilted = C;
    const bool inverted = InverseMatrixClu(tilted, S);
    return inverted && !singularBefore;
}

void FormTreschin(float en, float et, float alpha, float phi, const matr6& C, matr6& S) {
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            S.elem[i][j] = cfloat(0.0f, 0.0f);
    // Linear slip: excess normal compliance en / ((1 - en) C33) and tangential
    // et / ((1 - et) C44), et / ((1 - et) C55) in the fracture's own frame.
    const double n = en;
    const double t = et;
    S.elem[2][2] = cfloat(static_cast<float>(n / ((1.0 - n) * C.elem[2][2].real())), 0.0f);
    S.elem[3][3] = cfloat(static_cast<float>(t / ((1.0 - t) * C.elem[3][3].real())), 0.0f);
    S.elem[4][4] = cfloat(static_cast<float>(t / ((1.0 - t) * C.elem[4][4].real())), 0.0f);
    povorotMatrObr(alpha, phi, S, S);
}

int obratMatr6(const matr6& A, matr6& Ainv) {
    int n = A.rows < A.cols ? A.rows : A.cols;
    if (n > 6) n = 6;
    if (n < 1) return 0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            Ainv.elem[i][j] = cfloat(0.0f, 0.0f);
    Ainv.rows = n;
    Ainv.cols = n;

    bool complex = false;
    for (int r = 0; r < A.rows && r < 6; ++r)
        for (int c = 0; c < A.cols && c < 6; ++c)
            if (A.elem[r][c].imag() != 0.0f) complex = true;

    double M[kMatinvMax][kMatinvMax] = {};
    double det = 0.0;
    if (complex) {
        // The complex matrix as the real 2n x 2n matrix of its action on
        // (Re x, Im x) pairs.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const double re = A.elem[r][c].real();
                const double im = A.elem[r][c].imag();
                M[2 * r][2 * c] = re;
                M[2 * r][2 * c + 1] = -im;
                M[2 * r + 1][2 * c] = im;
                M[2 * r + 1][2 * c + 1] = re;
            }
        if (!MATINV(2 * n, 0, M, nullptr, det)) return 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                Ainv.elem[r][c] =
                    cfloat(static_cast<float>(M[2 * r][2 * c]), static_cast<float>(M[2 * r + 1][2 * c]));
    } else {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                M[r][c] = A.elem[r][c].real();
        if (!MATINV(n, 0, M, nullptr, det)) return 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                Ainv.elem[r][c] = cfloat(static_cast<float>(M[r][c]), 0.0f);
    }
    return 1;
}

int MATINV(int n, int m, double A[][12], double B[][1], double& det) {
    det = 1.0;
    if (n < 1 || n > kMatinvMax || m < 0 || m > 1 || (m > 0 && B == nullptr)) {
        u_Error("Error! MATINV: order %d with %d right-hand sides; the arrays hold orders 1 to "
                "%d and at most one right-hand side.\n",
                n, m, kMatinvMax);
        return 0;
    }

    // A pivot is taken as zero when it is below the rounding of the largest
    // element: complete pivoting leaves no larger element behind it.
    double largest = 0.0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (std::fabs(A[r][c]) > largest) largest = std::fabs(A[r][c]);
    const double tiny = n * DBL_EPSILON * largest;

    int pivotRow[kMatinvMax];
    int pivotCol[kMatinvMax];
    double saved[kMatinvMax];
    for (int k = 0; k < n; ++k) {
        int prow = k;
        int pcol = k;
        double pivot = A[k][k];
        for (int r = k; r < n; ++r)
            for (int c = k; c < n; ++c)
                if (std::fabs(A[r][c]) > std::fabs(pivot)) {
                    pivot = A[r][c];
                    prow = r;
                    pcol = c;
                }
        pivotRow[k] = prow;
        pivotCol[k] = pcol;
        if (prow != k) det = -det;
        if (pcol != k) det = -det;
        det *= pivot;

        if (pivot == 0.0) {
            std::printf("\n  The determinant equals ZERO !!!\n");
            return 0;
        }
        if (!(std::fabs(pivot) > tiny)) {
            std::printf("\n  PIVOT TOO SMALL - STOP\n");
            return 0;
        }

        for (int c = 0; c < n; ++c)
            std::swap(A[k][c], A[prow][c]);
        for (int c = 0; c < m; ++c)
            std::swap(B[k][c], B[prow][c]);
        for (int r = 0; r < n; ++r)
            std::swap(A[r][k], A[r][pcol]);

        for (int r = 0; r < n; ++r) {
            saved[r] = A[r][k];
            A[r][k] = 0.0;
        }
        saved[k] = 0.0;
        A[k][k] = 1.0;

        const double inv = 1.0 / pivot;
        for (int c = 0; c < n; ++c)
            A[k][c] *= inv;
        for (int c = 0; c < m; ++c)
            B[k][c] *= inv;

        for (int r = 0; r < n; ++r) {
            if (r == k) continue;
            for (int c = 0; c < n; ++c)
                A[r][c] -= A[k][c] * saved[r];
            for (int c = 0; c < m; ++c)
                B[r][c] -= B[k][c] * saved[r];
        }
    }

    // Undo the exchanges: the row exchanges of the inverse follow the pivot
    // columns, its column exchanges the pivot rows.
    for (int k = n - 1; k >= 0; --k) {
        for (int c = 0; c < n; ++c)
            std::swap(A[k][c], A[pivotCol[k]][c]);
        for (int c = 0; c < m; ++c)
            std::swap(B[k][c], B[pivotCol[k]][c]);
    }
    for (int k = n - 1; k >= 0; --k)
        for (int r = 0; r < n; ++r)
            std::swap(A[r][k], A[r][pivotRow[k]]);
    return 1;
}
