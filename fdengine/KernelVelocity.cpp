// Velocity half step of the staggered-grid scheme for one thread's share of the
// active window, with the layer terms, the free surface and the blow-up test.
//
// Staggered cell (ix, iz), x to the right, z downward, y collocated:
//
//        t13 ---- v3, t23 ---- t13        row iz - 1/2
//         |                     |
//      v1, t12   t11 t22 t33   v1(ix+1)   row iz
//                  v2
//         |                     |
//        t13(iz+1) -- v3(iz+1) --        row iz + 1/2
//
// v1 pairs with t11 of c-1 and c and t13 of c and c+nx; v2 with t12 of c and
// c+1 and t23 of c and c+nx; v3 with t13 of c and c+1 and t33 of c-nx and c.
// The crossline derivative is i*k2: CompIk2 times the collocated stress.
#include <algorithm>
#include <cmath>

#include "fdengine/FdGlobals.h"
#include "fdengine/KernelCell.h"
#include "fdengine/Kernels.h"

namespace {

using namespace fdkernel;
using namespace fdkernel::fieldoff;

// Layer handling of a cell: none (interior), recursive convolution, or the split
// scheme that differences the stress memories of the general stencil.
enum LayerMode { kNoLayer = 0, kConvolutional = 1, kSplit = 2 };

struct VelocityContext {
    float* __restrict__ field;     // v1 of cell 0; the cell's 18 floats follow
    const float* __restrict__ ro;  // scaled buoyancy with its sign, stride 22
    const float* __restrict__ a33; // scaled C33, stride 22: 0 marks a void cell
    float k2dx;                    // Im CompIk2
    int gx, gz, w;                 // grid size and layer width
};

struct VelocityResult {
    float vmin = 0.0f, vmax = 0.0f; // extremes of the real parts written
    bool unstable = false;
};

// Layer corrections of the six stress differences of cell (ix, iz).
template <int Mode>
inline void CorrectDifferences(const VelocityContext& k, int ix, int iz, cplx& d11x, cplx& d12x, cplx& d13x,
                               cplx& d33z, cplx& d23z, cplx& d13z) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (Mode == kConvolutional) {
        if (iz < w) {
            const int64_t j = static_cast<int64_t>(ix) * w + iz;
            LayerFilter(Floats(pml.pmlT33T), j, pml.pmlAZT, pml.pmlBZT, d33z);
            LayerFilter(Floats(pml.pmlT13T), j, pml.pmlAZhT, pml.pmlBZhT, d13z);
            LayerFilter(Floats(pml.pmlT23T), j, pml.pmlAZhT, pml.pmlBZhT, d23z);
        }
        if (gz - iz <= w) {
            const int64_t j = static_cast<int64_t>(ix) * w + (gz - 1 - iz);
            LayerFilter(Floats(pml.pmlT33B), j, pml.pmlAZhB, pml.pmlBZhB, d33z);
            LayerFilter(Floats(pml.pmlT13B), j, pml.pmlAZB, pml.pmlBZB, d13z);
            LayerFilter(Floats(pml.pmlT23B), j, pml.pmlAZB, pml.pmlBZB, d23z);
        }
        if (ix < w) {
            const int64_t j = static_cast<int64_t>(iz) * w + ix;
            LayerFilter(Floats(pml.pmlT11L), j, pml.pmlAXL, pml.pmlBXL, d11x);
            LayerFilter(Floats(pml.pmlT13L), j, pml.pmlAXhL, pml.pmlBXhL, d13x);
            LayerFilter(Floats(pml.pmlT12L), j, pml.pmlAXhL, pml.pmlBXhL, d12x);
        }
        if (gx - ix <= w) {
            const int64_t j = static_cast<int64_t>(iz) * w + (gx - 1 - ix);
            LayerFilter(Floats(pml.pmlT11R), j, pml.pmlAXhR, pml.pmlBXhR, d11x);
            LayerFilter(Floats(pml.pmlT13R), j, pml.pmlAXR, pml.pmlBXR, d13x);
            LayerFilter(Floats(pml.pmlT12R), j, pml.pmlAXR, pml.pmlBXR, d12x);
        }
    } else if (Mode == kSplit) {
        if (!(ix > 1 && ix < gx - 2 && iz > 1 && iz < gz - 2)) return;
        // Each difference gets the difference of its stress memory across the same
        // pair of cells; the strip index runs inward from the outer edge.
        auto mem = [](std::complex<float>* p, int64_t i) { return Load(Floats(p) + 2 * i); };
        if (iz < w - 1) {
            const int64_t i = static_cast<int64_t>(ix) * w + iz;
            d33z = d33z + (mem(pml.pmlT33T, i) - mem(pml.pmlT33T, i - 1));
            d23z = d23z + (mem(pml.pmlT23T, i + 1) - mem(pml.pmlT23T, i));
            d13z = d13z + (mem(pml.pmlT13T, i + 1) - mem(pml.pmlT13T, i));
        }
        if (gz - iz < w) {
            const int64_t i = static_cast<int64_t>(ix) * w + (gz - 1 - iz);
            d33z = d33z + (mem(pml.pmlT33B, i) - mem(pml.pmlT33B, i + 1));
            d23z = d23z + (mem(pml.pmlT23B, i - 1) - mem(pml.pmlT23B, i));
            d13z = d13z + (mem(pml.pmlT13B, i - 1) - mem(pml.pmlT13B, i));
        }
        if (ix < w - 1) {
            const int64_t i = static_cast<int64_t>(iz) * w + ix;
            d11x = d11x + (mem(pml.pmlT11L, i) - mem(pml.pmlT11L, i - 1));
            d12x = d12x + (mem(pml.pmlT12L, i + 1) - mem(pml.pmlT12L, i));
            d13x = d13x + (mem(pml.pmlT13L, i + 1) - mem(pml.pmlT13L, i));
        }
        if (gx - ix < w) {
            const int64_t i = static_cast<int64_t>(iz) * w + (gx - 1 - ix);
            d11x = d11x + (mem(pml.pmlT11R, i) - mem(pml.pmlT11R, i + 1));
            d12x = d12x + (mem(pml.pmlT12R, i - 1) - mem(pml.pmlT12R, i));
            d13x = d13x + (mem(pml.pmlT13R, i - 1) - mem(pml.pmlT13R, i));
        }
    }
}

