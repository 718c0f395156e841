// Elastic constants: VTI stiffness, rotation of the elastic tensor, linear-slip
// fracture compliance, the 21 moduli of a finite-difference cell and the
// complex stiffness of a layer.
//
// Voigt order everywhere: index 0..5 stands for 11, 22, 33, 23, 13, 12 with
// axis 3 being z. Angles: a tilt alpha measured from the z axis and an azimuth
// phi in the x-y plane from x towards y.
#pragma once

#include <complex>

#include "elastic/Matr6.h"

// Work tensors of every rotation, indexed [i][j][k][l] over the axes x, y, z:
// T holds the tensor to rotate and, afterwards, the rotated one; T1 receives
// the rotated tensor before it is copied back into T. Zero at start; written by
// every rotation, so rotations (and FormA, FormUpr, FormMatrPodat,
// FormTreschin) must run on one thread at a time.
extern std::complex<float> T[3][3][3][3];
extern std::complex<float> T1[3][3][3][3];

// ---- VTI stiffness -------------------------------------------------------
// Stiffness of a VTI medium in density x (km/s)^2 (velocities in m/s are
// scaled by 0.001): quality factors qp, qs (0 = no loss), density ro,
// velocities vp, vs, Thomsen eps, del, gam. All 36 elements of C are written,
// its counts are left alone.
void FormUprVti(float qp, float qs, float ro, float vp, float vs, float eps, float del, float gam, matr6& C);

// As FormUprVti with complex velocities and a loss term scaled by the
// logarithm of freq / freq0 (constant-Q dispersion).
void FormUprVti_Disp(float freq, float freq0, float qp, float qs, float ro, std::complex<float> vp,
                     std::complex<float> vs, float eps, float del, float gam, matr6& C);

// ---- Rotation of the elastic tensor --------------------------------------
// Voigt index of the tensor index pair (i, j).
int imas(int i, int j);

// Rotates T by the tilt alpha and azimuth phi (radians) through T1.
void POVTENZ(double alpha, double phi);

// Rotates T with the given 3x3 rotation matrix through T1.
void multenz(const float R[3][3]);

// Rotates a stiffness matrix; Cin and Cout may be the same matrix.
void povorotMatr(double alpha, double phi, const matr6& Cin, matr6& Cout);

// Rotates a compliance matrix (shear elements weighted so that it is the plain
// inverse of the stiffness matrix); Sin and Sout may be the same matrix.
void povorotMatrObr(double alpha, double phi, const matr6& Sin, matr6& Sout);

// ---- Fracture compliance -------------------------------------------------
// Tilts the stiffness C in place and writes its compliance into S. Returns
// false when the stiffness is singular (a fluid has no shear stiffness), the
// compliance then being undefined.
bool FormMatrPodat(double alpha, double phi, matr6& C, matr6& S);

// Excess compliance of one linear-slip fracture set with normal weakness en and
// tangential weakness et (both in [0, 1)), its normal tilted by alpha and
// turned by phi (radians); the diagonal of the stiffness C scales the
// weaknesses.
void FormTreschin(float en, float et, float alpha, float phi, const matr6& C, matr6& S);

// Inverse by Gauss-Jordan elimination in real double arithmetic (a complex
// matrix as its real 2n x 2n form). Returns 1 on success, 0 when the matrix is
// singular (Ainv then holds zeros).
int obratMatr6(const matr6& A, matr6& Ainv);

// Gauss-Jordan elimination with complete pivoting in place: A (n x n, n <= 12)
// becomes its inverse, B (n x m, m <= 1) the solution of A X = B, det the
// determinant. Returns 1 on success, 0 with a message on a singular matrix or
// a size it cannot hold.
int MATINV(int n, int m, double A[][12], double B[][1], double& det);

// ---- Finite-difference cell moduli ---------------------------------------
// The 21 moduli (Pa, upper triangle row by row) of a cell: velocities in m/s,
// density in kg/m^3, all angles in degrees, koltr fracture sets with the
// weaknesses en, et and the normal's tilt alpha2 and azimuth phi2. A density
// of 0 or less gives 21 zeros. Returns false, after a warning, when the
// fracture sets had to be left out (a fluid background or a weakness outside
// [0, 1)); A21 then holds the moduli of the tilted background.
bool FormA(float qp, float qs, float ro, float vp, float vs, float eps, float del, float gam, float alpha1,
           float phi1, int koltr, const float* en, const float* et, const float* alpha2, const float* phi2,
           float A21[21]);

// ---- Layer stiffness -----------------------------------------------------
// Complex stiffness of one layer at frequency freq in density x (km/s)^2:
// angles in radians, azimuths taken relative to phi0, koltr fracture sets
// (at most 3) read from row `layer` of the fracture tables. Returns false
// after a message when koltr exceeds 3 (C is not written) or when the fracture
// sets had to be left out (C then holds the tilted background).
bool FormUpr(int layer, float freq, float freq0, float qp, float qs, float ro, std::complex<float> vp,
             std::complex<float> vs, float eps, float del, float gam, float alpha1, float phi1, float koltr,
             const float (*en)[3], const float (*et)[3], const float (*alpha2)[3], const float (*phi2)[3],
             matr6& C, float phi0);
