// The layer strips at the default width, and a long run of a heterogeneous
// general-anisotropic plane with the layer on whose energy must not grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "AcousticPlane.h"
#include "LayerStrips.h"
#include "fdengine/FdGlobals.h"

namespace {

using namespace layerstrips;

// Strips of the default 32 cells, pulses of about 22 cells per dominant
// wavelength. The convolutional scheme of the general stencil stays below the
// orthorhombic stencil's figure (0.4 to 0.9 of it); the split scheme returns
// 2.4 to 3.2 times the figure (the quick suite says why).
TEST(LayerStripsLong, DefaultWidthStripsInBothSchemes) {
    ExpectEveryStripWithin({32, 1.4e-3, 6.0 * kH, 492, 128, 4}, {0.05, 1.0, 4.0});
}

// Deterministic uniform numbers in [lo, hi).
struct Uniform {
    uint64_t state;
    double operator()(double lo, double hi) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

// Kinetic rho |v|^2 plus |sigma|^2 / (rho vp^2) over the plane: a norm of the
// wavefield that any instability makes grow.
double Energy(const CCalc25D& calc, const std::vector<CellMaterial>& cells) {
    double e = 0.0;
    for (size_t c = 0; c < cells.size(); ++c) {
        const std::complex<float>* f = calc.m_pField + 9 * c;
        const double rho = cells[c].rho, modulus = rho * cells[c].vp * cells[c].vp;
        for (int k = 0; k < 3; ++k)
            e += rho * std::norm(f[k]);
        for (int k = 3; k < 9; ++k)
            e += 15000.0 * 15000.0 * std::norm(f[k]) / modulus;
    }
    return e;
}

// Blocks of 10 x 10 cells, each its own tilted transversely isotropic medium
// with velocities, density, anisotropy and axis drawn at random, so every
// coupling is nonzero and jumps from block to block; the layer runs the split
// scheme that the plane set-up chooses for such a plane. An explosion at
// k2 > 0 radiates for 0.15 s; the energy then falls below 1e-3 of its peak
// within 3 s of simulated time and does not grow over the next 12 s (it falls
// further, by a factor of about 10, with wiggles of a few per cent).
TEST(LayerStripsLong, BlockyGeneralAnisotropicPlaneDoesNotGainEnergy) {
    const int n = 120, block = 10;
    Uniform draw{12345};
    std::vector<CellMaterial> blocks;
    for (int b = 0; b < (n / block) * (n / block); ++b) {
        const double vp = draw(2600.0, 3400.0), vs = vp * draw(0.45, 0.6), rho = draw(2000.0, 2600.0);
        const Stiffness c =
            Rotate(VerticalTi(vp, vs, rho, draw(0.0, 0.25), draw(-0.05, 0.15), draw(0.0, 0.2)),
                   draw(0.0, 90.0), draw(0.0, 180.0));
        blocks.push_back(ToCell(c, rho));
    }
    std::vector<CellMaterial> cells;
    for (int iz = 0; iz < n; ++iz)
        for (int ix = 0; ix < n; ++ix)
            cells.push_back(blocks[(iz / block) * (n / block) + ix / block]);

    PlaneSetup s;
    s.nx = s.nz = n;
    s.dt = 1e-3f;
    s.dx = static_cast<float>(kH);
    s.k2 = 0.01f;
    s.threads = 4;
    s.usePml = true;
    s.pmlWidth = 20;
    s.f0 = 15.0;
    s.material = [&cells, n](int ix, int iz) { return cells[iz * n + ix]; };
    s.sources = {{n / 2, n / 2}};
    for (int i = 0; i < 150; ++i)
        s.signal.push_back(Ricker(i * 1e-3, 15.0, 0.08));
    CPlaneDriver plane(s);
    ASSERT_TRUE(plane.Prepare());
    ASSERT_TRUE(g_bUsePML_N);
    std::vector<double> energy;
    for (int k = 0; k < 150; ++k) {
        ASSERT_TRUE(plane.Run(100)) << "after " << 100 * k << " steps";
        energy.push_back(Energy(plane.Calc(), cells));
    }
    const double peak = *std::max_element(energy.begin(), energy.end());
    EXPECT_LT(energy[29], 1e-3 * peak);
    for (size_t k = 30; k < energy.size(); ++k)
        EXPECT_LT(energy[k], 1.2 * energy[29]) << "after " << 100 * (k + 1) << " steps";
    EXPECT_LT(energy.back(), energy[29]);
}

} // namespace
