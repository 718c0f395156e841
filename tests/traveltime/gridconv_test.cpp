// Grid interpolation and resampling, depth-time conversions, velocity
// conversions with Dix's formula, compression, averages and picks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "TravelTestSupport.h"

namespace {
const float kEmptyF = -9999.99f;

TEST(Biline, GuardedBilinearValues) {
    // 3 x 2 grid with distinct values and a void (0) at (2, 1).
    const float grid[] = {2000, 3000, 2500, //
                          2200, 2600, 0};
    const CSizeN size(3, 2);
    struct Case {
        const char* name;
        double cx, cz, expected;
    };
    const Case cases[] = {
        {"node", 1.0, 0.0, 3000.0},
        {"last node exactly", 2.0, 1.0, 0.0},
        {"blend along a row", 0.25, 0.0, 2250.0},
        {"bilinear", 0.5, 0.5, 0.25 * (2000 + 3000 + 2200 + 2600)},
        {"void farther: the strong value", 1.5, 1.0, 2600.0},
        {"void nearer: the void", 1.75, 1.0, 0.0},
        {"before the first column", -0.0001, 0.5, TT_EMPTY},
        {"below the last row", 1.0, 1.0001, TT_EMPTY},
        {"not a number", NAN, 0.5, TT_EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.expected, biline(size, grid, c.cx, c.cz), 1e-6);
    }
    // Between 2000 and a void exactly half-way, the first node wins.
    const float pair[] = {2000, 0};
    EXPECT_EQ(2000.0, biline(CSizeN(2, 1), pair, 0.5, 0.0));
    EXPECT_EQ(0.0, biline(CSizeN(2, 1), pair, 0.5001, 0.0));
}

TEST(Biline, DegenerateGrids) {
    const float one[] = {1234.5f};
    EXPECT_EQ(1234.5, biline(CSizeN(1, 1), one, 0.0, 0.0));
    EXPECT_EQ(TT_EMPTY, biline(CSizeN(1, 1), one, 0.0, 0.5));
    const float column[] = {100, 200, 400};
    EXPECT_DOUBLE_EQ(300.0, biline(CSizeN(1, 3), column, 0.0, 1.5));
    EXPECT_DOUBLE_EQ(150.0, biline(CSizeN(3, 1), column, 0.5, 0.0));
}

TEST(ConvertScale, MapsDestinationNodesOntoTheSourceAxis) {
    // Source: 4 x 3 over x 0..300, z 0..200; value 1000 + x + 10 z.
    const TestGrid src{4, 3, 100.0};
    const auto source = src.Fill([](double x, double z) { return 1000 + x + 10 * z; });
    // Destination: 3 columns x 2 rows over x -100..300; the map gives each
    // node's source depth.
    const CRectR destFrame(-100, 0, 300, 1);
    const CSizeN destSize(3, 2);
    const float map[] = {50, 150, 250, //
                         -1, 175, 200};
    Result out(convert_scale(source.data(), src.Frame(), src.Size(), map, destFrame, destSize));
    ASSERT_TRUE(out);
    const float expected[] = {0, 1000 + 100 + 1500, 0, // column -100 lies outside; 250 deeper than 200
                              0, 1000 + 100 + 1750, 1000 + 300 + 2000};
    for (int n = 0; n < 6; ++n)
        EXPECT_FLOAT_EQ(expected[n], out[n]) << n;

    std::vector<float> buffer(6, -1.0f);
    EXPECT_EQ(
        1, convert_scale_ex(source.data(), src.Frame(), src.Size(), map, destFrame, destSize, buffer.data()));
    EXPECT_EQ(std::vector<float>(out.get(), out.get() + 6), buffer);
    EXPECT_EQ(0, convert_scale_ex(source.data(), src.Frame(), src.Size(), map, destFrame, destSize, nullptr));
    // A missing output is refused instead of written through.
    convert_scale_to_buf(source.data(), src.Frame(), src.Size(), map, destFrame, destSize, nullptr);
    std::fill(buffer.begin(), buffer.end(), -1.0f);
    convert_scale_to_buf(source.data(), src.Frame(), src.Size(), map, destFrame, destSize, buffer.data());
    EXPECT_EQ(std::vector<float>(out.get(), out.get() + 6), buffer);
}

TEST(ReformatGridEx, LargerFrameIsEmptyAroundTheSource) {
    const TestGrid src{3, 2, 10.0};
    const auto source = src.Fill([](double x, double z) { return 100 + x + 2 * z; });
    // Destination spacing 5 m from -10 to 30 in x and -5 to 15 in z.
    const CRectR destFrame(-10, -5, 30, 15);
    const CSizeN destSize(9, 5);
    std::vector<float> out(45);
    ASSERT_EQ(1, reformat_grid_ex(source.data(), src.Frame(), src.Size(), destFrame, destSize, out.data()));
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 9; ++i) {
            const double x = -10 + 5 * i, z = -5 + 5 * j;
            const bool inside = x >= 0 && x <= 20 && z >= 0 && z <= 10;
            EXPECT_FLOAT_EQ(inside ? static_cast<float>(100 + x + 2 * z) : kEmptyF, out[i + 9 * j])
                << i << "," << j;
        }
    EXPECT_EQ(0, reformat_grid_ex(source.data(), src.Frame(), src.Size(), destFrame, destSize, nullptr));
}

