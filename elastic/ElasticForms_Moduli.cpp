// Moduli of a finite-difference cell and complex stiffness of a layer: a VTI
// background, tilted, with linear-slip fracture sets added in compliance form.
#include <cmath>
#include <cstdio>

#include "elastic/ElasticForms.h"
#include "foundation/CString.h"

namespace {

typedef std::complex<float> cfloat;

const double kPi = 3.14159265358979323846;

double Radians(float degrees) {
    return static_cast<double>(degrees) * kPi / 180.0;
}

// One fracture set in the model frame: weaknesses and the normal's angles in
// radians.
struct FractureSet {
    float en;
    float et;
    float alpha;
    float phi;
};

// Adds count fracture sets, set(k) giving set k, to the background stiffness
// C, which is tilted in place by alpha and phi (radians) first: the compliance
// of every set is added to the background compliance and the sum inverted.
// When the sets cannot be added (a singular background such as a fluid, a
// weakness outside [0, 1), a singular fractured compliance) a warning naming
// `where` is printed, C is left as the tilted background and false returned.
template <class SetOf>
bool AddFractures(double alpha, double phi, int count, SetOf set, const char* where, matr6& C) {
    matr6 S0(6);
    if (!FormMatrPodat(alpha, phi, C, S0)) {
        u_Warning("Warning! %s: the background has no shear stiffness (a fluid?) or is "
                  "singular; its %d fracture set(s) are ignored.\n",
                  where, count);
        return false;
    }
    for (int k = 0; k < count; ++k) {
        const FractureSet f = set(k);
        if (!(f.en >= 0.0f && f.en < 1.0f && f.et >= 0.0f && f.et < 1.0f)) {
            u_Warning("Warning! %s: fracture set %d has normal weakness %g and tangential "
                      "weakness %g, expected values in [0, 1); the fracture sets are "
                      "ignored.\n",
                      where, k + 1, f.en, f.et);
            return false;
        }
    }

    matr6 sum(6);
    matr6 Z(6);
    for (int k = 0; k < count; ++k) {
        const FractureSet f = set(k);
        FormTreschin(f.en, f.et, f.alpha, f.phi, C, Z);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                sum.elem[i][j] += Z.elem[i][j];
    }
    // The background compliance is added after all sets.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            sum.elem[i][j] += S0.elem[i][j];

    matr6 fractured = C;
    if (!InverseMatrixClu(sum, fractured)) {
        u_Warning("Warning! %s: the compliance with fractures is singular; the fracture sets "
                  "are ignored.\n",
                  where);
        return false;
    }
    C = fractured;
    return true;
}

} // namespace

bool FormA(float qp, float qs, float ro, float vp, float vs, float eps, float del, float gam, float alpha1,
           float phi1, int koltr, const float* en, const float* et, const float* alpha2, const float* phi2,
           float A21[21]) {
    if (ro <= 0.0f) {
        for (int s = 0; s < 21; ++s)
            A21[s] = 0.0f;
        return true;
    }
    // Density in g/cm^3 so that C comes out in GPa.
    const float roG = static_cast<float>(static_cast<double>(ro) * 0.001);
    matr6 C(6);
    FormUprVti(qp, qs, roG, vp, vs, eps, del, gam, C);

    bool ok = true;
    if (koltr > 0) {
        auto set = [&](int k) {
            return FractureSet{en[k], et[k], static_cast<float>(Radians(alpha2[k])),
                               static_cast<float>(Radians(phi2[k]))};
        };
        ok = AddFractures(Radians(alpha1), Radians(phi1), koltr, set, "Cell moduli", C);
    } else if (!(alpha1 == 0.0f && phi1 == 0.0f)) {
        povorotMatr(Radians(alpha1), Radians(phi1), C, C);
    }

    // Upper triangle row by row, GPa to Pa.
    int s = 0;
    for (int i = 0; i < 6; ++i)
        for (int j = i; j < 6; ++j)
            A21[s++] = C.elem[i][j].real() * 1e9f;
    return ok;
}

bool FormUpr(int layer, float freq, float freq0, float qp, float qs, float ro, std::complex<float> vp,
             std::complex<float> vs, float eps, float del, float gam, float alpha1, float phi1, float koltr,
             const float (*en)[3], const float (*et)[3], const float (*alpha2)[3], const float (*phi2)[3],
             matr6& C, float phi0) {
    // A layer's fracture tables hold three sets; ceil(koltr) sets are read.
    if (koltr > 3.0f) {
        u_Error("Error! Layer %d has %g fracture sets; a layer holds at most 3.\n", layer, koltr);
        return false;
    }
    FormUprVti_Disp(freq, freq0, qp, qs, ro, vp, vs, eps, del, gam, C);
    const double azimuth = static_cast<double>(phi1 - phi0);

    if (koltr > 0.0f) {
        int count = 0;
        while (koltr > static_cast<float>(count))
            ++count;
        auto set = [&](int k) {
            return FractureSet{en[layer][k], et[layer][k], alpha2[layer][k], phi2[layer][k] - phi0};
        };
        char where[32];
        std::snprintf(where, sizeof where, "Layer %d", layer);
        return AddFractures(alpha1, azimuth, count, set, where, C);
    }
    if (!(alpha1 == 0.0f && phi1 == 0.0f)) povorotMatr(alpha1, azimuth, C, C);
    return true;
}
