// Eigenvalues and right eigenvectors of a general complex 6x6 matrix in double
// precision: balancing, unitary Hessenberg reduction, complex QR iteration with
// vector accumulation, back-transformation, then sorting and normalisation.
#pragma once

// Every array here is 1-based: a matrix is 7 rows of 7 doubles with element
// (i, j), i, j = 1..6, at [i][j]; a vector holds entries 1..6 of 7 doubles.
// Row 0 and column 0 are zero on entry and never written. A complex quantity is
// kept as two parallel arrays (real part, imaginary part).

// IERR of CEIGEN when the matrix holds an infinite or NaN entry (or entries so
// large that the balancing sums overflow): nothing is computed.
constexpr int kEigenNonFinite = -1;

// The whole eigen-decomposition of the 6x6 matrix AR + i*AI, which it destroys.
// NM, N and MATZ are not consulted (the order is always 6 and vectors are always
// computed). On return IERR is 0 and WR/WI hold the eigenvalues in ascending
// modulus, column k of ZR/ZI the eigenvector of eigenvalue k scaled so that its
// largest component is 1; SCALE records the balancing. A nonzero IERR is the
// index of the eigenvalue whose QR iteration did not converge within 30 steps,
// or kEigenNonFinite; the decomposition then failed as a whole.
void CEIGEN(double AR[7][7], double AI[7][7], int NM, int N, int MATZ, double WR[7], double WI[7],
            double ZR[7][7], double ZI[7][7], double SCALE[7], int* IERR);

// Balancing: isolates eigenvalues by row and column exchanges and scales the
// active block [LOW, IGH] by powers of 16. Returns false, leaving LOW = 1 and
// IGH = 0, for a matrix that is not finite or whose row and column sums
// overflow; the matrix may then be partly permuted.
bool CBALAN(int NM, int N, double AR[7][7], double AI[7][7], int* LOW, int* IGH, double SCALE[7]);

// Reduction of the active block to upper Hessenberg form by Householder
// reflections, whose data is left in ORTR/ORTI and below the subdiagonal.
void CUNITH(int NM, int N, int LOW, int IGH, double AR[7][7], double AI[7][7], double ORTR[7],
            double ORTI[7]);

// Shifted complex QR iteration on the Hessenberg matrix HR + i*HI, with the
// eigenvectors of the balanced matrix accumulated in ZR/ZI.
void COMQR2(int NM, int N, int LOW, int IGH, double ORTR[7], double ORTI[7], double HR[7][7], double HI[7][7],
            double WR[7], double WI[7], int MATZ, double ZR[7][7], double ZI[7][7], int* IERR);

// Sorts the eigenpairs by eigenvalue modulus (stable) and divides every
// eigenvector by its largest component; XR/XI are scratch vectors.
void NORMAL(int NM, int N, double WR[7], double WI[7], int MATZ, double ZR[7][7], double ZI[7][7],
            double XR[7], double XI[7]);

// Undoes the balancing on the eigenvector rows (scaling, then the exchanges).
void CBALBK(int NM, int N, int LOW, int IGH, int M, const double SCALE[7], double ZR[7][7], double ZI[7][7]);

// One balancing exchange: SCALE[M] = J and, when J != M, columns J and M are
// swapped over rows 1..L and rows J and M over columns K..6.
void EXCHG1(int M, int NM, int N, double AR[7][7], double AI[7][7], double SCALE[7], int J, int L, int K);

// (re, im) = (a + ib) / (c + id) by Smith's method; no test for a zero divisor.
void DIVCD(double a, double b, double c, double d, double* re, double* im);

// Modulus of x + iy without needless overflow (two equivalent formulations).
double DCABS(double x, double y);
double ABSCD(double x, double y);

// Principal square root of x + iy: real part >= 0.
void DCSQRT(double x, double y, double* re, double* im);