TEST(DepthToT0, AirAboveAndLayersBelow) {
    // Air down to 40 m, then 2000 m/s to 100 m and 3000 m/s below.
    const TestGrid g{3, 21, 10.0};
    const auto v = g.Fill([](double, double z) { return z < 40 ? 0.0 : z < 100 ? 2000.0 : 3000.0; });
    Result t(depth_to_T0(v.data(), g.Frame(), g.Size(), g.Frame(), g.Size()));
    ASSERT_TRUE(t);
    for (int j = 0; j < g.nz; ++j) {
        const double z = g.Z(j);
        const double expected = z < 40     ? kEmptyF
                                : z <= 100 ? 2 * (z - 40) / 2000
                                           : 2 * 60.0 / 2000 + 2 * (z - 100) / 3000;
        for (int i = 0; i < g.nx; ++i)
            ASSERT_NEAR(expected, t[g.At(i, j)], 1e-6) << i << "," << j;
    }
}

TEST(T0ToDepth, UniformMediumFromTheSurface) {
    const TestGrid vg{4, 11, 100.0};
    const auto v = vg.Constant(2000.0);
    const CRectR timeFrame(0, 0, 300, 1.0);
    const CSizeN timeSize(4, 51);
    Result z(T0_to_depth(v.data(), vg.Frame(), vg.Size(), timeFrame, timeSize));
    ASSERT_TRUE(z);
    for (int k = 0; k < 51; ++k)
        for (int i = 0; i < 4; ++i)
            ASSERT_NEAR(1000.0 * k * 0.02, z[i + 4 * k], 1e-3) << i << "," << k;
}

TEST(DepthTime, PropertyRoundTripThroughTheTimeDomain) {
    // A property in depth goes to two-way time along the depths of the time
    // nodes, and back along the times of the depth nodes.
    const TestGrid depth{21, 101, 10.0};
    const auto v = depth.Fill([](double x, double z) { return 1800.0 + 0.6 * z + 0.1 * x; });
    const auto property =
        depth.Fill([](double x, double z) { return 1000.0 + 2.0 * z + 100.0 * std::sin(x / 60.0); });
    // Two-way times reach 0.96 s at the bottom.
    const CRectR timeFrame(0, 0, 200, 1.0);
    const CSizeN timeSize(21, 501);

    Result depthOfTime(T0_to_depth(v.data(), depth.Frame(), depth.Size(), timeFrame, timeSize));
    Result inTime(
        convert_scale(property.data(), depth.Frame(), depth.Size(), depthOfTime.get(), timeFrame, timeSize));
    Result timeOfDepth(depth_to_T0(v.data(), depth.Frame(), depth.Size(), depth.Frame(), depth.Size()));
    Result back(
        convert_scale(inTime.get(), timeFrame, timeSize, timeOfDepth.get(), depth.Frame(), depth.Size()));
    ASSERT_TRUE(back);
    // The property grows 2 per metre; the two first-order conversions agree
    // to a fifth of the 10 m spacing. The last depth row lies between
    // the last time nodes inside and outside the depth grid.
    double worst = 0;
    for (int j = 0; j + 1 < depth.nz; ++j)
        for (int i = 0; i < depth.nx; ++i)
            worst = std::max(worst,
                             static_cast<double>(std::fabs(property[depth.At(i, j)] - back[depth.At(i, j)])));
    EXPECT_LT(worst, 4.0);
}

