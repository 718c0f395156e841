// Complex single-precision matrix of at most 6x6 with its product and the
// double-precision complex LU inverse used by the elastic and layer numerics.
#pragma once

#include <complex>

// Complex single-precision matrix of fixed 6x6 capacity; `rows` x `cols` of it
// are in use. All 36 elements always exist and are copied with the value.
// Misuse (a size outside 1..6, mismatched inner dimensions, a bad vector
// index) throws a message text as a plain `const char*`.
class matr6 {
  public:
    // rows in 1..6; cols <= 0 means square (cols = rows). All elements zero.
    explicit matr6(int rows = 6, int cols = 0);

    // Row access, so that callers may write M[i][j] for elem[i][j] (0-based).
    std::complex<float>* operator[](int i) { return elem[i]; }
    const std::complex<float>* operator[](int i) const { return elem[i]; }

    // Vector access with a 1-based index k (row or column vector only).
    void setAt(int k, std::complex<float> value);
    std::complex<float> getAt(int k) const;

    // Row i (1-based) as a new column vector matr6(cols, 1).
    matr6 getRow(int i) const;
    // Column j (1-based, 1..cols) as a new column vector matr6(rows, 1).
    matr6 getCol(int j) const;

    std::complex<float> elem[6][6]; // row-major: elem[i][j] is row i, column j
    int rows;                       // rows in use, 1..6
    int cols;                       // columns in use, 1..6
};

// Plain (unconjugated) sum of products of two vectors of equal length.
std::complex<float> dot(const matr6& x, const matr6& y);

// Matrix product accumulated in single precision; elements outside the
// result's rows x cols are zero.
matr6 operator*(matr6 A, matr6 B);

// Complex double-precision work arrays of the LU routines, used from index 1
// (row 0 and column 0 are never touched); n is at most 24.
typedef std::complex<double> CluMatrix[25][25];
typedef std::complex<double> CluVector[25];

// Inverse of the leading n x n block of A, n = A.rows, written into
// out.elem[0..n-1][0..n-1] rounded to single precision; out's counts and its
// other elements are left as they were. Returns false when the decomposition
// meets an exactly zero pivot (the matrix is singular): the block then holds
// what the solves give with that pivot, non-finite or meaningless values.
bool InverseMatrixClu(matr6 A, matr6& out);

// True when the LU decomposition of A's leading A.rows x A.rows block meets an
// exactly zero pivot. A is not changed.
bool IsSingularClu(const matr6& A);

// LU decomposition with partial pivoting in place (1-based, n <= 24). ip[1..n-1]
// receive the pivot rows, ip[n] the sign of the permutation, or 0 with ier set
// to the failing stage when a zero pivot is met.
void DECC(int n, CluMatrix a, int* ip, int& ier);

// Solves with DECC's factors in place: b is replaced by the solution. ml = 0
// skips the forward pass and its row exchanges; the full solve passes n - 1.
void SOLC(int n, CluMatrix a, int ml, CluVector b, const int* ip);

// Decomposes a in place and writes its inverse (1-based, n x n) into ainv.
void INVC(int n, CluMatrix a, CluMatrix ainv, int unused);

// The smaller of two integers.
int IMIN(int a, int b);

// Zeroes every off-diagonal element of the full 6x6 except elements 0..2 of
// one row: row 3 for type 0, row 5 for type 1, row 4 for type 2 (any other
// type keeps the diagonal only). The counts are not touched.
void bezkrat(matr6& M, int type);
