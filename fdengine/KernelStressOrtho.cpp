// Elastic stress half step of an orthorhombic plane (nine moduli per cell) for
// one thread's share of the active window.
//
// Staggered cell (ix, iz), x to the right, z downward, y collocated:
//
//     t13(ix-1/2, iz-1/2) ---- v3, t23 (ix, iz-1/2)
//          |
//     v1, t12 (ix-1/2, iz)     t11 t22 t33, v2 (ix, iz)
//
// Strains at the cell (plain differences; dt and the cell size are in the
// scaled moduli): E11 = D1, E22 = ik2 v2, E33 = D3 at the normal point,
// G23 = D4 + ik2 v3, G13 = D5 + D6, G12 = D7 + ik2 v1 at their own points.
#include <algorithm>

#include "fdengine/FdGlobals.h"
#include "fdengine/KernelCell.h"
#include "fdengine/Kernels.h"

namespace {

using namespace fieldoff;

// Slots of the nine moduli in a cell of the material block (1 + pos6x6).
constexpr int kS11 = 1, kS22 = 2, kS33 = 3, kS44 = 4, kS55 = 5, kS66 = 6, kS12 = 7, kS13 = 8, kS23 = 12;

struct StressContext {
    float* __restrict__ field;     // v1 of cell 0; the cell's 18 floats follow
    const float* __restrict__ mat; // slot 0 of cell 0, 22 floats per cell
    const float* __restrict__ lp;  // normal-stress attenuation factor or null
    const float* __restrict__ ls;  // shear-stress attenuation factor or null
    float k2dx;                    // Im CompIk2
    float taper;                   // dempf
    int gx, gz, w;                 // grid size and layer width
};

struct StressResult {
    float tmin = 0.0f, tmax = 0.0f; // extremes of the real parts written
};

// Convolutional layer correction of the six velocity differences, strips in the
// order top, bottom, left, right.
inline void CorrectDifferences(const StressContext& k, int ix, int iz, cplx& d1, cplx& d3, cplx& d4, cplx& d5,
                               cplx& d6, cplx& d7) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (iz < w) {
        const int64_t j = static_cast<int64_t>(ix) * w + iz;
        LayerFilter(Floats(pml.pmlU1T), j, pml.pmlAZT, pml.pmlBZT, d6);
        LayerFilter(Floats(pml.pmlU2T), j, pml.pmlAZT, pml.pmlBZT, d4);
        LayerFilter(Floats(pml.pmlU3T), j, pml.pmlAZhT, pml.pmlBZhT, d3);
    }
    if (gz - iz <= w) {
        const int64_t j = static_cast<int64_t>(ix) * w + (gz - 1 - iz);
        LayerFilter(Floats(pml.pmlU1B), j, pml.pmlAZhB, pml.pmlBZhB, d6);
        LayerFilter(Floats(pml.pmlU2B), j, pml.pmlAZhB, pml.pmlBZhB, d4);
        LayerFilter(Floats(pml.pmlU3B), j, pml.pmlAZB, pml.pmlBZB, d3);
    }
    if (ix < w) {
        const int64_t j = static_cast<int64_t>(iz) * w + ix;
        LayerFilter(Floats(pml.pmlU1L), j, pml.pmlAXhL, pml.pmlBXhL, d1);
        LayerFilter(Floats(pml.pmlU2L), j, pml.pmlAXL, pml.pmlBXL, d7);
        LayerFilter(Floats(pml.pmlU3L), j, pml.pmlAXL, pml.pmlBXL, d5);
    }
    if (gx - ix <= w) {
        const int64_t j = static_cast<int64_t>(iz) * w + (gx - 1 - ix);
        LayerFilter(Floats(pml.pmlU1R), j, pml.pmlAXR, pml.pmlBXR, d1);
        LayerFilter(Floats(pml.pmlU2R), j, pml.pmlAXhR, pml.pmlBXhR, d7);
        LayerFilter(Floats(pml.pmlU3R), j, pml.pmlAXhR, pml.pmlBXhR, d5);
    }
}

// Modulus m faded towards the fluid of bulk modulus c33 by the source taper:
// taper*m in single precision plus (1 - taper)*c33 in double, rounded once.
inline float FadeToFluid(float taper, float m, float c33) {
    return static_cast<float>(static_cast<double>(taper * m) +
                              (1.0 - static_cast<double>(taper)) * static_cast<double>(c33));
}

