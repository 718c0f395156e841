// The tilted transversely isotropic solvers against elliptic closed forms,
// the isotropic solvers at epsilon = delta = 0, and tilted plane waves.
#include <gtest/gtest.h>

#include <cmath>

#include "TravelTestSupport.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kV = 2000.0;

// Symmetry axis of tilt theta (degrees), turned from the downward vertical
// toward negative x; z points down.
struct Axis {
    double x, z;
    explicit Axis(double theta) : x(-std::sin(theta * kPi / 180.0)), z(std::cos(theta * kPi / 180.0)) {}
};

// Elliptic medium (epsilon = delta): velocity v along the axis and
// v sqrt(1 + 2 eps) across it; the time over (ex, ez) from the source.
double EllipticTime(double v, double eps, const Axis& n, double ex, double ez) {
    const double along = ex * n.x + ez * n.z, across = ex * n.z - ez * n.x;
    return std::sqrt(along * along / (v * v) + across * across / (v * v * (1.0 + 2.0 * eps)));
}

struct Medium {
    std::vector<float> v, eps, delta, theta;
};

Medium Uniform(const TestGrid& g, double v, double eps, double delta, double theta) {
    return {g.Constant(v), g.Constant(eps), g.Constant(delta), g.Constant(theta)};
}

TEST(AnisotropicEikonal, EllipticMediaMatchTheClosedForm) {
    const TestGrid g{121, 101, 10.0, -300.0, 0.0};
    const CPointR source(g.X(50), g.Z(60));
    for (double theta : {0.0, 30.0, -45.0, 90.0}) {
        SCOPED_TRACE(theta);
        const double eps = 0.2;
        const Medium m = Uniform(g, kV, eps, eps, theta);
        Result t(AnisotropicEikonal(m.v.data(), nullptr, m.eps.data(), m.delta.data(), m.theta.data(),
                                    g.Frame(), g.Size(), source));
        ASSERT_TRUE(t);
        const Axis n(theta);
        for (int j = 0; j < g.nz; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const double exact = EllipticTime(kV, eps, n, g.X(i) - source.x, g.Z(j) - source.y);
                ASSERT_NEAR(exact, t[g.At(i, j)], 1e-3 * exact) << i << "," << j;
            }
    }
}

TEST(AnisotropicEikonal, SymmetryDirectionsOfANonEllipticMedium) {
    // Along and across the axis the group velocity is v and v sqrt(1 + 2 eps)
    // whatever delta is.
    const TestGrid g{121, 121, 10.0};
    const CPointR source(g.X(60), g.Z(60));
    const double eps = 0.2, delta = 0.1;
    for (double theta : {0.0, 90.0}) {
        SCOPED_TRACE(theta);
        const Medium m = Uniform(g, kV, eps, delta, theta);
        Result t(AnisotropicEikonal(m.v.data(), nullptr, m.eps.data(), m.delta.data(), m.theta.data(),
                                    g.Frame(), g.Size(), source));
        ASSERT_TRUE(t);
        const double axial = kV, transverse = kV * std::sqrt(1.0 + 2.0 * eps);
        const double horizontal = theta == 0.0 ? transverse : axial,
                     vertical = theta == 0.0 ? axial : transverse;
        for (int k = 1; k <= 60; ++k) {
            const double r = k * g.d;
            EXPECT_NEAR(r / horizontal, t[g.At(60 + k, 60)], 2e-3 * r / horizontal) << k;
            EXPECT_NEAR(r / horizontal, t[g.At(60 - k, 60)], 2e-3 * r / horizontal) << k;
            EXPECT_NEAR(r / vertical, t[g.At(60, 60 + k)], 2e-3 * r / vertical) << k;
            EXPECT_NEAR(r / vertical, t[g.At(60, 60 - k)], 2e-3 * r / vertical) << k;
        }
    }
}

// Phase velocity of an acoustic transversely isotropic medium at phase angle
// th from its axis: V^2 = v^2/2 (1 + 2 eps s + sqrt((1 + 2 eps s)^2 -
// 8 (eps - delta) s (1 - s))), s = sin^2 th.
double PhaseVelocity(double v, double eps, double delta, double th) {
    const double s = std::sin(th) * std::sin(th);
    const double q = 1.0 + 2.0 * eps * s;
    return v * std::sqrt(0.5 * (q + std::sqrt(q * q - 8.0 * (eps - delta) * s * (1.0 - s))));
}

