// Upward row marching: uniform media row by row, stopping and keeping nodes,
// and reflections above flat and dipping surfaces against plane waves.
#include <gtest/gtest.h>

#include <cmath>

#include "TravelTestSupport.h"

namespace {

TEST(EikonalRefr, UniformMediumGainsOneRowTimePerRow) {
    const TestGrid g{15, 12, 8.0, -40.0, 100.0};
    const double v = 2500.0;
    const auto vel = g.Constant(v);
    Result t(EikonalRefr(vel.data(), g.Frame(), g.Size(), nullptr));
    ASSERT_TRUE(t);
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i)
            ASSERT_FLOAT_EQ(static_cast<float>((g.nz - 1 - j) * g.d / v), t[g.At(i, j)]) << i << "," << j;
}

TEST(EikonalRefr, ZeroVelocityStopsAndNegativeVelocityKeepsTheGivenTime) {
    const TestGrid g{9, 8, 10.0};
    const double v = 2000.0;
    const int ci = 4, cj = 5;
    // Given times distinct at every node, so that a kept one is recognised;
    // the stopped front is watched on a grid without given times.
    const auto given = g.Fill([](double x, double z) { return 0.5 + 0.001 * x + 0.0003 * z; });
    auto uniform = g.Constant(v);
    Result reference(EikonalRefr(uniform.data(), g.Frame(), g.Size(), nullptr));
    ASSERT_TRUE(reference);

    auto stopped = uniform;
    stopped[g.At(ci, cj)] = 0.0f;
    Result t(EikonalRefr(stopped.data(), g.Frame(), g.Size(), nullptr));
    ASSERT_TRUE(t);
    EXPECT_EQ(7000.0f, t[g.At(ci, cj - 1)]);
    for (int j = 0; j < cj; ++j) {
        EXPECT_GE(t[g.At(ci, j)], 7000.0f) << j;
        // The neighbours' upwind differences ignore the unreached time.
        EXPECT_FLOAT_EQ(reference[g.At(ci - 1, j)], t[g.At(ci - 1, j)]) << j;
        EXPECT_FLOAT_EQ(reference[g.At(ci + 1, j)], t[g.At(ci + 1, j)]) << j;
    }

    auto kept = uniform;
    kept[g.At(ci, cj)] = -1.0f;
    Result k(EikonalRefr(kept.data(), g.Frame(), g.Size(), given.data()));
    ASSERT_TRUE(k);
    EXPECT_EQ(given[g.At(ci, cj - 1)], k[g.At(ci, cj - 1)]);

    // The in-place form marks the negative node itself.
    auto times = given;
    ASSERT_EQ(1, EikonalRefr2Buf(kept.data(), g.Frame(), g.Size(), times.data()));
    EXPECT_EQ(7000.0f, times[g.At(ci, cj)]);
    EXPECT_EQ(k[g.At(ci, cj - 1)], times[g.At(ci, cj - 1)]);
    EXPECT_EQ(k[g.At(0, 0)], times[g.At(0, 0)]);
}

// A downgoing vertical plane wave t = z / v over the whole grid.
std::vector<float> Downgoing(const TestGrid& g, double v) {
    return g.Fill([&](double, double z) { return z / v; });
}

TEST(EikonalRefrEx, GivenTimesStayAtAndBelowTheSurface) {
    const TestGrid g{30, 25, 10.0};
    const double v = 2000.0;
    const auto given = Downgoing(g, v);
    struct Case {
        const char* name;
        std::function<double(double)> surface;
        std::function<double(double)> velocity; // of column x
    };
    const Case cases[] = {
        {"surface below the frame", [](double) { return 1000.0; }, [&](double) { return v; }},
        {"surface above the frame", [](double) { return -11.0; }, [&](double) { return v; }},
        {"dipping surface", [](double x) { return 80.0 + 0.4 * x; }, [&](double) { return v; }},
        {"void columns", [](double) { return 150.0; }, [&](double x) { return x < 100.0 ? 0.05 : v; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> surface(g.nx);
        for (int i = 0; i < g.nx; ++i)
            surface[i] = static_cast<float>(c.surface(g.X(i)));
        const auto vel = g.Fill([&](double x, double) { return c.velocity(x); });
        Result t(EikonalRefr_ex(surface.data(), vel.data(), g.Frame(), g.Size(), given.data()));
        ASSERT_TRUE(t);
        int marched = 0;
        for (int j = 0; j < g.nz; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const size_t n = g.At(i, j);
                if (g.Z(j) >= surface[i] || vel[n] <= 0.1f || j == g.nz - 1) {
                    ASSERT_EQ(given[n], t[n]) << i << "," << j;
                } else {
                    ++marched;
                    // Above the surface the wave travels back up.
                    ASSERT_GT(t[n], given[n]) << i << "," << j;
                }
            }
        EXPECT_EQ(c.surface(0) < 0, marched == 0);
    }
}

TEST(EikonalRefrEx, FlatReflectorReturnsTheVerticalWave) {
    const TestGrid g{21, 41, 10.0, 0.0, 50.0};
    const double v = 2000.0, s = 250.0;
    const auto vel = g.Constant(v);
    const auto given = Downgoing(g, v);
    const std::vector<float> surface(g.nx, static_cast<float>(s));
    std::vector<float> out(given.size());
    ASSERT_EQ(1,
              EikonalRefr2Buf_ex(surface.data(), vel.data(), g.Frame(), g.Size(), given.data(), out.data()));
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i) {
            const double z = g.Z(j);
            ASSERT_NEAR(z < s ? (2.0 * s - z) / v : z / v, out[g.At(i, j)], 1e-6) << i << "," << j;
        }
}

TEST(EikonalRefrEx, DippingReflectorConvergesToTheMirroredPlaneWave) {
    // A vertical plane wave t = z / v meets the plane z = s0 + m x and
    // leaves it with the slowness mirrored about the plane, up and toward +x;
    // the nodes compared are reached by rays from the surface inside the grid.
    const double v = 2000.0, s0 = 450.0;
    struct Case {
        double m;     // slope
        double bound; // of the error at 10 m spacing
    };
    for (const Case c : {Case{0.1, 2.5e-3}, Case{0.25, 2e-4}}) {
        SCOPED_TRACE(c.m);
        const double norm = std::sqrt(1.0 + c.m * c.m);
        const double nx = -c.m / norm, nz = 1.0 / norm; // unit normal
        const double pn = nz / v;
        const double rx = -2.0 * pn * nx, rz = 1.0 / v - 2.0 * pn * nz;
        const double offset = 2.0 * pn * s0 / norm; // t_up = t_down on the plane
        auto error = [&](double d) {
            const TestGrid g{static_cast<int>(1000 / d) + 1, static_cast<int>(800 / d) + 1, d};
            const auto vel = g.Constant(v);
            const auto given = Downgoing(g, v);
            std::vector<float> surface(g.nx);
            for (int i = 0; i < g.nx; ++i)
                surface[i] = static_cast<float>(s0 + c.m * g.X(i));
            Result t(EikonalRefr_ex(surface.data(), vel.data(), g.Frame(), g.Size(), given.data()));
            return MaxError(
                g, t.get(), [&](double x, double z) { return rx * x + rz * z + offset; },
                [&](int i, int j) { return g.Z(j) < surface[i] && g.X(i) >= 300 && g.X(i) <= 900; });
        };
        const double coarse = error(10.0), fine = error(5.0);
        EXPECT_LT(coarse, c.bound);
        EXPECT_LT(fine, 0.6 * coarse);
    }
}

} // namespace
