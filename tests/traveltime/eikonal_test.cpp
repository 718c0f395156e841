// The isotropic expanding-box solvers against straight rays, the two-layer
// direct and head waves and the linear-gradient closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TravelTestSupport.h"

namespace {
constexpr double kV = 2000.0;

double Hypot(double x, double z) {
    return std::sqrt(x * x + z * z);
}

// First arrival at the surface over a layer of velocity v1 and thickness H on
// a half-space of velocity v2, source at the surface: direct or head wave.
double TwoLayerSurfaceTime(double offset, double H, double v1, double v2) {
    const double critical = std::asin(v1 / v2);
    return std::min(offset / v1, offset / v2 + 2.0 * H * std::cos(critical) / v1);
}

// v = v0 + g z with the source at depth zs: t = arccosh(1 + g^2 r^2 / (2 vs vr)) / g.
double GradientTime(double v0, double g, double xs, double zs, double x, double z) {
    const double dx = x - xs, dz = z - zs;
    return std::acosh(1.0 + g * g * (dx * dx + dz * dz) / (2.0 * (v0 + g * zs) * (v0 + g * z))) / g;
}

// Deepest point of the ray from (xs, zs) to (x, z) in v = v0 + g z: a circle
// centred at depth -v0 / g, which dips below both ends when its centre lies
// between them.
double GradientRayBottom(double v0, double g, double xs, double zs, double x, double z) {
    if (x == xs) return std::max(z, zs);
    const double c = v0 / g;
    const double xc = ((x * x - xs * xs) + (z + c) * (z + c) - (zs + c) * (zs + c)) / (2.0 * (x - xs));
    if ((xc - xs) * (xc - x) >= 0.0) return std::max(z, zs);
    return Hypot(xs - xc, zs + c) - c;
}

TEST(Eikonal, UniformMediumIsExactInTheSeedBoxAndCloseElsewhere) {
    const TestGrid g{120, 90, 10.0, 1000.0, 200.0};
    const auto v = g.Constant(kV);
    const int si = 37, sj = 25;
    const CPointR source(g.X(si), g.Z(sj));
    for (int multishot = 0; multishot < 2; ++multishot) {
        SCOPED_TRACE(multishot ? "EikonalMultishot" : "Eikonal");
        Result t(multishot ? EikonalMultishot(v.data(), g.Frame(), g.Size(), {source.x, source.y})
                           : Eikonal(v.data(), g.Frame(), g.Size(), source));
        ASSERT_TRUE(t);
        for (int j = 0; j < g.nz; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const double exact = Hypot(g.X(i) - source.x, g.Z(j) - source.y) / kV;
                const float got = t[g.At(i, j)];
                if (std::abs(i - si) <= 11 && std::abs(j - sj) <= 11)
                    ASSERT_FLOAT_EQ(static_cast<float>(exact), got) << i << "," << j;
                else
                    ASSERT_NEAR(exact, got, 1e-3 * exact) << i << "," << j;
            }
    }
}

TEST(Eikonal, UnreachedAndUnseededNodesComeOutZero) {
    struct Case {
        const char* name;
        TestGrid grid;
        std::function<double(double, double)> velocity;
        CPointR source;
        std::function<bool(int, int)> zero; // nodes expected 0; the others positive
    };
    const TestGrid wide{60, 15, 1000.0};
    const TestGrid box{40, 40, 10.0};
    const Case cases[] = {
        // 301 m/s over 1 km cells: beyond 100 km times pass 100 s.
        {"time above 100 s", wide, [](double, double) { return 301.0; }, CPointR(0, 0),
         [&](int i, int j) { return Hypot(wide.X(i), wide.Z(j)) / 301.0 > 100.0; }},
        // The seed box holds nothing faster than 300 m/s.
        {"slow seed box", box,
         [](double x, double z) {
             return std::max(std::fabs(x - 200), std::fabs(z - 200)) <= 120 ? 300.0 : kV;
         },
         CPointR(200, 200), [](int, int) { return true; }},
        // A void row 15 rows below the source blocks everything beneath it.
        {"void row", box, [](double, double z) { return z == 250.0 ? 0.0 : kV; }, CPointR(200, 100),
         [](int, int j) { return j >= 26; }},
        // A source 30 cells outside the grid seeds nothing.
        {"source far outside", box, [](double, double) { return kV; }, CPointR(-300, 200),
         [](int, int) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = c.grid.Fill(c.velocity);
        Result t(Eikonal(v.data(), c.grid.Frame(), c.grid.Size(), c.source));
        ASSERT_TRUE(t);
        int zeros = 0;
        for (int j = 0; j < c.grid.nz; ++j)
            for (int i = 0; i < c.grid.nx; ++i) {
                const float got = t[c.grid.At(i, j)];
                const bool isSource =
                    std::fabs(c.grid.X(i) - c.source.x) + std::fabs(c.grid.Z(j) - c.source.y) == 0;
                if (c.zero(i, j)) {
                    ASSERT_EQ(0.0f, got) << i << "," << j;
                    ++zeros;
                } else if (!isSource && c.grid.Z(j) != 250.0) {
                    ASSERT_GT(got, 0.0f) << i << "," << j;
                }
            }
        EXPECT_GT(zeros, 0);
    }
}

TEST(Eikonal, SourceHalfWayBetweenNodesCentresTheBoxOnTheLargerIndex) {
    const TestGrid g{60, 30, 10.0};
    const auto v = g.Constant(kV);
    const CPointR source(205.0, 100.0); // between columns 20 and 21, on row 10
    Result t(Eikonal(v.data(), g.Frame(), g.Size(), source));
    ASSERT_TRUE(t);
    // Column 32 lies in the box around column 21 and is seeded exactly;
    // column 9 lies outside it and is marched.
    int exactOutside = 0;
    for (int j = 0; j <= 21; ++j) {
        ASSERT_FLOAT_EQ(static_cast<float>(Hypot(g.X(32) - source.x, g.Z(j) - source.y) / kV),
                        t[g.At(32, j)]);
        exactOutside += static_cast<float>(Hypot(g.X(9) - source.x, g.Z(j) - source.y) / kV) == t[g.At(9, j)];
    }
    EXPECT_LT(exactOutside, 22);
}

TEST(Eikonal, TwoLayerSurfaceTimesAreTheDirectAndHeadWaves) {
    const double v1 = 2000.0, v2 = 3500.0;
    struct Case {
        const char* name;
        bool multishot;
        double interface; // m
        int rows;
    };
    // The single-shot solver marches the rows down to 33 below its slowest
    // row in order; the multi-shot solver marches every row in order.
    const Case cases[] = {
        {"Eikonal, shallow interface", false, 200.0, 32},
        {"EikonalMultishot, deep interface", true, 600.0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestGrid g{401, c.rows, 10.0};
        const auto v = g.Fill([&](double, double z) { return z < c.interface ? v1 : v2; });
        const double xs = 500.0;
        Result t(c.multishot ? EikonalMultishot(v.data(), g.Frame(), g.Size(), {xs, 0.0})
                             : Eikonal(v.data(), g.Frame(), g.Size(), CPointR(xs, 0.0)));
        ASSERT_TRUE(t);
        for (int i = 0; i < g.nx; ++i) {
            const double offset = std::fabs(g.X(i) - xs);
            if (offset == 0.0) continue;
            const double expected = TwoLayerSurfaceTime(offset, c.interface, v1, v2);
            ASSERT_NEAR(expected, t[i], 5e-3 * expected) << "offset " << offset;
        }
    }
}

TEST(Eikonal, RowsFarBelowTheSlowestRowAreMarchedLast) {
    // Head waves from an interface 60 rows deep: with no slow cell the rows
    // below row 32 are swept downward after everything else and the surface
    // sees only the direct wave; a slow cell at row 50 moves that depth
    // below the interface.
    const TestGrid g{401, 100, 10.0};
    const double v1 = 2000.0, v2 = 3500.0, H = 600.0, xs = 500.0;
    auto v = g.Fill([&](double, double z) { return z < H ? v1 : v2; });
    const int far = 390;
    const double offset = g.X(far) - xs;
    const double head = TwoLayerSurfaceTime(offset, H, v1, v2);
    ASSERT_LT(head, 0.9 * offset / v1);

    Result deferred(Eikonal(v.data(), g.Frame(), g.Size(), CPointR(xs, 0.0)));
    ASSERT_TRUE(deferred);
    EXPECT_NEAR(offset / v1, deferred[far], 5e-3 * offset / v1);

    v[g.At(398, 50)] = 250.0f;
    Result ordered(Eikonal(v.data(), g.Frame(), g.Size(), CPointR(xs, 0.0)));
    ASSERT_TRUE(ordered);
    EXPECT_NEAR(head, ordered[far], 5e-3 * head);
}

TEST(Eikonal, TheDeferredDepthLiesThirtyThreeRowsBelowTheSlowestRow) {
    // The fast half-space starts at row k. Rows down to 32 are marched in
    // order, so a fast layer that starts there sends its head wave up to the
    // surface; from row 33 down they are swept last, and the surface sees the
    // direct wave alone. A slow cell at row 10 moves the first row swept last
    // to row 45, 33 rows below the slow cell's row of the solver's framed grid
    // (row 12 there).
    const TestGrid g{401, 100, 10.0};
    const double v1 = 2000.0, v2 = 3500.0, xs = 500.0;
    const int far = 390;
    const double offset = g.X(far) - xs;
    struct Case {
        int fastRow, slowRow; // slowRow < 0: no slow cell
        bool head;
    };
    const Case cases[] = {{28, -1, true}, {32, -1, true}, {33, -1, false}, {36, -1, false},
                          {40, 10, true}, {44, 10, true}, {45, 10, false}, {48, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fast from row " << c.fastRow << ", slow cell at row " << c.slowRow);
        auto v = g.Fill([&](double, double z) { return z < c.fastRow * 10.0 - 5.0 ? v1 : v2; });
        if (c.slowRow >= 0) v[g.At(398, c.slowRow)] = 250.0f;
        Result t(Eikonal(v.data(), g.Frame(), g.Size(), CPointR(xs, 0.0)));
        ASSERT_TRUE(t);
        // The interface lies half a row above the first fast row.
        const double head = TwoLayerSurfaceTime(offset, c.fastRow * 10.0 - 5.0, v1, v2);
        ASSERT_LT(head, 0.9 * offset / v1);
        const double expected = c.head ? head : offset / v1;
        EXPECT_NEAR(expected, t[far], 1e-2 * expected);
    }
}

TEST(Eikonal, LinearGradientConvergesToTheClosedFormAtFirstOrder) {
    // Deep enough that every ray stays inside the grid.
    const double v0 = 1500.0, grad = 0.8, xs = 1000.0, zs = 0.0;
    auto error = [&](double d) {
        const TestGrid g{static_cast<int>(2000 / d) + 1, static_cast<int>(1000 / d) + 1, d};
        const auto v = g.Fill([&](double, double z) { return v0 + grad * z; });
        Result t(EikonalMultishot(v.data(), g.Frame(), g.Size(), {xs, zs}));
        return MaxError(g, t.get(), [&](double x, double z) { return GradientTime(v0, grad, xs, zs, x, z); });
    };
    const double coarse = error(20.0), fine = error(10.0), finer = error(5.0);
    // A first-order scheme halves its error with the spacing.
    EXPECT_LT(coarse, 3e-3);
    EXPECT_LT(fine, 0.65 * coarse);
    EXPECT_LT(finer, 0.65 * fine);
}

TEST(Eikonal, LinearGradientWithinTheOrderedDepth) {
    // A grid of 155 m, which the single-shot solver marches in order; only
    // nodes whose ray stays inside the grid are compared. The seed box takes
    // its mean velocity, an error that shrinks with the box.
    const double v0 = 1500.0, grad = 2.0, xs = 1000.0, zs = 0.0, depth = 155.0;
    auto error = [&](double d, bool multishot) {
        const TestGrid g{static_cast<int>(2000 / d) + 1, static_cast<int>(depth / d) + 1, d};
        const auto v = g.Fill([&](double, double z) { return v0 + grad * z; });
        Result t(multishot ? EikonalMultishot(v.data(), g.Frame(), g.Size(), {xs, zs})
                           : Eikonal(v.data(), g.Frame(), g.Size(), CPointR(xs, zs)));
        return MaxError(
            g, t.get(), [&](double x, double z) { return GradientTime(v0, grad, xs, zs, x, z); },
            [&](int i, int j) { return GradientRayBottom(v0, grad, xs, zs, g.X(i), g.Z(j)) <= depth; });
    };
    EXPECT_LT(error(5.0, true), 5e-4);
    const double coarse = error(10.0, false), fine = error(5.0, false);
    EXPECT_LT(coarse, 6e-3);
    EXPECT_LT(fine, 0.65 * coarse);
}

TEST(EikonalMultishot, SeedBoxHoldsTheEarliestStraightRay) {
    const TestGrid g{50, 40, 10.0, -100.0, 50.0};
    struct Case {
        const char* name;
        std::vector<double> shots;
        std::function<double(double, double)> velocity;
        // Seed time of node (x, z) from shot (sx, sz) with the shot's node velocity vs.
        std::function<double(double, double, double, double, double)> seed;
    };
    auto lateral = [](double x, double) { return 2000.0 + 2.0 * (x + 100.0); };
    auto straight = [](double x, double z, double sx, double sz, double v) {
        return Hypot(x - sx, z - sz) / v;
    };
    const Case cases[] = {
        {"one shot",
         {100.0, 150.0},
         [](double, double) { return kV; },
         [&](double x, double z, double sx, double sz, double) { return straight(x, z, sx, sz, kV); }},
        {"two shots",
         {100.0, 150.0, 160.0, 200.0},
         [](double, double) { return kV; },
         [&](double x, double z, double sx, double sz, double) { return straight(x, z, sx, sz, kV); }},
        {"trailing odd value ignored",
         {100.0, 150.0, 160.0},
         [](double, double) { return kV; },
         [&](double x, double z, double sx, double sz, double) { return straight(x, z, sx, sz, kV); }},
        {"shot inside averages its node's velocity",
         {100.0, 150.0},
         lateral,
         [&](double x, double z, double sx, double sz, double vs) {
             return straight(x, z, sx, sz, 0.5 * (lateral(x, z) + vs));
         }},
        {"shot outside uses the cells' own velocity",
         {-140.0, 150.0},
         lateral,
         [&](double x, double z, double sx, double sz, double) {
             return straight(x, z, sx, sz, lateral(x, z));
         }},
        {"300 m/s is seeded",
         {100.0, 150.0},
         [](double, double) { return 300.0; },
         [&](double x, double z, double sx, double sz, double) { return straight(x, z, sx, sz, 300.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = g.Fill(c.velocity);
        Result t(EikonalMultishot(v.data(), g.Frame(), g.Size(), c.shots));
        ASSERT_TRUE(t);
        int checked = 0;
        for (int j = 0; j < g.nz; ++j)
            for (int i = 0; i < g.nx; ++i) {
                double best = 1e30;
                bool inBox = false;
                for (size_t s = 0; s + 1 < c.shots.size(); s += 2) {
                    const double sx = c.shots[s], sz = c.shots[s + 1];
                    const int si = static_cast<int>(std::lround((sx - g.left) / g.d));
                    const int sj = static_cast<int>(std::lround((sz - g.top) / g.d));
                    const double vs = c.velocity(sx, sz);
                    best = std::min(best, c.seed(g.X(i), g.Z(j), sx, sz, vs));
                    inBox = inBox || (std::abs(i - si) <= 11 && std::abs(j - sj) <= 11);
                }
                // Two nearby shots share one box spanning both.
                if (!inBox) continue;
                ASSERT_FLOAT_EQ(static_cast<float>(best), t[g.At(i, j)]) << i << "," << j;
                ++checked;
            }
        EXPECT_GT(checked, 100);
    }
}

TEST(EikonalMultishot, NoShotGivesZeros) {
    const TestGrid g{20, 20, 10.0};
    const auto v = g.Constant(kV);
    Result t(EikonalMultishot(v.data(), g.Frame(), g.Size(), {}));
    ASSERT_TRUE(t);
    for (size_t n = 0; n < v.size(); ++n)
        ASSERT_EQ(0.0f, t[n]);
}

TEST(EikonalReadyMultishot, ReadyTimesAreAFloor) {
    const TestGrid g{80, 60, 10.0};
    const auto v = g.Constant(kV);
    const double sx = 200.0, sz = 200.0;
    Result free(EikonalMultishot(v.data(), g.Frame(), g.Size(), {sx, sz}));
    ASSERT_TRUE(free);

    // Ready times: straight rays inside the box, 0.5 s in a patch beyond it,
    // 0 elsewhere.
    std::vector<float> times = g.Fill([&](double x, double z) {
        if (std::fabs(x - sx) <= 110 && std::fabs(z - sz) <= 110) return Hypot(x - sx, z - sz) / kV;
        return x >= 600 && z >= 400 ? 0.5 : 0.0;
    });
    const std::vector<float> ready = times;
    ASSERT_TRUE(EikonalReadyMultishot(times.data(), v.data(), g.Frame(), g.Size(), {sx, sz}));
    int raised = 0;
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i) {
            const size_t n = g.At(i, j);
            if (std::fabs(g.X(i) - sx) <= 110 && std::fabs(g.Z(j) - sz) <= 110) {
                ASSERT_EQ(ready[n], times[n]) << i << "," << j;
                continue;
            }
            ASSERT_GE(times[n], ready[n]) << i << "," << j;
            ASSERT_GE(times[n], free[n] - 1e-6f) << i << "," << j;
            raised += ready[n] > free[n] && times[n] == ready[n];
        }
    // The patch's first lines take the ready times; the march goes on from them.
    EXPECT_GT(raised, 10);
    EXPECT_GT(times[g.At(79, 59)], free[g.At(79, 59)] + 0.1f);
}

TEST(EikonalReadyMultishot, BoxOverTheWholeGridKeepsZeros) {
    const TestGrid g{20, 20, 10.0};
    const auto v = g.Constant(kV);
    std::vector<float> times(v.size(), 0.0f);
    ASSERT_TRUE(EikonalReadyMultishot(times.data(), v.data(), g.Frame(), g.Size(), {90.0, 90.0}));
    for (float t : times)
        ASSERT_EQ(0.0f, t);
}

TEST(EikonalReadyMultishot, NoShotLeavesTheGridAndReportsFailure) {
    const TestGrid g{20, 20, 10.0};
    const auto v = g.Constant(kV);
    std::vector<float> times = g.Fill([](double x, double z) { return 0.001 * x + 0.002 * z; });
    const std::vector<float> before = times;
    EXPECT_FALSE(EikonalReadyMultishot(times.data(), v.data(), g.Frame(), g.Size(), {}));
    EXPECT_EQ(before, times);
}

} // namespace