// First-arrival time over (along, across) the axis from the source: the
// distance over the group velocity sqrt(V^2 + V'^2) of the phase angle whose
// group direction, turned from it by atan(V'/V), points there.
double GroupTime(double v, double eps, double delta, double along, double across) {
    const double psi = std::atan2(std::fabs(across), std::fabs(along));
    auto dV = [&](double th) {
        return (PhaseVelocity(v, eps, delta, th + 1e-6) - PhaseVelocity(v, eps, delta, th - 1e-6)) / 2e-6;
    };
    auto group = [&](double th) { return th + std::atan(dV(th) / PhaseVelocity(v, eps, delta, th)); };
    double lo = 0.0, hi = kPi / 2;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (group(mid) < psi ? lo : hi) = mid;
    }
    const double th = 0.5 * (lo + hi), V = PhaseVelocity(v, eps, delta, th), d = dV(th);
    return std::hypot(along, across) / std::sqrt(V * V + d * d);
}

TEST(AnisotropicEikonal, ANonEllipticMediumFollowsItsGroupVelocityBetweenTheAxes) {
    // eps - delta = 0.2: at 45 degrees the phase velocity is 3.5 % below that of
    // the elliptic medium of the same eps, 6 % below that of the medium with
    // the non-elliptic term's sign turned.
    const TestGrid g{121, 121, 10.0};
    const CPointR source(g.X(60), g.Z(60));
    const double eps = 0.25, delta = 0.05;
    for (double theta : {0.0, 30.0}) {
        SCOPED_TRACE(theta);
        const Medium m = Uniform(g, kV, eps, delta, theta);
        Result t(AnisotropicEikonal(m.v.data(), nullptr, m.eps.data(), m.delta.data(), m.theta.data(),
                                    g.Frame(), g.Size(), source));
        ASSERT_TRUE(t);
        const Axis n(theta);
        for (const double direction : {20.0, 45.0, 60.0, 110.0, 135.0, 160.0}) {
            const double a = direction * kPi / 180.0;
            const int i = 60 + static_cast<int>(std::lround(55 * std::cos(a)));
            const int j = 60 + static_cast<int>(std::lround(55 * std::sin(a)));
            const double ex = g.X(i) - source.x, ez = g.Z(j) - source.y;
            const double exact = GroupTime(kV, eps, delta, ex * n.x + ez * n.z, ex * n.z - ez * n.x);
            EXPECT_NEAR(exact, t[g.At(i, j)], 5e-3 * exact) << "node " << i << "," << j;
        }
    }
}

TEST(AnisotropicEikonal, IsotropicParametersReproduceTheIsotropicSolvers) {
    // Heterogeneous below the seed box, any tilt: the anisotropic solver
    // takes the isotropic step everywhere. nz = 33 keeps every row of the
    // single-shot solver in its ordered march.
    const TestGrid g{161, 33, 10.0};
    const auto v = g.Fill([](double x, double z) { return z < 200 ? kV : kV + 4.0 * (z - 200) + 0.5 * x; });
    const auto zero = g.Constant(0.0), tilt = g.Constant(37.0);
    const CPointR source(800.0, 50.0);
    Result a(AnisotropicEikonal(v.data(), nullptr, zero.data(), zero.data(), tilt.data(), g.Frame(), g.Size(),
                                source));
    Result multi(EikonalMultishot(v.data(), g.Frame(), g.Size(), {source.x, source.y}));
    Result single(Eikonal(v.data(), g.Frame(), g.Size(), source));
    ASSERT_TRUE(a && multi && single);
    for (size_t n = 0; n < v.size(); ++n) {
        ASSERT_FLOAT_EQ(multi[n], a[n]) << n;
        ASSERT_FLOAT_EQ(single[n], a[n]) << n;
    }
}