// Updates cells xa..xb of row iz. Layer: the cells lie in a layer strip.
// Taper: dempf < 1, so the moduli fade towards a fluid.
template <bool Layer, bool Taper>
void StressRow(const StressContext& k, int iz, int xa, int xb, StressResult& res) {
    float* __restrict__ const field = k.field;
    const float* __restrict__ const mat = k.mat;
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;     // floats per wavefield row
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx; // floats per material row
    const float k2dx = k.k2dx;
    const float taper = k.taper;
    float tmin = res.tmin, tmax = res.tmax;

    for (int ix = xa; ix <= xb; ++ix) {
        const int64_t c = static_cast<int64_t>(iz) * k.gx + ix;
        const float* const mc = mat + kModelCell * c;
        if (mc[kS33] == 0.0f)
            continue; // void cell
        float* const f = field + kCell * c;

        // Velocity differences (see the diagram above).
        const cplx u1 = Load(f + kV1), u2 = Load(f + kV2), u3 = Load(f + kV3);
        cplx d1 = Load(f + kCell + kV1) - u1;
        cplx d3 = Load(f + rowF + kV3) - u3;
        cplx d4 = u2 - Load(f - rowF + kV2);
        cplx d5 = u3 - Load(f - kCell + kV3);
        cplx d6 = u1 - Load(f - rowF + kV1);
        cplx d7 = u2 - Load(f - kCell + kV2);
        if (Layer)
            CorrectDifferences(k, ix, iz, d1, d3, d4, d5, d6, d7);

        const cplx e11 = d1, e22 = TimesI(k2dx, u2), e33 = d3;
        const cplx g23 = d4 + TimesI(k2dx, u3);
        const cplx g13 = d5 + d6;
        const cplx g12 = d7 + TimesI(k2dx, u1);

        float c11 = mc[kS11], c22 = mc[kS22], c12 = mc[kS12], c13 = mc[kS13], c23 = mc[kS23];
        float c44 = mc[kS44], c55 = mc[kS55], c66 = mc[kS66];
        const float c33 = mc[kS33];
        if (Taper) {
            c11 = FadeToFluid(taper, c11, c33);
            c22 = FadeToFluid(taper, c22, c33);
            c12 = FadeToFluid(taper, c12, c33);
            c13 = FadeToFluid(taper, c13, c33);
            c23 = FadeToFluid(taper, c23, c33);
            c44 = taper * c44;
            c55 = taper * c55;
            c66 = taper * c66;
        }

        // Hooke's law of an orthorhombic medium, each stress at its own point.
        cplx s11 = Load(f + kT11) + ((c11 * e11 + c12 * e22) + c13 * e33);
        cplx s22 = Load(f + kT22) + ((c12 * e11 + c22 * e22) + c23 * e33);
        cplx s33 = Load(f + kT33) + ((c13 * e11 + c23 * e22) + c33 * e33);
        cplx s12 = Load(f + kT12) + c66 * g12;
        // A void cell above makes this a free-surface cell: t23 = t13 = 0 there.
        const bool surface = mat[kModelCell * c - rowM] == 0.0f;
        cplx s23{0.0f, 0.0f}, s13{0.0f, 0.0f};
        if (!surface) {
            s23 = Load(f + kT23) + c44 * g23;
            s13 = Load(f + kT13) + c55 * g13;
        }

        if (k.lp) {
            const float a = k.lp[c];
            s11 = a * s11;
            s22 = a * s22;
            s33 = a * s33;
        }
        if (k.ls) {
            const float a = k.ls[c];
            s23 = a * s23;
            s13 = a * s13;
            s12 = a * s12;
        }

        f[kT11] = s11.r;
        f[kT11 + 1] = s11.i;
        f[kT22] = s22.r;
        f[kT22 + 1] = s22.i;
        f[kT33] = s33.r;
        f[kT33 + 1] = s33.i;
        f[kT23] = s23.r;
        f[kT23 + 1] = s23.i;
        f[kT13] = s13.r;
        f[kT13 + 1] = s13.i;
        f[kT12] = s12.r;
        f[kT12 + 1] = s12.i;

        if (!surface) {
            tmin = std::min(tmin, std::min(std::min(s11.r, s22.r), std::min(s33.r, s12.r)));
            tmin = std::min(tmin, std::min(s23.r, s13.r));
            tmax = std::max(tmax, std::max(std::max(s11.r, s22.r), std::max(s33.r, s12.r)));
            tmax = std::max(tmax, std::max(s23.r, s13.r));
        }
    }
    res.tmin = tmin;
    res.tmax = tmax;
}

template <bool Taper> void StressShare(const StressContext& k, int thread, int threads, StressResult& res) {
    ForEachShareRow(thread, threads, [&](int iz, int xa, int xb) {
        SplitRowByStrips(iz, xa, xb, k.w, [&](int a, int b, bool inStrip) {
            if (inStrip)
                StressRow<true, Taper>(k, iz, a, b, res);
            else
                StressRow<false, Taper>(k, iz, a, b, res);
        });
    });
}

} // namespace

void UpdateTau_ort(int thread, int threads) {
    StressContext k;
    k.field = Floats(v1);
    k.mat = Ro;
    k.lp = LP;
    k.ls = LS;
    k.k2dx = CompIk2.imag();
    k.taper = dempf;
    k.gx = nx;
    k.gz = nz;
    k.w = ActiveLayerWidth(g_bUsePML);

    StressResult res;
    if (dempf >= 1.0f)
        StressShare<false>(k, thread, threads, res);
    else
        StressShare<true>(k, thread, threads, res);

    crT.Acquire();
    Tmin = std::min(Tmin, res.tmin);
    Tmax = std::max(Tmax, res.tmax);
    crT.Release();
}