TEST(Velmodel2vel, AverageVelocityAndTwoWayTime) {
    // Column 0: no void, 2000 then 3000 from 40 m. Column 1: air in rows 0-1,
    // 2000 in rows 2-5, a void in rows 6-7, 2000 below.
    const TestGrid g{2, 12, 10.0};
    std::vector<float> v(24);
    for (int j = 0; j < 12; ++j) {
        v[g.At(0, j)] = j < 4 ? 2000.0f : 3000.0f;
        v[g.At(1, j)] = j < 2 || j == 6 || j == 7 ? 0.0f : 2000.0f;
    }
    std::vector<float> average(24, -1.0f), time(24, -1.0f);
    ASSERT_EQ(1, velmodel2vel(v.data(), g.Frame(), g.Size(), average.data(), time.data()));
    for (int j = 0; j < 12; ++j) {
        SCOPED_TRACE(j);
        // Layered column: one-way time to row j from the rows above it.
        const double tau = j <= 4 ? j * 10 / 2000.0 : 4 * 10 / 2000.0 + (j - 4) * 10 / 3000.0;
        EXPECT_NEAR(2 * tau, time[g.At(0, j)], 1e-7);
        EXPECT_NEAR(j == 0 ? 2000.0 : j * 10 / tau, average[g.At(0, j)], 1e-3);
        // Air and void rows have no time; the void passes the time on at the
        // velocity above it, so the average below it stays the medium's.
        const bool air = j < 2, gap = j == 6 || j == 7;
        EXPECT_NEAR(air || gap ? 0.0 : 2 * (j - 2) * 10 / 2000.0, time[g.At(1, j)], 1e-7);
        EXPECT_FLOAT_EQ(gap ? -1.0f : 2000.0f, average[g.At(1, j)]);
    }
    EXPECT_EQ(0, velmodel2vel(v.data(), g.Frame(), g.Size(), nullptr, time.data()));
}

// Picks (x, t, v) in one column of a 5 x nz grid over 0..400 m x 0..depth.
struct DixResult {
    std::vector<float> out;
    int nz;
    float At(int column, int row) const { return out[column + 5 * row]; }
};

DixResult Dix(const std::vector<float>& picks, int nz, double depth) {
    DixResult r{std::vector<float>(5 * nz, -1.0f), nz};
    EXPECT_EQ(1, avg_vel_to_layer_vel(static_cast<int>(picks.size() / 3), picks.data(), CSizeN(5, nz),
                                      CRectR(0, 0, 400, depth), r.out.data()));
    return r;
}

TEST(AvgVelToLayerVel, TwoPicksOfOneColumn) {
    // Depths 1000 and 2500 m: rows 10 and 25 of a 10 m grid.
    const DixResult r = Dix({200, 1, 2000, 200, 2, 2500}, 31, 300.0 * 10);
    const float below = std::sqrt((2500.0f * 2500.0f * 2 - 2000.0f * 2000.0f) / 1.0f);
    EXPECT_NEAR(2915.48f, below, 0.01f);
    for (int j = 0; j < 31; ++j)
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(j < 10 ? 2000.0f : below, r.At(i, j)) << i << "," << j;
}

TEST(AvgVelToLayerVel, DixRecoversIntervalVelocitiesFromRmsPicks) {
    // Layers of 1800, 2400 and 3000 m/s and 300, 450 and 600 m thickness.
    const double vi[] = {1800, 2400, 3000}, thick[] = {300, 450, 600};
    std::vector<float> picks;
    double t = 0, sum = 0;
    for (int k = 0; k < 3; ++k) {
        const double dt = 2 * thick[k] / vi[k];
        t += dt;
        sum += vi[k] * vi[k] * dt;
        picks.insert(picks.end(), {200.0f, static_cast<float>(t), static_cast<float>(std::sqrt(sum / t))});
    }
    const int nz = 161;
    const double depth = 1600;
    const DixResult r = Dix(picks, nz, depth);
    // Row of each pick, from the depth t v / 2 it stands for.
    int rows[3];
    for (int k = 0; k < 3; ++k)
        rows[k] = static_cast<int>(picks[3 * k + 1] * picks[3 * k + 2] * 0.5f * (nz - 1) / depth + 0.5);
    for (int j = 0; j < nz; ++j) {
        if (j == rows[0] || j == rows[1]) continue;
        const double expected = j < rows[0] ? vi[0] : j < rows[1] ? vi[1] : vi[2];
        for (int i = 0; i < 5; ++i)
            ASSERT_NEAR(expected, r.At(i, j), 0.5) << i << "," << j;
    }
}

