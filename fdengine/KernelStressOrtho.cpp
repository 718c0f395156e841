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

using namespace fdkernel;
using namespace fdkernel::fieldoff;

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

// Updates cells xa..xb of row iz. Layer: the cells lie in a layer strip.
// Taper: dempf < 1, so the moduli fade towards a fluid.
template <bool Layer, bool Taper>
void StressRow(const StressContext& k, int iz, int xa, int xb, StressResult& res) {
    float* __restrict__ const field = k.field;
    const float* __restrict__ const mat = k.mat;
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;      // floats per wavefield row
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx; // floats per material row
    const float k2dx = k.k2dx;
    const float taper = k.taper;
    float tmin = res.tmin, tmax = res.tmax;

    for (int ix = xa; ix <= xb; ++ix) {
        const int64_t c = static_cast<int64_t>(iz) * k.gx + ix;
        const float* const mc = mat + kModelCell * c;
        if (mc[kS33] == 0.0f) continue; // void cell
        float* const f = field + kCell * c;

        // Velocity differences (see the diagram above).
        const cplx u1 = Load(f + kV1), u2 = Load(f + kV2), u3 = Load(f + kV3);
        cplx d1 = Load(f + kCell + kV1) - u1;
        cplx d3 = Load(f + rowF + kV3) - u3;
        cplx d4 = u2 - Load(f - rowF + kV2);
        cplx d5 = u3 - Load(f - kCell + kV3);
        cplx d6 = u1 - Load(f - rowF + kV1);
        cplx d7 = u2 - Load(f - kCell + kV2);
        if (Layer) ConvolveVelocityDifferences(ix, iz, k.w, k.gx, k.gz, d1, d3, d4, d5, d6, d7);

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
        CellStresses s = LoadStresses(f);
        s.s11 = s.s11 + ((c11 * e11 + c12 * e22) + c13 * e33);
        s.s22 = s.s22 + ((c12 * e11 + c22 * e22) + c23 * e33);
        s.s33 = s.s33 + ((c13 * e11 + c23 * e22) + c33 * e33);
        s.s12 = s.s12 + c66 * g12;
        // A void cell above makes this a free-surface cell: t23 = t13 = 0 there.
        const bool surface = mat[kModelCell * c - rowM] == 0.0f;
        if (surface) {
            s.s23 = cplx{0.0f, 0.0f};
            s.s13 = cplx{0.0f, 0.0f};
        } else {
            s.s23 = s.s23 + c44 * g23;
            s.s13 = s.s13 + c55 * g13;
        }
        Attenuate(k.lp, k.ls, c, s);
        StoreStresses(f, s);
        if (!surface) TrackExtremes(s, tmin, tmax);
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
