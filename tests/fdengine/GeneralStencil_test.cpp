// The general (21-modulus) stress stencil against exact solutions that make
// every averaged strain term count: a plane wave in a tilted anisotropic medium
// converging at second order, and strains that vary linearly across the cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "AnisoMedium.h"
#include "KernelTestPlane.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = 2300.0;

// Orthorhombic with very unequal shear moduli, turned by a tilt of 40 deg and
// an azimuth of 30 deg: every coupling is nonzero, C45 a quarter of C44.
Stiffness Medium() {
    return Rotate(Orthorhombic(30e9, 22e9, 18e9, 9e9, 6e9, 7.5e9, 4e9, 9e9, 6.5e9), 40.0, 30.0);
}

// Largest errors of velocities and stresses, each relative to the largest
// exact value of its kind, over the cells within `radius` m of the grid centre.
struct FieldError {
    double velocity, stress;
};

// Steps a plane whose initial field is an exact harmonic plane wave of 200 m
// wavelength over the whole grid (cell size h, grid half-size halfSize m plus
// the layer) for `time` s and compares it with the exact wave. What the grid
// edges and the layer do to the wave spreads inward at most at the fastest
// speed, 3.6 km/s, so it stays outside the compared square when
// halfSize - radius exceeds 3600 m/s times `time`.

FieldError PlaneWaveError(double h, double time, double halfSize, double radius, int pmlWidth) {
    const Stiffness c = Medium();
    const double wavelength = 200.0, k = 2.0 * kPi / wavelength;
    // Two directions with the same crossline component, one mostly along x and
    // one mostly along z, so that a strain average taken half a cell off in any
    // diagonal direction errs at first order; all three modes of each.
    const double ny = 0.6, nxz = std::sqrt(1.0 - ny * ny);
    PlaneWaveField wave(c, [k](double phi) { return std::exp(std::complex<double>(0.0, k * phi)); });
    for (const double azimuth : {20.0, 110.0}) {
        const double b = azimuth * kPi / 180.0;
        const Vec3 n = {nxz * std::cos(b), ny, nxz * std::sin(b)};
        const auto modes = ChristoffelModes(c, kRho, n);
        for (int m = 0; m < 3; ++m)
            wave.AddMode(n, modes[m], 1.0 - 0.2 * m);
    }

    const double dt = h * 1e-4; // Courant number about 0.35 for every spacing
    const int steps = static_cast<int>(std::lround(time / dt));
    const int half = static_cast<int>(std::lround(halfSize / h)) + pmlWidth;
    PlaneSetup s;
    s.nx = s.nz = 2 * half + 1;
    s.dt = static_cast<float>(dt);
    s.dx = static_cast<float>(h);
    s.k2 = static_cast<float>(k * ny);
    s.usePml = true;
    s.pmlWidth = pmlWidth;
    s.f0 = 15.0;
    s.threads = 2;
    s.material = [&c](int, int) { return ToCell(c, kRho); };
    s.sources = {{half, half}}; // no signal: the field is all initial condition
    s.afterSources = [&](CCalc25D& calc) {
        wave.Fill(calc, 0.0, half, half);
        ix1 = iz1 = 1;
        ix2 = calc.m_nx - 2;
        iz2 = calc.m_nz - 2;
    };
    const PlaneRun run = RunPlane(s, steps, true);
    EXPECT_TRUE(run.ok);
    FieldError e{0.0, 0.0};
    if (!run.ok) return e;
    double vmax = 0.0, smax = 0.0;
    const int r = static_cast<int>(radius / h);
    for (int iz = half - r; iz <= half + r; ++iz)
        for (int ix = half - r; ix <= half + r; ++ix)
            for (int q = 0; q < 9; ++q) {
                const double x = (ix - half + kStaggerX[q]) * h, z = (iz - half + kStaggerZ[q]) * h;
                const double t = steps * dt + (q < 3 ? 0.5 * dt : 0.0);
                const std::complex<double> exact = wave.Value(q, x, z, t);
                const std::complex<double> got(run.field[9 * (static_cast<size_t>(iz) * s.nx + ix) + q]);
                double& err = q < 3 ? e.velocity : e.stress;
                double& top = q < 3 ? vmax : smax;
                err = std::max(err, std::abs(got - exact));
                top = std::max(top, std::abs(exact));
            }
    e.velocity /= vmax;
    e.stress /= smax;
    return e;
}

// Observed order log2(e(2h)/e(h)) of the plane-wave error at 20, 40 and 80
// cells per wavelength: 2.0 for velocities and stresses. A strain average
// taken from a wrong neighbour sits half a cell off, a first-order error that
// pulls the order at the finer pair well below 1.8, for each of the eighteen
// averages.
TEST(GeneralStencil, PlaneWaveConvergesAtSecondOrder) {
    const double spacings[] = {10.0, 5.0, 2.5};
    FieldError e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = PlaneWaveError(spacings[i], 0.03, 200.0, 60.0, 5);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "h " << spacings[i] << " to " << spacings[i + 1]);
        EXPECT_NEAR(std::log2(e[i].velocity / e[i + 1].velocity), 2.0, 0.2);
        EXPECT_NEAR(std::log2(e[i].stress / e[i + 1].stress), 2.0, 0.2);
    }
    // And the finest grid is within 0.1 % of the exact wave.
    EXPECT_LT(e[2].velocity, 1e-3);
    EXPECT_LT(e[2].stress, 1e-3);
}

