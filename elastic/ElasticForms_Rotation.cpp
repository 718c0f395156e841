// Rotation of a stiffness or compliance matrix through the fourth-order
// elastic tensor, and the process-wide work tensors of every rotation.
#include <cmath>

#include "elastic/ElasticForms.h"

std::complex<float> T[3][3][3][3];
std::complex<float> T1[3][3][3][3];

namespace {

typedef std::complex<float> cfloat;

// Voigt index of the pair (i, j), row by row: 11 22 33 23 13 12 -> 0..5.
const int imag[9] = {0, 5, 4, 5, 1, 3, 4, 3, 2};

// T1 = R R R R : T, accumulated from zero in single precision with m, n, o, p
// ascending, then copied back into T.
void RotateTensor(const float R[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) {
                    float sr = 0.0f;
                    float si = 0.0f;
                    for (int m = 0; m < 3; ++m)
                        for (int n = 0; n < 3; ++n)
                            for (int o = 0; o < 3; ++o)
                                for (int p = 0; p < 3; ++p) {
                                    const float w = R[i][m] * R[j][n] * R[k][o] * R[l][p];
                                    sr += w * T[m][n][o][p].real();
                                    si += w * T[m][n][o][p].imag();
                                }
                    T1[i][j][k][l] = cfloat(sr, si);
                }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    T[i][j][k][l] = T1[i][j][k][l];
}

// Weight of the shear components in the compliance: 1 for 0..2, 1/2 for 3..5.
inline float ShearWeight(int I) {
    return I < 3 ? 1.0f : 0.5f;
}

} // namespace

int imas(int i, int j) {
    return imag[3 * i + j];
}

void POVTENZ(double alpha, double phi) {
    const double ca = std::cos(alpha);
    const double sa = std::sin(alpha);
    const double cp = std::cos(phi);
    const double sp = std::sin(phi);
    // Tilt by alpha about y, then turn by phi about z: the z axis goes into
    // (sin alpha cos phi, sin alpha sin phi, cos alpha).
    const float R[3][3] = {
        {static_cast<float>(ca * cp), static_cast<float>(-sp), static_cast<float>(sa * cp)},
        {static_cast<float>(ca * sp), static_cast<float>(cp), static_cast<float>(sa * sp)},
        {static_cast<float>(-sa), 0.0f, static_cast<float>(ca)}};
    RotateTensor(R);
}

void multenz(const float R[3][3]) {
    RotateTensor(R);
}

void povorotMatr(double alpha, double phi, const matr6& Cin, matr6& Cout) {
    // T is filled completely before Cout is written, so Cin may be Cout.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    T[i][j][k][l] = Cin.elem[imas(i, j)][imas(k, l)];
    POVTENZ(alpha, phi);
    // Where several index quadruples share one Voigt element the last one
    // (i >= j, k >= l) stays.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    Cout.elem[imas(i, j)][imas(k, l)] = T[i][j][k][l];
}

void povorotMatrObr(double alpha, double phi, const matr6& Sin, matr6& Sout) {
    // The compliance tensor carries halves of the Voigt shear elements; the
    // weights are applied to a copy so that Sin is never touched.
    matr6 scaled = Sin;
    for (int I = 0; I < 6; ++I)
        for (int J = 0; J < 6; ++J)
            scaled.elem[I][J] *= ShearWeight(I) * ShearWeight(J);
    povorotMatr(alpha, phi, scaled, Sout);
    for (int I = 0; I < 6; ++I)
        for (int J = 0; J < 6; ++J)
            Sout.elem[I][J] /= ShearWeight(I) * ShearWeight(J);
}
