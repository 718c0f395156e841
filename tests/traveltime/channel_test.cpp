// Channel times: straight rays near the source and the downward marches.
#include <gtest/gtest.h>

#include <cmath>

#include "TravelTestSupport.h"

namespace {
constexpr double kV = 2000.0;

double Distance(double x, double z) {
    return std::sqrt(x * x + z * z);
}

using ChannelSolver = float* (*)(double, const float*, const CRectR&, const CSizeN&, const CPointR&);

TEST(AChannelInGrid, StraightRaysDownToFiftyMetresBelowTheSource) {
    // The frame starts 100 m deep and the source lies 20 m above it: rows are
    // 20, 30, ... 70 m below the source, and the row 50 m below it (row 3) is
    // the last one of straight rays.
    const TestGrid g{41, 12, 10.0, -200.0, 100.0};
    const auto values = g.Constant(kV);
    const CPointR source(0.0, 80.0);
    struct Case {
        const char* name;
        ChannelSolver solver;
        double tolerance; // relative, of the march
    };
    // The centred first-order march smooths the front near the source; the
    // upwind Heun march follows it closely.
    const Case cases[] = {{"first order", A_channel_in_grid, 0.05}, {"upwind", A_channel_in_grid2, 2e-3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSolver solver = c.solver;
        Result t(solver(kV, values.data(), g.Frame(), g.Size(), source));
        ASSERT_TRUE(t);
        double worst = 0;
        for (int j = 0; j < g.nz; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const double exact = Distance(g.X(i) - source.x, g.Z(j) - source.y) / kV;
                if (j <= 3) {
                    ASSERT_NEAR(exact, t[g.At(i, j)], 1e-7) << i << "," << j;
                } else {
                    worst = std::max(worst, std::fabs(t[g.At(i, j)] - exact) / exact);
                }
            }
        EXPECT_LT(worst, c.tolerance);
    }
}

TEST(AChannelInGrid, RowsWithNodesOutsideTheMediumStayStraightRays) {
    // A node outside the medium in every row: no row hands over.
    const TestGrid g{11, 8, 10.0};
    auto values = g.Constant(kV);
    for (int j = 0; j < g.nz; ++j)
        values[g.At(4, j)] = 1e-5f;
    const CPointR source(50.0, 0.0);
    Result t(A_channel_in_grid(kV, values.data(), g.Frame(), g.Size(), source));
    ASSERT_TRUE(t);
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i) {
            const double expected = i == 4 ? 0.0 : Distance(g.X(i) - 50.0, g.Z(j)) / kV;
            ASSERT_NEAR(expected, t[g.At(i, j)], 1e-7) << i << "," << j;
        }
}

TEST(AChannelInGrid, FirstOrderMarchRules) {
    // Straight rays hand over after row 5 (50 m); row 6 is marched. A node
    // outside the medium in row 5 leaves its lower neighbours one upper time.
    const TestGrid g{7, 8, 10.0};
    auto values = g.Constant(kV);
    const CPointR source(30.0, 0.0);
    values[g.At(2, 6)] = 1e-6f;
    Result reference(A_channel_in_grid(kV, values.data(), g.Frame(), g.Size(), source));
    ASSERT_TRUE(reference);
    const float* above = reference.get() + g.At(0, 5);
    const double dz = g.d;
    // Interior node with two upper neighbours: sqrt(1/w^2 - tx^2) dz + mean.
    const double tx = (above[4] - above[2]) / (2 * g.d);
    EXPECT_NEAR(std::sqrt(1 / (kV * kV) - tx * tx) * dz + (above[2] + above[4]) / 2, reference[g.At(3, 6)],
                1e-7);
    EXPECT_EQ(0.0f, reference[g.At(2, 6)]);
    // Row 7: column 1 has no upper time on either side (column 0 of row 6
    // extrapolates through the 0), column 3 steps straight down from its
    // right neighbour by dz / w.
    const float* row6 = reference.get() + g.At(0, 6);
    EXPECT_EQ(0.0f, row6[0]);
    EXPECT_EQ(0.0f, reference[g.At(1, 7)]);
    EXPECT_NEAR(row6[4] + dz / kV, reference[g.At(3, 7)], 1e-7);
    // Edges extrapolate their two inner neighbours, or are 0 beside a 0.
    EXPECT_FLOAT_EQ(2 * reference[g.At(5, 6)] - reference[g.At(4, 6)], reference[g.At(6, 6)]);
    EXPECT_EQ(0.0f, reference[g.At(0, 7)]);
}

TEST(AChannelInGrid2, OnlyExactZerosAreOutsideTheMarch) {
    const TestGrid g{9, 9, 10.0};
    auto values = g.Constant(kV);
    values[g.At(4, 7)] = 0.0f;
    values[g.At(5, 7)] = 1e-6f; // marched, at a tiny velocity
    const CPointR source(40.0, 0.0);
    Result t(A_channel_in_grid2(kV, values.data(), g.Frame(), g.Size(), source));
    ASSERT_TRUE(t);
    EXPECT_EQ(0.0f, t[g.At(4, 7)]);
    EXPECT_GT(t[g.At(5, 7)], 100.0f);
    EXPECT_NEAR(Distance(30, 70) / kV, t[g.At(7, 7)], 0.02 * Distance(30, 70) / kV);
}

TEST(AChannel, SeedsTheTopRowAtTheMeanVelocityAboveTheFrame) {
    // Velocity grid 0..400 m x 0..400 m: 1500 m/s above 100 m, 2500 below.
    const TestGrid vg{41, 41, 10.0};
    const auto v = vg.Fill([](double, double z) { return z < 100 ? 1500.0 : 2500.0; });
    const CRectR out(100, 200, 300, 300);
    const CSizeN outSize(21, 11);
    const CPointR source(150.0, 0.0);
    Result t(A_channel(v.data(), vg.Frame(), vg.Size(), source, out, outSize));
    ASSERT_TRUE(t);
    // Harmonic mean of the samples at 0, 10, ... 190 m: ten of each velocity.
    const double mean = 20.0 / (10.0 / 1500 + 10.0 / 2500);
    for (int i = 0; i < 21; ++i)
        EXPECT_NEAR(Distance(100 + 10 * i - 150, 200) / mean, t[i], 1e-7) << i;
    // Below the source the two upper neighbours are equal: one step dz / w.
    EXPECT_NEAR(t[4] + 10.0 / 2500, t[5 + 21], 1e-7);

    EXPECT_EQ(nullptr, A_channel(v.data(), vg.Frame(), vg.Size(), CPointR(150.0, 200.0), out, outSize));
    const CRectR beside(500, 200, 700, 300); // no velocity above it
    EXPECT_EQ(nullptr, A_channel(v.data(), vg.Frame(), vg.Size(), source, beside, outSize));
}

TEST(AChannelCheckup, CorrectsUnusableFramesAndSizes) {
    CRectR frame(0, 20, 100, 20);
    CSizeN size(3, 2);
    EXPECT_FALSE(A_channel_checkup(CPointR(10, 0), frame, size));
    EXPECT_EQ(CRectR(0, 20, 100, 70), frame);
    EXPECT_EQ(CSizeN(5, 3), size);

    CRectR flat(5, 0, 5, 40);
    CSizeN fine(10, 10);
    EXPECT_FALSE(A_channel_checkup(CPointR(10, 0), flat, fine));
    EXPECT_EQ(CRectR(9, 0, 11, 40), flat);

    CRectR usable(0, 0, 100, 50);
    CSizeN enough(5, 3);
    EXPECT_TRUE(A_channel_checkup(CPointR(10, 0), usable, enough));
    EXPECT_EQ(CRectR(0, 0, 100, 50), usable);
    EXPECT_EQ(CSizeN(5, 3), enough);
}

} // namespace