// A velocity component as a polynomial in the in-plane coordinates (cells):
// a + b x + c z + d x^2 + e x z + f z^2.
struct Poly {
    std::complex<double> a, b, c, d, e, f;
    std::complex<double> At(double x, double z) const {
        return a + b * x + c * z + d * x * x + e * x * z + f * z * z;
    }
    std::complex<double> Dx(double x, double z) const { return b + 2.0 * d * x + e * z; }
    std::complex<double> Dz(double x, double z) const { return c + e * x + 2.0 * f * z; }
};

struct StrainCase {
    const char* name;
    double k2dx; // crossline wave number times the cell size
    Poly v[3];   // v1, v2, v3
};

// Quadratic velocities at k2 = 0 make every strain linear in x and z. At
// k2 > 0 the crossline terms i k2 v enter the strains, so the velocities are
// linear: then E22, G23 and G12 vary linearly and the rest are uniform.
const StrainCase kStrainCases[] = {
    {"quadratic velocities, k2 = 0",
     0.0,
     {{{0.3, -0.1}, {0.05, 0.02}, {-0.04, 0.03}, {0.011, -0.007}, {-0.013, 0.005}, {0.009, 0.012}},
      {{-0.2, 0.4}, {-0.06, 0.01}, {0.07, -0.02}, {-0.008, 0.014}, {0.016, 0.006}, {-0.012, -0.004}},
      {{0.1, 0.2}, {0.03, -0.05}, {0.02, 0.06}, {0.015, 0.003}, {-0.006, -0.011}, {0.007, -0.013}}}},
    {"linear velocities, k2 > 0",
     0.3,
     {{{0.3, -0.1}, {0.05, 0.02}, {-0.04, 0.03}, {}, {}, {}},
      {{-0.2, 0.4}, {-0.06, 0.01}, {0.07, -0.02}, {}, {}, {}},
      {{0.1, 0.2}, {0.03, -0.05}, {0.02, 0.06}, {}, {}, {}}}},
};

// Each stress grows by C eps with the strains eps at its own staggered point,
// worked out from the polynomials: the averages of the full stencil are exact
// for linear strains only if each takes its two or four nearest points.
TEST(GeneralStencil, LinearStrainFollowsHookesLawAtEveryStaggeredPoint) {
    const int n = 7, first = 2, last = 4;
    const Stiffness c = Medium();
    double m[6][6]; // kernel moduli of order one, all distinct
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            m[i][j] = c[i][j] / 1e10;
    const int slot[6] = {kT11, kT22, kT33, kT23, kT13, kT12};
    for (const StrainCase& sc : kStrainCases) {
        SCOPED_TRACE(sc.name);
        KernelTestPlane p(n, n);
        CompIk2 = std::complex<float>(0.0f, static_cast<float>(sc.k2dx));
        for (int iz = 0; iz < n; ++iz)
            for (int ix = 0; ix < n; ++ix) {
                p.Model(ix, iz)[0] = 1.0f; // a cell with couplings: the full stencil
                for (int i = 0; i < 6; ++i)
                    for (int j = i; j < 6; ++j)
                        p.Modulus(ix, iz, i + 1, j + 1) = static_cast<float>(m[i][j]);
                for (int k = 0; k < 9; ++k)
                    p.Field(k, ix, iz) =
                        k < 3 ? std::complex<float>(sc.v[k].At(ix + kStaggerX[k], iz + kStaggerZ[k]))
                              : std::complex<float>(0.1f * k, -0.05f * k);
            }
        p.SetWindow(first, first, last, last);
        UpdateTau(0, 1);

        const std::complex<double> ik(0.0, sc.k2dx);
        for (int iz = first; iz <= last; ++iz)
            for (int ix = first; ix <= last; ++ix)
                for (int i = 0; i < 6; ++i) {
                    const double x = ix + kStaggerX[slot[i]], z = iz + kStaggerZ[slot[i]];
                    const Poly *v1 = &sc.v[0], *v2 = &sc.v[1], *v3 = &sc.v[2];
                    const std::complex<double> strain[6] = {v1->Dx(x, z),
                                                            ik * v2->At(x, z),
                                                            v3->Dz(x, z),
                                                            v2->Dz(x, z) + ik * v3->At(x, z),
                                                            v3->Dx(x, z) + v1->Dz(x, z),
                                                            v2->Dx(x, z) + ik * v1->At(x, z)};
                    std::complex<double> expected(0.1 * slot[i], -0.05 * slot[i]);
                    for (int j = 0; j < 6; ++j)
                        expected += m[i][j] * strain[j];
                    const std::complex<float> got = p.Field(slot[i], ix, iz);
                    EXPECT_NEAR(got.real(), expected.real(), 1e-5)
                        << "cell " << ix << "," << iz << " stress " << i;
                    EXPECT_NEAR(got.imag(), expected.imag(), 1e-5)
                        << "cell " << ix << "," << iz << " stress " << i;
                }
    }
}

} // namespace