TEST(AnisotropicEikonal, SecondVelocityGrid) {
    const TestGrid g{60, 50, 10.0};
    const CPointR source(g.X(20), g.Z(25));
    const Medium m = Uniform(g, kV, 0.0, 0.0, 10.0);
    struct Case {
        const char* name;
        double w;        // second velocity everywhere
        double expected; // isotropic velocity
    };
    const Case cases[] = {{"second velocity", 1500.0, 1500.0}, {"zeros take 0.7 v", 0.0, 0.7 * kV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = g.Constant(c.w);
        Result t(AnisotropicEikonal(m.v.data(), w.data(), m.eps.data(), m.delta.data(), m.theta.data(),
                                    g.Frame(), g.Size(), source));
        ASSERT_TRUE(t);
        const double err = MaxError(g, t.get(), [&](double x, double z) {
            return std::sqrt((x - source.x) * (x - source.x) + (z - source.y) * (z - source.y)) / c.expected;
        });
        EXPECT_LT(err, 1e-3 * 700.0 / c.expected);
    }
}

TEST(AnisotropicEikonal, SeedBoxAveragesWithTheSourceColumn) {
    // The seed times of the source's own column use that column's velocity.
    struct Case {
        const char* name;
        int column; // of the source
    };
    const Case cases[] = {{"interface right of the source", 20}, {"source on the right edge", 39}};
    const TestGrid g{40, 40, 10.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double xs = g.X(c.column);
        const auto v = g.Fill([&](double x, double) { return x <= xs ? kV : 3000.0; });
        const auto zero = g.Constant(0.0);
        const CPointR source(xs, g.Z(20));
        Result t(AnisotropicEikonal(v.data(), nullptr, zero.data(), zero.data(), zero.data(), g.Frame(),
                                    g.Size(), source));
        ASSERT_TRUE(t);
        for (int j = 9; j <= 31; ++j)
            ASSERT_FLOAT_EQ(static_cast<float>(std::fabs(g.Z(j) - source.y) / kV), t[g.At(c.column, j)]) << j;
    }
}

TEST(AnisotropicEikonal, UnseedableBoxesGiveNullAndZeroVelocityStaysUnreached) {
    const Medium small = Uniform(TestGrid{4, 30, 10.0}, kV, 0.1, 0.05, 0.0);
    EXPECT_EQ(nullptr,
              AnisotropicEikonal(small.v.data(), nullptr, small.eps.data(), small.delta.data(),
                                 small.theta.data(), CRectR(0, 0, 30, 290), CSizeN(4, 30), CPointR(10, 100)));
    const TestGrid g{30, 30, 10.0};
    Medium m = Uniform(g, kV, 0.1, 0.05, 0.0);
    EXPECT_EQ(nullptr, AnisotropicEikonal(m.v.data(), nullptr, m.eps.data(), m.delta.data(), m.theta.data(),
                                          g.Frame(), g.Size(), CPointR(g.X(29) + 140.0, 100.0)));

    // A wall of zero velocity 15 rows below the source passes no front on.
    for (int i = 0; i < g.nx; ++i)
        m.v[g.At(i, 20)] = 0.0f;
    Result t(AnisotropicEikonal(m.v.data(), nullptr, m.eps.data(), m.delta.data(), m.theta.data(), g.Frame(),
                                g.Size(), CPointR(g.X(15), g.Z(5))));
    ASSERT_TRUE(t);
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i) {
            if (j <= 20)
                ASSERT_LT(t[g.At(i, j)], 1.0f) << i << "," << j;
            else
                ASSERT_GE(t[g.At(i, j)], 5000.0f) << i << "," << j;
        }
}

TEST(AnisotropicSlowness, LocalSolversOnAnEllipse) {
    // Elliptic relation a^2 + r b^2 = 1 / v^2 with the axis (g, h).
    const double eps = 0.25, r = 1.0 + 2.0 * eps;
    const double g = std::sin(-0.4), h = std::cos(-0.4);
    auto psi = [&](double px, double pz) {
        const double a = g * px + h * pz, b = h * px - g * pz;
        return a * a + r * b * b - 1.0 / (kV * kV);
    };
    double px = 0.0, pz = 1.2e-4, dx, dz, value;
    ASSERT_TRUE(slownessX(px, pz, dx, dz, value, kV * kV, 0.0, eps, eps, g, h, 2));
    EXPECT_NEAR(0.0, psi(px, pz) * kV * kV, 1e-6);
    EXPECT_GT(px, 0.0);
    px = -1.0e-4;
    ASSERT_TRUE(slownessZ(px, pz, dx, dz, value, kV * kV, 0.0, eps, eps, g, h, 2));
    EXPECT_NEAR(0.0, psi(px, pz) * kV * kV, 1e-6);
    EXPECT_GT(pz, 0.0);

    // The slowness of a ray direction d: the gradient (a, r b) parallel to d.
    const double dirX = 0.6, dirZ = 0.8;
    double unused1 = 0.0, unused2 = 0.0;
    ASSERT_TRUE(maxSlowness(px, pz, dirX, dirZ, unused1, unused2, value, kV, 0.0, eps, eps, g, h, 0));
    const double da = g * dirX + h * dirZ, db = h * dirX - g * dirZ;
    const double lambda = 1.0 / (kV * std::sqrt(da * da + db * db / r));
    const double a = lambda * da, b = lambda * db / r;
    EXPECT_NEAR(g * a + h * b, px, 1e-9);
    EXPECT_NEAR(h * a - g * b, pz, 1e-9);
}