// Velocity memories of the split scheme, fed with the new velocities of the cell.
inline void FeedVelocityMemories(const VelocityContext& k, int ix, int iz, cplx u1, cplx u2, cplx u3) {
    const int w = k.w, gx = k.gx, gz = k.gz;
    if (!(ix > 0 && ix < gx - 1 && iz > 0 && iz < gz - 1)) return;
    if (iz < w) {
        const int64_t j = static_cast<int64_t>(ix) * w + iz;
        LayerFeed(Floats(pml.pmlU3T), j, pml.pmlAZhT, pml.pmlBZhT, u3);
        LayerFeed(Floats(pml.pmlU2T), j, pml.pmlAZT, pml.pmlBZT, u2);
        LayerFeed(Floats(pml.pmlU1T), j, pml.pmlAZT, pml.pmlBZT, u1);
    }
    if (gz - 1 - iz < w) {
        const int64_t j = static_cast<int64_t>(ix) * w + (gz - 1 - iz);
        LayerFeed(Floats(pml.pmlU3B), j, pml.pmlAZB, pml.pmlBZB, u3);
        LayerFeed(Floats(pml.pmlU2B), j, pml.pmlAZhB, pml.pmlBZhB, u2);
        LayerFeed(Floats(pml.pmlU1B), j, pml.pmlAZhB, pml.pmlBZhB, u1);
    }
    if (ix < w) {
        const int64_t j = static_cast<int64_t>(iz) * w + ix;
        LayerFeed(Floats(pml.pmlU1L), j, pml.pmlAXhL, pml.pmlBXhL, u1);
        LayerFeed(Floats(pml.pmlU2L), j, pml.pmlAXL, pml.pmlBXL, u2);
        LayerFeed(Floats(pml.pmlU3L), j, pml.pmlAXL, pml.pmlBXL, u3);
    }
    if (gx - 1 - ix < w) {
        const int64_t j = static_cast<int64_t>(iz) * w + (gx - 1 - ix);
        LayerFeed(Floats(pml.pmlU1R), j, pml.pmlAXR, pml.pmlBXR, u1);
        LayerFeed(Floats(pml.pmlU2R), j, pml.pmlAXhR, pml.pmlBXhR, u2);
        LayerFeed(Floats(pml.pmlU3R), j, pml.pmlAXhR, pml.pmlBXhR, u3);
    }
}