TEST(AvgVelToLayerVel, PicksWithoutARealIntervalKeepTheVelocityAbove) {
    // A repeated time and a falling v^2 t have no real interval velocity.
    const DixResult repeated = Dix({200, 1, 2000, 200, 1, 2100, 200, 2, 2500}, 31, 3000);
    const DixResult falling = Dix({200, 1, 2000, 200, 2, 1000}, 31, 3000);
    for (int j = 0; j < 31; ++j)
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(std::isfinite(repeated.At(i, j)));
            ASSERT_EQ(2000.0f, falling.At(i, j)) << i << "," << j;
        }
    // After the repeated pick the next interval is measured from it.
    EXPECT_NEAR(std::sqrt((2500.0 * 2500 * 2 - 2100.0 * 2100) / 1), repeated.At(2, 30), 0.01);
}

TEST(AvgVelToLayerVel, PicksInTwoColumnsInterpolateBetweenThem) {
    // One pick at column 1 (x 100) and one at column 3 (x 300), both 1000 m deep.
    const DixResult r = Dix({100, 1, 2000, 300, 1, 3000}, 21, 2000);
    for (int j = 0; j < 21; ++j) {
        EXPECT_EQ(2000.0f, r.At(0, j));
        EXPECT_EQ(2000.0f, r.At(1, j));
        EXPECT_EQ(3000.0f, r.At(3, j));
        EXPECT_EQ(3000.0f, r.At(4, j));
        EXPECT_EQ(2500.0f, r.At(2, j));
    }
}

TEST(AvgVelToLayerVel, RefusesBadArguments) {
    std::vector<float> out(25, -1.0f);
    const float picks[] = {100, 1, 2000};
    EXPECT_EQ(0, avg_vel_to_layer_vel(0, picks, CSizeN(5, 5), CRectR(0, 0, 400, 400), out.data()));
    EXPECT_EQ(0, avg_vel_to_layer_vel(1, nullptr, CSizeN(5, 5), CRectR(0, 0, 400, 400), out.data()));
    EXPECT_EQ(0, avg_vel_to_layer_vel(1, picks, CSizeN(1, 5), CRectR(0, 0, 400, 400), out.data()));
    EXPECT_EQ(0, avg_vel_to_layer_vel(1, picks, CSizeN(5, 5), CRectR(0, 400, 400, 400), out.data()));
    EXPECT_EQ(std::vector<float>(25, -1.0f), out);
}

TEST(Compress, KeepsTheEdgesAndTheMostCurvedLines) {
    // 7 x 6 grid: a plane (no curvature) plus kinks at column 4 and row 2.
    const TestGrid g{7, 6, 1.0};
    auto values = g.Fill([](double x, double z) { return 3 * x + 5 * z; });
    for (int j = 0; j < 6; ++j)
        values[g.At(4, j)] += 10.0f;
    for (int i = 0; i < 7; ++i)
        values[g.At(i, 2)] += 20.0f;
    Result c(Compress(g.Size(), values.data(), CSizeN(3, 3)));
    ASSERT_TRUE(c);
    const float columns[] = {0, 4, 6}, rows[] = {0, 2, 5};
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(columns[q], c[q]);
        EXPECT_EQ(rows[q], c[3 + q]);
    }
    for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(values[g.At(static_cast<int>(columns[q]), static_cast<int>(rows[r]))],
                      c[6 + 3 * r + q]);

    // A plane ranks no line above another: the first ones stay.
    const auto plane = g.Fill([](double x, double z) { return 3 * x + 5 * z; });
    Result p(Compress(g.Size(), plane.data(), CSizeN(4, 3)));
    ASSERT_TRUE(p);
    const float keptColumns[] = {0, 1, 2, 6}, keptRows[] = {0, 1, 5};
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(keptColumns[q], p[q]);
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(keptRows[q], p[4 + q]);
}