// ----------------------------------------------------------------------------
// The upward row march above a surface

TEST(AnisotropicEikonalReflection, IsotropicParametersReproduceTheIsotropicMarch) {
    const TestGrid g{40, 30, 10.0};
    const auto v = g.Fill([](double x, double z) { return 1800.0 + 3.0 * z + x; });
    const auto given =
        g.Fill([](double x, double z) { return std::sqrt((x - 150) * (x - 150) + z * z) / 2000.0; });
    std::vector<float> surface(g.nx);
    for (int i = 0; i < g.nx; ++i)
        surface[i] = static_cast<float>(180.0 + 1.5 * g.X(i));
    const auto zero = g.Constant(0.0), tilt = g.Constant(25.0);
    Result iso(EikonalRefr_ex(surface.data(), v.data(), g.Frame(), g.Size(), given.data()));
    Result aniso(AnisotropicEikonalReflection(surface.data(), v.data(), nullptr, zero.data(), zero.data(),
                                              tilt.data(), given.data(), g.Frame(), g.Size()));
    ASSERT_TRUE(iso && aniso);
    for (size_t n = 0; n < v.size(); ++n)
        ASSERT_EQ(iso[n], aniso[n]) << n;

    // A second velocity grid of zeros marches at 0.7 v.
    const auto w = g.Constant(0.0);
    auto slower = v;
    for (float& x : slower)
        x = static_cast<float>(0.7 * x);
    Result isoSlow(EikonalRefr_ex(surface.data(), slower.data(), g.Frame(), g.Size(), given.data()));
    std::vector<float> out(v.size());
    ASSERT_EQ(1,
              AnisotropicEikonalReflection2Buf(surface.data(), v.data(), w.data(), zero.data(), zero.data(),
                                               tilt.data(), given.data(), g.Frame(), g.Size(), out.data()));
    for (size_t n = 0; n < v.size(); ++n)
        ASSERT_NEAR(isoSlow[n], out[n], 1e-6 * isoSlow[n]) << n;
}

TEST(AnisotropicEikonalReflection, TiltedPlaneWaveTravelsOnUpward) {
    // An upgoing plane wave t = px x + pz z + c in a tilted elliptic medium,
    // given below a flat surface near the bottom, continues unchanged above it.
    const TestGrid g{101, 21, 10.0};
    const double eps = 0.2, theta = 30.0, px = 1.0e-4, r = 1.0 + 2.0 * eps;
    const Axis n(theta);
    // a = p.n, b = p.n_perp; a^2 + r b^2 = 1/v^2 is quadratic in pz. The
    // smaller root is the upgoing wave (its ray has a negative z component).
    const double A = n.z * n.z + r * n.x * n.x;
    const double B = 2.0 * px * (n.x * n.z - r * n.z * n.x);
    const double C = px * px * (n.x * n.x + r * n.z * n.z) - 1.0 / (kV * kV);
    const double pz = (-B - std::sqrt(B * B - 4.0 * A * C)) / (2.0 * A);
    auto plane = [&](double x, double z) { return 0.2 + px * x + pz * (z - 200.0); };

    const Medium m = Uniform(g, kV, eps, eps, theta);
    const auto given = g.Fill(plane);
    const std::vector<float> surface(g.nx, 185.0f);
    Result t(AnisotropicEikonalReflection(surface.data(), m.v.data(), nullptr, m.eps.data(), m.delta.data(),
                                          m.theta.data(), given.data(), g.Frame(), g.Size()));
    ASSERT_TRUE(t);
    // The first columns lack an upwind neighbour; the error they start drifts
    // right with the rays.
    const double err = MaxError(g, t.get(), plane, [&](int i, int) { return i >= 40; });
    EXPECT_LT(err, 2e-5);
}

} // namespace