// Updates cells xa..xb of row iz.
template <int Mode> void VelocityRow(const VelocityContext& k, int iz, int xa, int xb, VelocityResult& res) {
    float* __restrict__ const field = k.field;
    const float* __restrict__ const ro = k.ro;
    const float* __restrict__ const a33 = k.a33;
    const int64_t rowF = static_cast<int64_t>(kCell) * k.gx;      // floats per wavefield row
    const int64_t rowM = static_cast<int64_t>(kModelCell) * k.gx; // floats per material row
    const float k2dx = k.k2dx;
    float vmin = res.vmin, vmax = res.vmax;
    bool unstable = res.unstable;

    for (int ix = xa; ix <= xb; ++ix) {
        const int64_t c = static_cast<int64_t>(iz) * k.gx + ix;
        const int64_t m = kModelCell * c;
        if (a33[m] == 0.0f) continue; // void cell
        float* const f = field + kCell * c;
        const float r = std::fabs(ro[m]);
        const float kr = r * k2dx; // r * CompIk2 = (0, kr)

        // Stress differences: x across c-1|c or c|c+1, z across c-nx|c or c|c+nx.
        cplx d11x = Load(f + kT11) - Load(f - kCell + kT11);
        cplx d12x = Load(f + kCell + kT12) - Load(f + kT12);
        cplx d13x = Load(f + kCell + kT13) - Load(f + kT13);
        cplx d33z = Load(f + kT33) - Load(f - rowF + kT33);
        cplx d23z = Load(f + rowF + kT23) - Load(f + kT23);
        cplx d13z = Load(f + rowF + kT13) - Load(f + kT13);
        CorrectDifferences<Mode>(k, ix, iz, d11x, d12x, d13x, d33z, d23z, d13z);

        // dv1/dt = b (dt11/dx + dt13/dz + ik2 t12), and likewise for v2.
        const cplx u1 = Load(f + kV1) + (r * (d11x + d13z) + TimesI(kr, Load(f + kT12)));
        const cplx u2 = Load(f + kV2) + (r * (d12x + d23z) + TimesI(kr, Load(f + kT22)));
        cplx u3;
        if (ro[m - rowM] == 0.0f) {
            // Void cell above: free surface (or topography), t33 mirrored across it.
            u3 = Load(f + kV3) + (r * 2.0f) * Load(f + kT33);
        } else {
            u3 = Load(f + kV3) + (r * (d13x + d33z) + TimesI(kr, Load(f + kT23)));
        }
        f[kV1] = u1.r;
        f[kV1 + 1] = u1.i;
        f[kV2] = u2.r;
        f[kV2 + 1] = u2.i;
        f[kV3] = u3.r;
        f[kV3 + 1] = u3.i;

        // Blow-up: either part of v3 beyond 1e17 or NaN (negated comparisons catch NaN).
        unstable |= !(std::fabs(u3.r) <= 1e17f) || !(std::fabs(u3.i) <= 1e17f);

        if (Mode == kSplit) FeedVelocityMemories(k, ix, iz, u1, u2, u3);

        vmin = std::min(vmin, std::min(u1.r, std::min(u2.r, u3.r)));
        vmax = std::max(vmax, std::max(u1.r, std::max(u2.r, u3.r)));
    }
    res.vmin = vmin;
    res.vmax = vmax;
    res.unstable = unstable;
}

} // namespace

void UpdateU(int thread, int threads) {
    VelocityContext k;
    k.field = Floats(v1);
    k.ro = Ro;
    k.a33 = A33;
    k.k2dx = CompIk2.imag();
    k.gx = nx;
    k.gz = nz;
    k.w = ActiveLayerWidth(g_bUsePML);
    const int layerMode = k.w == 0 ? kNoLayer : (g_bUsePML_N ? kSplit : kConvolutional);

    VelocityResult res;
    ForEachShareRow(thread, threads, [&](int iz, int xa, int xb) {
        SplitRowByStrips(iz, xa, xb, k.w, [&](int a, int b, bool inStrip) {
            if (!inStrip)
                VelocityRow<kNoLayer>(k, iz, a, b, res);
            else if (layerMode == kSplit)
                VelocityRow<kSplit>(k, iz, a, b, res);
            else
                VelocityRow<kConvolutional>(k, iz, a, b, res);
        });
    });

    if (res.unstable) threads_exit.store(1);
    crU.Acquire();
    Umin = std::min(Umin, res.vmin);
    Umax = std::max(Umax, res.vmax);
    crU.Release();
}