TEST(AvgInRect, MeanOfTheMediumInsideTheArea) {
    const TestGrid g{5, 4, 10.0};
    auto values = g.Fill([](double x, double z) { return 100 + x + z; });
    values[g.At(2, 1)] = 0.0f; // a void does not count
    // Columns 1..3 (x 10..30), rows 1..2 (z 10..20).
    const double mean = avg_in_rect(values.data(), g.Frame(), g.Size(), CRectR(5, 5, 35, 25));
    const double sum = (120 + 140) + (130 + 140 + 150) - 0; // row 1 without the void, row 2
    EXPECT_DOUBLE_EQ(sum / 5, mean);
    EXPECT_EQ(TT_EMPTY, avg_in_rect(values.data(), g.Frame(), g.Size(), CRectR(11, 11, 19, 19)));
}

TEST(TuneSurfacePoint, MovesASurfacePointOntoTheMedium) {
    const TestGrid g{4, 5, 10.0, 0.0, -20.0};
    // Air down to row 2 in columns 0-1, to row 3 in columns 2-3; column 3 all air.
    const auto v = g.Fill([](double x, double z) { return x >= 30 || z < (x < 20 ? 0 : 10) ? 0.0 : 2000.0; });
    struct Case {
        const char* name;
        CPointR point;
        int moved;
        double z;
    };
    const Case cases[] = {
        {"column 1", CPointR(12, 0), 1, 0.0},
        {"column 2", CPointR(16, 0), 1, 10.0},
        {"just outside the frame", CPointR(30.05, 0), 0, 0.0},
        {"outside", CPointR(30.2, 0), 0, 0.0},
        {"not at z = 0", CPointR(12, 5), 0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointR p = c.point;
        EXPECT_EQ(c.moved, TuneSurfacePoint(v.data(), g.Frame(), g.Size(), p));
        EXPECT_EQ(c.z, p.y);
    }
}

TEST(TfromZ, InterpolatesAndExtrapolatesLinearly) {
    const DIDEZOZ_INFO table[] = {{100, 1.0f}, {200, 1.5f}, {400, 1.7f}};
    struct Case {
        double key, expected;
    };
    const Case cases[] = {{100, 1.0}, {200, 1.5}, {400, 1.7}, {150, 1.25}, {300, 1.6}, {0, 0.5}, {500, 1.8}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, TfromZ(c.key, table, 3), 1e-6) << c.key;
}

class GetCutFrstTest : public ::testing::Test {
  protected:
    // a samples by b traces, 4 ms sampling: an event along t = 0.1 + 0.0005 x
    // (x = 10 m per trace) and a flat event at 0.4 s.
    static constexpr int a = 200, b = 12;
    std::vector<float> gather = std::vector<float>(a * b, 0.0f);
    const CRectR frame = CRectR(0, 0, 0.796, (b - 1) * 10.0);
    const DIDEZOZ_INFO picks[2] = {{0, 0.1f}, {110, 0.155f}};

    void SetUp() override {
        for (int m = 0; m < b; ++m) {
            gather[m + b * (25 + static_cast<int>(m * 1.25))] = 1.0f;
            gather[m + b * 100] += 2.0f;
        }
    }
};

TEST_F(GetCutFrstTest, AlignedArrivalsAreRemoved) {
    const int n = 5;
    std::vector<float> out(a * b, -7.0f);
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, GetCutFrst(gather.data(), a, b, frame, n, picks, 2, out.data()));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("Trace 2 of 12: OK\n"));
    // Central traces 2..8; their aligned picked event cancels where shifts
    // are whole samples; the flat event loses the window's mean of it.
    for (int c = 2; c <= 8; ++c) {
        EXPECT_EQ(-7.0f, out[c + b * 0]);
        EXPECT_NEAR(2.0f - 2.0f / n, out[c + b * 100], 1e-6) << c;
    }
    EXPECT_EQ(-7.0f, out[9 + b * 100]);
    EXPECT_EQ(-7.0f, out[1 + b * 100]);
}

TEST_F(GetCutFrstTest, NothingToDoAndFailureLeaveTheGatherAlone) {
    std::vector<float> out(a * b, -7.0f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, GetCutFrst(gather.data(), a, b, frame, b, picks, 2, out.data()));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::vector<float>(a * b, -7.0f), out);

    // The caller keeps its gather when the call fails.
    float* owned = new float[a * b];
    std::copy(gather.begin(), gather.end(), owned);
    EXPECT_EQ(1, GetCutFrst(owned, 0, b, frame, 5, picks, 2, out.data()));
    EXPECT_TRUE(std::equal(gather.begin(), gather.end(), owned));
    delete[] owned;
}

} // namespace
