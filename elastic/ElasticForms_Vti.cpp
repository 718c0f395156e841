// Complex stiffness of a transversely isotropic medium with a vertical axis.
#include <cmath>

#include "elastic/ElasticForms.h"
#include "foundation/CString.h"

namespace {

typedef std::complex<float> cfloat;

// Single-precision complex product with the grouping (ar*br - ai*bi, ar*bi + ai*br).
inline cfloat Mul(cfloat a, cfloat b) {
    return cfloat(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

inline cfloat Scale(float s, cfloat a) {
    return cfloat(s * a.real(), s * a.imag());
}

// Principal square root: r (cos(theta/2) + i sin(theta/2)) with r from two
// single-precision roots and the sine and cosine products taken in double.
cfloat SqrtPrincipal(cfloat z) {
    const float r = std::sqrt(std::sqrt(z.real() * z.real() + z.imag() * z.imag()));
    const float half = std::atan2(z.imag(), z.real()) * 0.5f;
    return cfloat(static_cast<float>(std::cos(static_cast<double>(half)) * r),
                  static_cast<float>(std::sin(static_cast<double>(half)) * r));
}

// Fills C from the complex P and S velocities in km/s (Thomsen's exact
// relation (C13 + C44)^2 = 2 del C33 (C33 - C44) + (C33 - C44)^2 for C13).
void FillVti(cfloat vp, cfloat vs, float ro, float eps, float del, float gam, matr6& C) {
    const cfloat c33 = Scale(ro, Mul(vp, vp));
    const cfloat c44 = Scale(ro, Mul(vs, vs));
    const cfloat c11 = Scale(1.0f + 2.0f * eps, c33);
    const cfloat c66 = Scale(1.0f + 2.0f * gam, c44);
    const cfloat c12 = c11 - Scale(2.0f, c66);
    const cfloat d = c33 - c44;
    const cfloat z = Mul(Scale(2.0f * del, c33), d) + Mul(d, d);
    const cfloat c13 = SqrtPrincipal(z) - c44;

    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            C.elem[i][j] = cfloat(0.0f, 0.0f);
    C.elem[0][0] = c11;
    C.elem[1][1] = c11;
    C.elem[2][2] = c33;
    C.elem[3][3] = c44;
    C.elem[4][4] = c44;
    C.elem[5][5] = c66;
    C.elem[0][1] = C.elem[1][0] = c12;
    C.elem[0][2] = C.elem[2][0] = c13;
    C.elem[1][2] = C.elem[2][1] = c13;
}

// Velocity in m/s to km/s with the loss term i / (2 Q): v (0.001 - i / (2000 Q)).
cfloat LossyVelocity(float v, float q) {
    if (q == 0.0f) return cfloat(0.001f * v, 0.0f);
    return Scale(v, cfloat(0.001f, 0.0f) - compl_I1 / (2000.0f * q));
}

// Factor of a complex velocity at frequency freq: the loss term grows with
// 1 + ln(freq / freq0) / (pi Q); the real part stays 0.001.
cfloat DispersiveFactor(float logRatio, float q) {
    if (q == 0.0f) return cfloat(0.001f, 0.0f);
    const float pi = 3.1415927f;
    return cfloat(0.001f, 0.0f) - compl_I1 * (1.0f + logRatio / (pi * q)) / (2000.0f * q);
}

} // namespace

void FormUprVti(float qp, float qs, float ro, float vp, float vs, float eps, float del, float gam, matr6& C) {
    FillVti(LossyVelocity(vp, qp), LossyVelocity(vs, qs), ro, eps, del, gam, C);
}

void FormUprVti_Disp(float freq, float freq0, float qp, float qs, float ro, std::complex<float> vp,
                     std::complex<float> vs, float eps, float del, float gam, matr6& C) {
    // The logarithm is taken only when a loss is present, so freq = 0 is
    // harmless for a lossless medium.
    const float logP = qp != 0.0f ? std::log(freq / freq0) : 0.0f;
    const float logS = qs != 0.0f ? std::log(freq / freq0) : 0.0f;
    FillVti(Mul(vp, DispersiveFactor(logP, qp)), Mul(vs, DispersiveFactor(logS, qs)), ro, eps, del, gam, C);
}
