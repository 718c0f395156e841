// Propagator-matrix building blocks of a horizontally layered anisotropic
// medium: the layer system matrix, its split into up- and down-going waves,
// the interface blocks, the star product that stacks them, the fan of
// horizontal slownesses of the AVO tables and the matrix exponential.
#pragma once

#include <complex>

#include "elastic/Matr6.h"

// System matrix A (all 36 elements written, counts untouched) of the
// stress-displacement equations of a homogeneous layer with the complex
// stiffness C (Voigt order, only the upper triangle is read) and density ro,
// at the horizontal slownesses p1 and p2 (reciprocal of the velocity unit of
// C and ro). Rows and columns 0-2 belong to the displacement, 3-5 to the
// traction on horizontal planes; the eigenvalues are the vertical slownesses
// of the six plane waves. A singular c_i3k3 block (no shear stiffness) is not
// detected: A then holds non-finite values.
void FormMatrA(float p1, float p2, float ro, const matr6& C, matr6& A);

// Eigen-split of a system matrix A: lambda (six entries) receives the vertical
// slownesses and the columns of E (36 elements written, counts untouched) the
// eigenvectors, each with a displacement part of unit length. Columns 0-2 hold
// the down-going modes (positive energy flux, and the evanescent modes that
// decay with depth: a mode varies as exp(i omega lambda z), so Im lambda > 0),
// 3-5 the up-going ones (negative flux, evanescent with Im lambda < 0), each
// triple from the fastest mode to the slowest (evanescent modes first). An
// evanescent mode's phase makes u.u real and positive (for P the displacement
// (p, q) with its complex q), then its sign follows the same rule as any. Returns 0 for
// a clean three-against-three split and a positive code otherwise; 1 also when
// the eigen-solver failed, both outputs then being zero. pIerr, when given,
// receives the eigen-solver's own indicator (0, the index of the eigenvalue
// that did not converge, or kEigenNonFinite for a non-finite A).
int sobmatr6(const matr6& A, std::complex<float>* lambda, matr6& E, int* pIerr = nullptr);

// Exchanges the second halves of input and output of the block matrix E:
// F = [[E11 - E12 E22^-1 E21, E12 E22^-1], [-E22^-1 E21, E22^-1]], so that
// (y1, y2) = E (x1, x2) gives (y1, x2) = F (x1, y2). All 36 elements of F are
// written, its counts are untouched. The selector is not used.
void forms6(matr6 E, matr6& F, int selector);

// Redheffer star product of the block matrix A (the part added) with B (the
// stack so far) into C; A and B are copies, so C may be either of the objects
// they came from. All 36 elements of C are written, its counts are untouched.
void star(matr6 A, matr6 B, matr6& C);

// Fan of 4n + 5 horizontal slownesses for the incidence layer of the AVO
// tables, starting at the slowness of firstAngle (degrees) in steps of half
// the per-angle increment, with the incidence angle (degrees) of wave type 1
// (P: velocity v1, eigenvalue position 0), 2 or 3 (S: velocity v2, positions 1
// and 2) at each. Velocities in m/s (real parts used), C and ro in the units of
// the layer stiffness. Both tables need room for 4n + 5 entries. Returns false,
// after a message and without writing, for a wave type other than 1-3 or
// n = 0; returns false after filling the tables when the eigen-solver failed
// for some slowness (its angle is then 90 degrees).
bool FormMedlen(int waveType, std::complex<float> v1, std::complex<float> v2, int firstAngle, int lastAngle,
                float ro, const matr6& C, int n, std::complex<float>* slowness, float* angle);

// exp(z*A) = V diag(exp(z*lambda_k)) V^-1 by eigen-decomposition; the result
// receives the whole product (counts 6 x 6). Returns the eigen-solver's
// indicator: 0 on success; otherwise the result is left untouched. A matrix
// that is not diagonalisable gives an inaccurate result without notice.
int expMatr(matr6 A, matr6& result, std::complex<float> z);
