// Stacking of traces into image grids, velocity spectra and two-sided paths:
// the spread of a sample over rows, the walk rules, and images of a
// diffraction and of a reflection hyperbola.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TravelTestSupport.h"

namespace {
constexpr double kDt = 0.004;
constexpr int kNs = 101;

// Sample k holds k + 1, so a stacked value names the sample it came from.
std::vector<float> Ramp() {
    std::vector<float> t(kNs);
    for (int k = 0; k < kNs; ++k)
        t[k] = static_cast<float>(k + 1);
    return t;
}

// One image column (column 1 of 3, the only one in a zero aperture) with the
// sum of the two time grids given per row; rows without a time get 0.
struct Column {
    TestGrid g{3, 14, 10.0};
    std::vector<float> A = std::vector<float>(42, 0.0f), B = std::vector<float>(42, 0.0f);
    std::vector<float> image = std::vector<float>(42, 0.0f);
    std::vector<int> count = std::vector<int>(42, 0);
    std::vector<float> zero = std::vector<float>(14, 0.0f);

    void Time(int row, double tau) {
        A[g.At(1, row)] = static_cast<float>(tau - 0.05);
        B[g.At(1, row)] = 0.05f;
    }
    bool Stack(double ratio, const std::vector<float>& trace) {
        return add_trace_in_grid(trace.data(), kNs, 0.0, (kNs - 1) * kDt, 10.0, 10.0, A.data(), B.data(),
                                 nullptr, g.Size(), g.Frame(), zero.data(), zero.data(), ratio, image.data(),
                                 count.data(), false);
    }
    float At(int row) const { return image[g.At(1, row)]; }
};

int SampleOf(double tau) {
    return static_cast<int>(tau / kDt + 0.5);
}

TEST(AddTraceInGrid, SampleSpreadsOverTheRowsItsTimeJumpCovers) {
    struct Case {
        const char* name;
        double jump;     // in samples, from row 5 to row 6
        int first, last; // rows that receive the sample
    };
    const Case cases[] = {{"0.8 dt: row 6 only", 0.8, 6, 6}, {"2.2 dt: four steps of dt / 2", 2.2, 3, 9}};
    const auto trace = Ramp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Column col;
        col.Time(5, 0.2);
        col.Time(6, 0.2 + c.jump * kDt);
        ASSERT_TRUE(col.Stack(2.0, trace));
        const float sample = trace[SampleOf(0.2 + c.jump * kDt)];
        int contributions = 0;
        for (int j = 0; j < col.g.nz; ++j) {
            EXPECT_EQ(j >= c.first && j <= c.last ? sample : 0.0f, col.At(j)) << j;
            contributions += col.count[col.g.At(1, j)];
        }
        EXPECT_EQ(c.last - c.first + 1, contributions);
    }
}

TEST(AddTraceInGrid, WalkRules) {
    const auto trace = Ramp();
    const double end = (kNs - 1) * kDt;
    Column col;
    // Row 2 only sets the previous time; row 4 is past the trace and ends the
    // column, so row 5 gets nothing though its time is back inside.
    col.Time(2, 0.1);
    col.Time(3, 0.1 + 0.8 * kDt);
    col.Time(4, end + kDt);
    col.Time(5, 0.2);
    ASSERT_TRUE(col.Stack(2.0, trace));
    for (int j = 0; j < col.g.nz; ++j)
        EXPECT_EQ(j == 3 ? trace[SampleOf(0.1 + 0.8 * kDt)] : 0.0f, col.At(j)) << j;
}

TEST(AddTraceInGrid, RefusesInvalidArguments) {
    const auto trace = Ramp();
    Column col;
    col.Time(5, 0.2);
    col.Time(6, 0.21);
    // A ratio of 1 or less makes the time-step threshold 0 or negative and the
    // number of rows a sample covers unbounded.
    for (double ratio : {0.5, 0.75, 1.0})
        EXPECT_FALSE(col.Stack(ratio, trace)) << ratio;
    EXPECT_TRUE(col.Stack(1.001, trace));

    const TestGrid tall{3, 8197, 1.0};
    const std::vector<float> t(3 * 8197, 0.1f), half(8197, 0.0f);
    std::vector<float> image(3 * 8197, 0.0f);
    EXPECT_FALSE(add_trace_in_grid(trace.data(), kNs, 0, 0.4, 1, 1, t.data(), t.data(), nullptr, tall.Size(),
                                   tall.Frame(), half.data(), half.data(), 2.0, image.data(), nullptr,
                                   false));
    EXPECT_FALSE(add_trace_in_grid(trace.data(), kNs, 0.4, 0.4, 1, 1, col.A.data(), col.B.data(), nullptr,
                                   col.g.Size(), col.g.Frame(), col.zero.data(), col.zero.data(), 2.0,
                                   col.image.data(), nullptr, false));
    EXPECT_EQ(std::vector<float>(3 * 8197, 0.0f), image);
}

TEST(AddTraceInGrid, WeightsOfTheColumnAndTheSource) {
    const auto trace = Ramp();
    const float sample = trace[SampleOf(0.2 + 0.8 * kDt)];
    struct Case {
        const char* name;
        float own, source; // weights at the image column and the source's column on row 6
        bool sourceWeight;
        float factor;
    };
    const Case cases[] = {
        {"both weights", 3, 5, true, 15},
        {"a zero weight counts as one", 0, 5, true, 5},
        {"a zero source weight is left out", 3, 0, true, 3},
        {"source weight not asked for", 3, 5, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Column col;
        col.Time(5, 0.2);
        col.Time(6, 0.2 + 0.8 * kDt);
        auto W = col.g.Constant(7.0);
        W[col.g.At(1, 6)] = c.own;
        W[col.g.At(0, 6)] = c.source;
        // Source at column 0, receiver at column 2: the midpoint is column 1.
        ASSERT_TRUE(add_trace_in_grid(trace.data(), kNs, 0.0, 0.4, 0.0, 20.0, col.A.data(), col.B.data(),
                                      W.data(), col.g.Size(), col.g.Frame(), col.zero.data(), col.zero.data(),
                                      2.0, col.image.data(), nullptr, c.sourceWeight));
        EXPECT_EQ(c.factor * sample, col.At(6));
    }
}

TEST(AddTraceInGridOpt, SpreadRoundsTheJumpDown) {
    const auto trace = Ramp();
    // Second times from G (3 x 2 over the image frame, 0.05 s everywhere),
    // read at the map's depth.
    const TestGrid g{3, 14, 10.0};
    const std::vector<float> G(6, 0.05f);
    const CRectR frameG(0, 0, 20, 130);
    const auto M = g.Fill([](double, double z) { return z; });
    struct Case {
        const char* name;
        double jump; // in samples
        int first, last;
    };
    // n = trunc(jump / (dt / 2) - 0.5): exactly dt / 2 gives nothing; 2.2 dt
    // gives 3 rows forward and 2 back.
    const Case cases[] = {{"exactly the threshold", 0.5, 1, 0}, {"2.2 dt", 2.2, 4, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> A(42, 0.0f), image(42, 0.0f);
        const std::vector<float> half(14, 0.0f);
        A[g.At(1, 5)] = 0.15f;
        A[g.At(1, 6)] = static_cast<float>(0.15 + c.jump * kDt);
        ASSERT_TRUE(add_trace_in_grid_opt(trace.data(), kNs, 0.0, 0.4, 10.0, 10.0, A.data(), M.data(),
                                          nullptr, g.Size(), g.Frame(), G.data(), CSizeN(3, 2), frameG,
                                          half.data(), half.data(), 2.0, 0, 0, image.data(), nullptr, false));
        const float sample = trace[SampleOf(0.2 + c.jump * kDt)];
        for (int j = 0; j < g.nz; ++j)
            EXPECT_EQ(j >= c.first && j <= c.last ? sample : 0.0f, image[g.At(1, j)]) << j;
    }
}

TEST(AddTraceInGridEx, MarginsCutTheImageAndTheColumns) {
    // Five columns with the same times; margins of one column on each side
    // leave an image of three columns, image column c - 1. Column 2's row 6
    // has a second time below the threshold dt / 2 and is passed over.
    const auto trace = Ramp();
    const TestGrid g{5, 14, 10.0};
    std::vector<float> A(70, 0.0f), B(70, 0.0f);
    for (int c = 0; c < 5; ++c)
        for (int j : {5, 6}) {
            A[g.At(c, j)] = static_cast<float>((j == 5 ? 0.2 : 0.2 + 0.8 * kDt) - 0.05);
            B[g.At(c, j)] = 0.05f;
        }
    A[g.At(2, 6)] += 0.049f;
    B[g.At(2, 6)] = 0.001f;
    const std::vector<float> half(14, 100.0f);
    std::vector<float> image(70, 0.0f);
    ASSERT_TRUE(add_trace_in_grid_ex(trace.data(), kNs, 0.0, 0.4, 20.0, 20.0, A.data(), B.data(), nullptr,
                                     g.Size(), g.Frame(), half.data(), half.data(), 2.0, 1, 1, image.data(),
                                     nullptr, false));
    const float sample = trace[SampleOf(0.2 + 0.8 * kDt)];
    for (size_t i = 0; i < image.size(); ++i) {
        // Row 6 of image columns 0 and 2 (grid columns 1 and 3); nothing
        // past the 3 x 14 image.
        const bool hit = i == 6 * 3 + 0 || i == 6 * 3 + 2;
        EXPECT_EQ(hit ? sample : 0.0f, image[i]) << "row " << i / 3 << ", column " << i % 3;
    }

    struct Refused {
        int hl, hr;
    };
    for (const Refused r : {Refused{-1, 0}, Refused{0, -1}, Refused{2, 2}, Refused{3, 1}}) {
        std::vector<float> untouched(70, 0.0f);
        EXPECT_FALSE(add_trace_in_grid_ex(trace.data(), kNs, 0.0, 0.4, 20.0, 20.0, A.data(), B.data(),
                                          nullptr, g.Size(), g.Frame(), half.data(), half.data(), 2.0, r.hl,
                                          r.hr, untouched.data(), nullptr, false))
            << r.hl << " " << r.hr;
        EXPECT_EQ(std::vector<float>(70, 0.0f), untouched);
    }
}

// A well profile: five columns over depths 0 .. 130 m; node times are A plus
// 0.05 s read from a constant second-time table at the map's depth.
struct Vsp {
    TestGrid g{5, 14, 10.0};
    std::vector<float> A = std::vector<float>(70, 0.0f);
    std::vector<float> M = g.Fill([](double, double z) { return z; });
    std::vector<float> G = std::vector<float>(6, 0.05f);
    CRectR frameG{0, 0, 40, 130};
    std::vector<float> half = std::vector<float>(14, 0.0f);
    std::vector<float> image = std::vector<float>(70, 0.0f);
    std::vector<float> trace = Ramp();

    bool Stack(double xs, double xr, double zr, int well, int secondWell, short type) {
        return add_trace_in_grid_opt_vsp(trace.data(), kNs, 0.0, 0.4, xs, xr, zr, A.data(), well, secondWell,
                                         M.data(), nullptr, g.Size(), g.Frame(), G.data(), CSizeN(3, 2),
                                         frameG, half.data(), half.data(), 2.0, 1, 1, image.data(), nullptr,
                                         false, type);
    }
    // Image column of grid column c (one column of margin on each side).
    float At(int c, int row) const { return image[static_cast<size_t>(row) * 3 + (c - 1)]; }
};

TEST(AddTraceInGridOptVsp, WellTracesAddEachSampleOnceDownToTheReceiver) {
    // Node times 0.15 s + 1 ms per row in the receiver's column, at 20 m.
    struct Case {
        const char* name;
        int well, secondWell;
        short type;
        int lastRow; // deepest row that receives its sample; -1 for none
    };
    const Case cases[] = {
        {"well, type 1: a node below the receiver ends the column", 1, 0, 1, 6},
        {"well, type 2: a node above the receiver ends the column", 1, 0, 2, -1},
        {"second well: a node below the receiver ends the column", 0, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vsp v;
        for (int j = 0; j < v.g.nz; ++j)
            v.A[v.g.At(2, j)] = static_cast<float>(0.1 + 0.001 * j);
        ASSERT_TRUE(v.Stack(20.0, 20.0, 65.0, c.well, c.secondWell, c.type));
        for (int j = 0; j < v.g.nz; ++j) {
            // Row 0 only sets the previous time.
            const bool hit = j >= 1 && j <= c.lastRow;
            EXPECT_EQ(hit ? v.trace[SampleOf(0.15 + 0.001 * j)] : 0.0f, v.At(2, j)) << j;
            EXPECT_EQ(0.0f, v.At(1, j));
            EXPECT_EQ(0.0f, v.At(3, j));
        }
    }
}

TEST(AddTraceInGridOptVsp, SurfaceTracesSpreadAroundTheReflectionPoint) {
    // A source at x 0 and a receiver at x 40 on the surface reflect at x 20
    // (column 2) at every depth; the sample of the 2.2 dt jump from row 5 to
    // row 6 spreads over rows 4 .. 8 there, as in the surface stack.
    Vsp v;
    for (int c = 0; c < v.g.nx; ++c) {
        v.A[v.g.At(c, 5)] = 0.15f;
        v.A[v.g.At(c, 6)] = static_cast<float>(0.15 + 2.2 * kDt);
    }
    ASSERT_TRUE(v.Stack(0.0, 40.0, 0.0, 0, 0, 0));
    const float sample = v.trace[SampleOf(0.2 + 2.2 * kDt)];
    for (int j = 0; j < v.g.nz; ++j) {
        EXPECT_EQ(j >= 4 && j <= 8 ? sample : 0.0f, v.At(2, j)) << j;
        EXPECT_EQ(0.0f, v.At(1, j));
        EXPECT_EQ(0.0f, v.At(3, j));
    }
}

TEST(AddTraceInGrid, ImageOfADiffractorPeaksAtIt) {
    // Zero-offset traces over a point diffractor in a 2000 m/s medium; rows
    // of 1 m, so that a row's time step stays near the 2 ms sampling.
    const TestGrid g{101, 401, 1.0};
    const double v = 2000.0, xd = 50.0, zd = 300.0, dt = 0.002;
    const int ns = 501;
    std::vector<float> image(g.nx * g.nz, 0.0f);
    const std::vector<float> half(g.nz, 1e6f);
    for (double xs = 0; xs <= 100; xs += 2.5) {
        std::vector<float> trace(ns, 0.0f);
        trace[static_cast<int>(2 * std::hypot(xd - xs, zd) / v / dt + 0.5)] = 1.0f;
        const auto t = g.Fill([&](double x, double z) { return std::hypot(x - xs, z) / v; });
        ASSERT_TRUE(add_trace_in_grid(trace.data(), ns, 0.0, (ns - 1) * dt, xs, xs, t.data(), t.data(),
                                      nullptr, g.Size(), g.Frame(), half.data(), half.data(), 1.25,
                                      image.data(), nullptr, false));
    }
    const size_t peak = std::max_element(image.begin(), image.end()) - image.begin();
    EXPECT_EQ(50, static_cast<int>(peak % g.nx));
    EXPECT_NEAR(300, static_cast<int>(peak / g.nx), 1);
    EXPECT_GE(image[peak], 41.0f); // every trace reaches it
}

TEST(AddTraceInGridEx, MarginsCutTheImageAndTimesBelowTheStepAreNoNodes) {
    // The diffractor's image with 10 columns cut on the left and 20 on the
    // right is the full image's columns 10 to 80, node for node.
    const TestGrid g{101, 401, 1.0};
    const double v = 2000.0, xd = 50.0, zd = 300.0, dt = 0.002;
    const int ns = 501, hl = 10, hr = 20, width = g.nx - hl - hr;
    std::vector<float> full(g.nx * g.nz, 0.0f), cut(width * g.nz, 0.0f);
    std::vector<int> fullCount(g.nx * g.nz, 0), cutCount(width * g.nz, 0);
    const std::vector<float> half(g.nz, 1e6f);
    for (double xs = 0; xs <= 100; xs += 5) {
        std::vector<float> trace(ns, 0.0f);
        trace[static_cast<int>(2 * std::hypot(xd - xs, zd) / v / dt + 0.5)] = 1.0f;
        const auto t = g.Fill([&](double x, double z) { return std::hypot(x - xs, z) / v; });
        ASSERT_TRUE(add_trace_in_grid(trace.data(), ns, 0.0, (ns - 1) * dt, xs, xs, t.data(), t.data(),
                                      nullptr, g.Size(), g.Frame(), half.data(), half.data(), 1.25,
                                      full.data(), fullCount.data(), false));
        ASSERT_TRUE(add_trace_in_grid_ex(trace.data(), ns, 0.0, (ns - 1) * dt, xs, xs, t.data(), t.data(),
                                         nullptr, g.Size(), g.Frame(), half.data(), half.data(), 1.25, hl, hr,
                                         cut.data(), cutCount.data(), false));
    }
    for (int j = 0; j < g.nz; ++j)
        for (int c = 0; c < width; ++c) {
            ASSERT_EQ(full[g.At(c + hl, j)], cut[static_cast<size_t>(j) * width + c]) << c << "," << j;
            ASSERT_EQ(fullCount[g.At(c + hl, j)], cutCount[static_cast<size_t>(j) * width + c])
                << c << "," << j;
        }
    const size_t peak = std::max_element(cut.begin(), cut.end()) - cut.begin();
    EXPECT_EQ(50 - hl, static_cast<int>(peak % width));

    // A node whose first time is positive but below the step (dt / 2 at
    // ratio 2) is no node: row 4 sets the previous time of the core but not
    // of the margin variant, whose first node is then row 5.
    const auto trace = Ramp();
    Column core, margins;
    for (Column* col : {&core, &margins}) {
        col->Time(4, 0.15);
        col->A[col->g.At(1, 4)] = static_cast<float>(0.3 * kDt);
        col->Time(5, 0.2);
        col->Time(6, 0.2 + 0.8 * kDt);
    }
    ASSERT_TRUE(core.Stack(2.0, trace));
    const std::vector<float> half14(14, 0.0f);
    ASSERT_TRUE(add_trace_in_grid_ex(trace.data(), kNs, 0.0, (kNs - 1) * kDt, 10.0, 10.0, margins.A.data(),
                                     margins.B.data(), nullptr, margins.g.Size(), margins.g.Frame(),
                                     half14.data(), half14.data(), 2.0, 1, 0, margins.image.data(), nullptr,
                                     false));
    EXPECT_NE(0.0f, core.At(5));
    for (int j = 0; j < 14; ++j)
        EXPECT_EQ(j == 6 ? trace[SampleOf(0.2 + 0.8 * kDt)] : 0.0f, margins.image[static_cast<size_t>(j) * 2])
            << j;
}

TEST(AddTraceInGridOptVsp, AWellEndsTheColumnAtTheReceiverDepthAndAddsEachSampleOnce) {
    // Column 1 (x = 10, the receiver's well) of a 3 x 14 grid; rows 10 m
    // apart, the map holding each node's depth; the second time 0.05 s
    // everywhere. Times grow by 3.2 dt a row: spread over rows, as without a
    // well, every sample would cover several.
    const auto trace = Ramp();
    const TestGrid g{3, 14, 10.0};
    const std::vector<float> G(6, 0.05f);
    const CRectR frameG(0, 0, 20, 130);
    const auto M = g.Fill([](double, double z) { return z; });
    const auto A = g.Fill([](double, double z) { return 0.101 + 0.32 * z * kDt; });
    const std::vector<float> half(14, 5.0f);
    struct Case {
        const char* name;
        int well, secondWell;
        short type;
        int last; // rows 1 .. last take their own sample once; -1: none
    };
    // The receiver at 65 m: rows 0 to 6 lie above it.
    const Case cases[] = {{"well, nodes below the receiver end the column", 1, 0, 1, 6},
                          {"well, nodes above the receiver end the column", 1, 0, 2, -1},
                          {"second well, nodes below the receiver end the column", 0, 1, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> image(42, 0.0f);
        ASSERT_TRUE(add_trace_in_grid_opt_vsp(trace.data(), kNs, 0.0, 0.4, 10.0, 10.0, 65.0, A.data(), c.well,
                                              c.secondWell, M.data(), nullptr, g.Size(), g.Frame(), G.data(),
                                              CSizeN(3, 2), frameG, half.data(), half.data(), 2.0, 0, 0,
                                              image.data(), nullptr, false, c.type));
        for (int j = 0; j < g.nz; ++j) {
            const float expected =
                j >= 1 && j <= c.last ? trace[SampleOf(0.151 + 0.32 * g.Z(j) * kDt)] : 0.0f;
            EXPECT_EQ(expected, image[g.At(1, j)]) << j;
            EXPECT_EQ(0.0f, image[g.At(0, j)]) << j;
            EXPECT_EQ(0.0f, image[g.At(2, j)]) << j;
        }
    }
}

TEST(AddTraceInGridOptVsp, TheApertureFollowsTheReflectionPointOfEachDepth) {
    // A source at the surface at x = 100 and a receiver in a well at x = 300,
    // 100 m deep, 2000 m/s; the trace holds the reflection from 250 m depth,
    // whose reflection point lies at x = (300 * 250 + 100 * 150) / 400 = 225.
    // With an aperture of 10 m about the reflection point of each row's
    // depth, the image of that row holds the reflection there and nothing
    // lands outside the aperture of its row.
    const TestGrid g{81, 61, 5.0};
    const double v = 2000.0, xs = 100.0, xr = 300.0, zr = 100.0, H = 250.0, dt = 0.002;
    const int ns = 301;
    std::vector<float> trace(ns, 0.0f);
    trace[static_cast<size_t>(std::hypot(xr - xs, 2 * H - zr) / v / dt + 0.5)] = 1.0f;
    const auto A = g.Fill([&](double x, double z) { return std::hypot(x - xs, z) / v; });
    const auto G = g.Fill([&](double x, double z) { return std::hypot(x - xr, z - zr) / v; });
    const auto M = g.Fill([](double, double z) { return z; });
    const std::vector<float> half(g.nz, 10.0f);
    std::vector<float> image(g.nx * g.nz, 0.0f);
    ASSERT_TRUE(add_trace_in_grid_opt_vsp(trace.data(), ns, 0.0, (ns - 1) * dt, xs, xr, zr, A.data(), 0, 0,
                                          M.data(), nullptr, g.Size(), g.Frame(), G.data(), g.Size(),
                                          g.Frame(), half.data(), half.data(), 2.0, 0, 0, image.data(),
                                          nullptr, false, 0));
    auto reflectionPoint = [&](double V) { return (xr * V + xs * (V - zr)) / (2 * V - zr); };
    ASSERT_DOUBLE_EQ(reflectionPoint(H), 225.0);
    float atReflector = 0;
    for (int j = 48; j <= 52; ++j)
        atReflector = std::max(atReflector, image[g.At(45, j)]);
    EXPECT_GT(atReflector, 0.0f);
    int hits = 0;
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i)
            if (image[g.At(i, j)] != 0.0f) {
                ++hits;
                EXPECT_LE(std::fabs(g.X(i) - reflectionPoint(g.Z(j))), 10.0 + g.d) << i << "," << j;
            }
    EXPECT_GT(hits, 0);
}

TEST(AddTraceInVelSpectrum, HyperbolaPeaksAtItsVelocityAndZeroOffsetTime) {
    // A common-midpoint gather at x = 1000 m: t(h) = sqrt(T0^2 + h^2 / V^2).
    const double T0 = 1.0, V = 2500.0, dt = 0.002, mid = 1000.0;
    const int ns = 1001, nv = 21, nx = 21, nz = 201;
    const CSizeN size(nx, nz);
    const CRectR frame(0, 0, 2000, 2.0); // offsets 0..2000 m, two-way time 0..2 s
    std::vector<float> spectrum(static_cast<size_t>(nx) * nv * nz, 0.0f);
    const std::vector<float> half(nz, 1e6f);
    for (int o = 0; o < nx; ++o) {
        const double h = o * 100.0;
        std::vector<float> trace(ns, 0.0f);
        trace[static_cast<int>(std::sqrt(T0 * T0 + h * h / (V * V)) / dt + 0.5)] = 1.0f;
        ASSERT_TRUE(add_trace_in_vel_spectrum(mid, trace.data(), ns, 0.0, (ns - 1) * dt, mid - h / 2,
                                              mid + h / 2, half.data(), half.data(), 2.0, 1500.0, 3500.0, nv,
                                              size, frame, spectrum.data()));
    }
    // Stack over offsets: the peak at 2500 m/s (index 10) and 1.0 s (row 100).
    int bestV = -1, bestRow = -1;
    float best = -1.0f;
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nv; ++i) {
            float sum = 0.0f;
            for (int o = 0; o < nx; ++o)
                sum += spectrum[o + static_cast<size_t>(nx) * i + static_cast<size_t>(nx) * nv * j];
            if (sum > best) {
                best = sum;
                bestV = i;
                bestRow = j;
            }
        }
    EXPECT_EQ(10, bestV);
    EXPECT_EQ(100, bestRow);
    EXPECT_EQ(static_cast<float>(nx), best);
}

TEST(AddTrace, BlendsTheTraceAtEveryImageNode) {
    // Image and time grids on one frame, the map giving each node's depth.
    const TestGrid g{3, 10, 10.0};
    const auto M = g.Fill([](double, double z) { return z; });
    const auto A = g.Fill([](double, double z) { return 0.1 + z * 0.0011; });
    const auto B = g.Constant(0.05);
    std::vector<float> trace = Ramp(), image(30, 0.0f);
    const std::vector<float> half(10, 0.0f);
    std::vector<int> count(30, 0);
    ASSERT_TRUE(add_trace(trace.data(), kNs, 0.0, (kNs - 1) * kDt, 10.0, 10.0, A.data(), B.data(), nullptr,
                          g.Frame(), g.Size(), half.data(), half.data(), 1.0, M.data(), image.data(),
                          count.data(), g.Frame(), g.Size(), false));
    for (int j = 0; j < g.nz; ++j) {
        // Row 0 only sets the previous time; the ramp blends linearly.
        const double position = (0.15 + g.Z(j) * 0.0011) / kDt;
        EXPECT_NEAR(j == 0 ? 0.0 : position + 1.0, image[g.At(1, j)], 1e-4) << j;
        EXPECT_EQ(j == 0 ? 0 : 1, count[g.At(1, j)]);
        EXPECT_EQ(0.0f, image[g.At(0, j)]);
    }
}

// ----------------------------------------------------------------------------
// Two-sided paths

struct Duplex {
    TestGrid g{8, 10, 10.0};
    // Source pair A + D gives 0.1 s, receiver pair B + C gives 0.2 s at
    // every node (plus 4 ms per row so that rows differ).
    std::vector<float> A = g.Fill([](double, double z) { return 0.05 + 0.0004 * z; });
    std::vector<float> D = g.Constant(0.05), B = g.Fill([](double, double z) { return 0.1 + 0.0004 * z; });
    std::vector<float> C = g.Constant(0.1), V = g.Constant(2000.0);
    std::vector<float> image = std::vector<float>(80, 0.0f);
    std::vector<float> trace = Ramp();

    static int Sample(double pairTime, int row) { return SampleOf(pairTime + 0.004 * row); }
};

TEST(AddTraceInGridDuplex, CoincidentSourceAndReceiverUseTheReceiverPair) {
    Duplex d;
    ASSERT_TRUE(add_trace_in_grid_duplex(d.trace.data(), kNs, 0.0, 0.4, 30.0, 30.0, d.A.data(), d.B.data(),
                                         d.C.data(), d.D.data(), d.g.Size(), d.g.Frame(), -100, 0, 0, 100, 0,
                                         0, d.image.data()));
    for (int j = 0; j < d.g.nz; ++j)
        for (int i = 0; i < d.g.nx; ++i)
            ASSERT_EQ(d.trace[Duplex::Sample(0.2, j)], d.image[d.g.At(i, j)]) << i << "," << j;
}

TEST(AddTraceInGridDuplex, SidesAndUnreachedPartners) {
    Duplex d;
    // Source at x 20 left of the receiver at 50: columns up to 2 on the
    // source side, 3 and 4 left out as the gap, 5 on from the receiver side.
    d.C[d.g.At(6, 5)] = 1001.0f;
    ASSERT_TRUE(add_trace_in_grid_duplex(d.trace.data(), kNs, 0.0, 0.4, 20.0, 50.0, d.A.data(), d.B.data(),
                                         d.C.data(), d.D.data(), d.g.Size(), d.g.Frame(), -100, 0, 0, 100, 0,
                                         0, d.image.data()));
    for (int j = 0; j < d.g.nz; ++j)
        for (int i = 0; i < d.g.nx; ++i) {
            float expected = i <= 2 ? d.trace[Duplex::Sample(0.1, j)] : d.trace[Duplex::Sample(0.2, j)];
            if (i == 3 || i == 4 || (i == 6 && j >= 5)) expected = 0.0f;
            ASSERT_EQ(expected, d.image[d.g.At(i, j)]) << i << "," << j;
        }
}

TEST(AddTraceInGridDuplexEx, FirstNodeOfARowOnlySetsThePreviousTime) {
    Duplex d;
    ASSERT_TRUE(add_trace_in_grid_duplex_ex(d.trace.data(), kNs, 0.0, 0.4, 30.0, 30.0, d.V.data(), d.A.data(),
                                            d.B.data(), d.C.data(), d.D.data(), d.g.Size(), d.g.Frame(), -100,
                                            100, -100, 100, 0, 0, 0.0, d.image.data(), 1));
    for (int j = 0; j < d.g.nz; ++j)
        for (int i = 0; i < d.g.nx; ++i)
            ASSERT_EQ(i == 0 ? 0.0f : d.trace[Duplex::Sample(0.1, j)], d.image[d.g.At(i, j)])
                << i << "," << j;
}

TEST(AddTraceInGridDuplexOpt, EachSideSumsItsGridAndItsTableIntoTheFullImage) {
    // Source at x = 20 (column 2), receiver at 50 (column 5): columns up to 2
    // on the source side, A + the second table; 5 on on the receiver side, the
    // first table + C; 3 and 4 left out. Each row is walked from column hl = 1,
    // whose node only sets the previous time; the image keeps all 8 columns.
    Duplex d;
    const auto M = d.g.Fill([](double, double z) { return z; });
    const std::vector<float> G1(4, 0.1f), G2(4, 0.05f);
    const CRectR frameG(0, 0, 70, 90);
    struct Case {
        const char* name;
        int mode;
        double near, far; // pair times of the source-side and the receiver-side columns
    };
    const Case cases[] = {{"by side", 0, 0.1, 0.2},
                          {"source pair everywhere", 1, 0.1, 0.1},
                          {"receiver pair everywhere", -1, 0.2, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> image(80, 0.0f), A = d.A;
        // A first term above 1000 ends row 5 on the source side.
        A[d.g.At(2, 5)] = 1001.0f;
        ASSERT_TRUE(add_trace_in_grid_duplex_opt(d.trace.data(), kNs, 0.0, 0.4, 20.0, 50.0, M.data(),
                                                 d.V.data(), A.data(), d.B.data(), d.g.Size(), d.g.Frame(),
                                                 G1.data(), G2.data(), CSizeN(2, 2), frameG, -100, 0, 0, 100,
                                                 0.0, 1, 0, image.data(), c.mode));
        for (int j = 0; j < d.g.nz; ++j)
            for (int i = 0; i < d.g.nx; ++i) {
                float expected = 0.0f;
                if (i == 2 && (j != 5 || c.mode < 0))
                    expected = d.trace[Duplex::Sample(c.near, j)];
                else if (i >= 5 && (j != 5 || c.mode < 0))
                    expected = d.trace[Duplex::Sample(c.far, j)];
                EXPECT_EQ(expected, image[d.g.At(i, j)]) << i << "," << j;
            }
    }
}

TEST(AddTraceInGridDuplexInDepth, RowLimitsAndTheThresholdOverTheFirstArrival) {
    // Source at x = 20, receiver at 50: columns 2 to 5 are the gap; column 6
    // is limited to rows 0 to 4. One pair for the whole grid: A + D with
    // mode 1, B + C otherwise. Nodes count only after the earlier of D at the
    // source's and C at the receiver's top node (0.05 s) plus 0.06 s.
    Duplex d;
    const int limits[8] = {9, 9, 9, 9, 9, 9, 4, 9};
    struct Case {
        int mode;
        double pair; // pair time at row 0
        int firstRow;
    };
    for (const Case& c : {Case{1, 0.1, 3}, Case{0, 0.2, 0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        std::vector<float> image(80, 0.0f);
        ASSERT_TRUE(add_trace_in_grid_duplex_in_depth(d.trace.data(), kNs, 0.0, 0.4, 20.0, 50.0, d.V.data(),
                                                      d.A.data(), d.B.data(), d.C.data(), d.D.data(),
                                                      d.g.Size(), d.g.Frame(), limits, -100, 0, 0, 100, 0.06f,
                                                      0, 0, 0.0, image.data(), c.mode));
        for (int j = 0; j < d.g.nz; ++j)
            for (int i = 0; i < d.g.nx; ++i) {
                // Column 0 of each row only sets the previous time.
                const bool adds = j >= c.firstRow && (i == 1 || i == 7 || (i == 6 && j <= 4));
                EXPECT_EQ(adds ? d.trace[Duplex::Sample(c.pair, j)] : 0.0f, image[d.g.At(i, j)])
                    << i << "," << j;
            }
    }
}

TEST(AddTraceInGridDuplexAuto, PivotOutsideTheFrameIsRefused) {
    Duplex d;
    EXPECT_FALSE(add_trace_in_grid_duplex_auto(d.trace.data(), kNs, 0.0, 0.4, 300.0, 30.0, d.V.data(),
                                               d.A.data(), d.B.data(), d.C.data(), d.D.data(), d.g.Size(),
                                               d.g.Frame(), -100, 100, 0, 0, 0, 0.0, d.image.data(), 1));
    EXPECT_TRUE(add_trace_in_grid_duplex_auto(d.trace.data(), kNs, 0.0, 0.4, 300.0, 30.0, d.V.data(),
                                              d.A.data(), d.B.data(), d.C.data(), d.D.data(), d.g.Size(),
                                              d.g.Frame(), -100, 100, 0, 0, 0, 0.0, d.image.data(), 0));
    EXPECT_FALSE(add_trace_in_grid_duplex_ex(
        d.trace.data(), kNs, 0.0, 0.4, 30.0, 30.0, d.V.data(), d.A.data(), d.B.data(), d.C.data(), d.D.data(),
        d.g.Size(), d.g.Frame(), -100, -100, 100, 100, 0, 0, -1.0, d.image.data(), 1));
}

TEST(AddTraceInGridDuplexOpt, SidesModesAndThreshold) {
    // Source pair A + G2 gives 0.1 s, receiver pair G1 + C 0.16 s (plus 4 ms
    // per row), the tables G1 and G2 (2 x 2, 0.05 s) read at the map's depth.
    Duplex d;
    const auto M = d.g.Fill([](double, double z) { return z; });
    const auto C = d.g.Fill([](double, double z) { return 0.11 + 0.0004 * z; });
    const std::vector<float> G(4, 0.05f);
    const CRectR frameG(0, 0, 70, 90);
    struct Case {
        const char* name;
        double xs, xr;
        int mode;
        double d5;
        // Pair time of each column; 0 for none. Column 0 only sets the
        // previous time; columns 3 and 4 lie strictly between the sides.
        double pair[8];
        bool row3Ends; // A above 1000 at column 1, row 3, where the source pair is used
    };
    const Case cases[] = {
        {"by side", 20, 50, 0, 0.0, {0, 0.1, 0.1, 0, 0, 0.16, 0.16, 0.16}, true},
        {"source pair", 20, 50, 1, 0.0, {0, 0.1, 0.1, 0, 0, 0.1, 0.1, 0.1}, true},
        {"receiver pair", 20, 50, -1, 0.0, {0, 0.16, 0.16, 0, 0, 0.16, 0.16, 0.16}, false},
        // Only a step of at least dx d5 / V = 5 ms along the row: the side change.
        {"threshold", 20, 50, 0, 1.0, {0, 0, 0, 0, 0, 0.16, 0, 0}, true},
        // The source on the right: its earlier side comes after the receiver's
        // along the row, a step down, which does not count.
        {"threshold, steps down", 50, 20, 0, 1.0, {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"source on the right", 50, 20, 0, 0.0, {0, 0.16, 0.16, 0, 0, 0, 0.1, 0.1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> A = d.A;
        A[d.g.At(1, 3)] = 1001.0f; // ends row 3 at column 1
        std::vector<float> image(80, 0.0f);
        ASSERT_TRUE(add_trace_in_grid_duplex_opt(d.trace.data(), kNs, 0.0, 0.4, c.xs, c.xr, M.data(),
                                                 d.V.data(), A.data(), C.data(), d.g.Size(), d.g.Frame(),
                                                 G.data(), G.data(), CSizeN(2, 2), frameG, -100, 0, 0, 100,
                                                 c.d5, 0, 0, image.data(), c.mode));
        for (int j = 0; j < d.g.nz; ++j)
            for (int i = 0; i < d.g.nx; ++i) {
                const bool ended = j == 3 && c.row3Ends;
                const bool hit = c.pair[i] > 0 && !ended;
                ASSERT_EQ(hit ? d.trace[Duplex::Sample(c.pair[i], j)] : 0.0f, image[d.g.At(i, j)])
                    << i << "," << j;
            }
    }
    std::vector<float> image(80, 0.0f);
    EXPECT_FALSE(add_trace_in_grid_duplex_opt(
        d.trace.data(), kNs, 0.0, 0.4, 20.0, 50.0, M.data(), d.V.data(), d.A.data(), C.data(), d.g.Size(),
        d.g.Frame(), G.data(), G.data(), CSizeN(2, 2), frameG, -100, 0, 0, 100, -1.0, 0, 0, image.data(), 0));
}

TEST(AddTraceInGridDuplexInDepth, RowLimitsAndTheTimeFloor) {
    // Source at x 20, receiver at x 50: columns 2 .. 5 are the gap, 0 only
    // sets the previous time. Nodes count from 0.067 s after the earliest
    // partner time at the top of the source's and the receiver's columns;
    // the source column's top node has no velocity, so its time there (0.02 s)
    // does not count.
    Duplex d;
    d.V[d.g.At(2, 0)] = 0.0f;
    d.D[d.g.At(2, 0)] = 0.02f;
    std::vector<int> limits(8, 9);
    limits[6] = 7;
    struct Case {
        const char* name;
        int mode;
        double pair;  // A + D (mode 1) or B + C (mode 0) at row 0
        int firstRow; // first row above the floor 0.05 s + 0.067 s
    };
    const Case cases[] = {{"source pair", 1, 0.1, 5}, {"receiver pair", 0, 0.2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> image(80, 0.0f);
        ASSERT_TRUE(add_trace_in_grid_duplex_in_depth(d.trace.data(), kNs, 0.0, 0.4, 20.0, 50.0, d.V.data(),
                                                      d.A.data(), d.B.data(), d.C.data(), d.D.data(),
                                                      d.g.Size(), d.g.Frame(), limits.data(), -100, 0, 0, 100,
                                                      0.067f, 0, 0, 0.0, image.data(), c.mode));
        for (int j = 0; j < d.g.nz; ++j)
            for (int i = 0; i < d.g.nx; ++i) {
                const bool column = i == 1 || i == 7 || (i == 6 && j <= limits[6]);
                const bool hit = column && j >= c.firstRow;
                ASSERT_EQ(hit ? d.trace[Duplex::Sample(c.pair, j)] : 0.0f, image[d.g.At(i, j)])
                    << i << "," << j;
            }
    }
    // The source's column outside the frame.
    std::vector<float> image(80, 0.0f);
    EXPECT_FALSE(add_trace_in_grid_duplex_in_depth(d.trace.data(), kNs, 0.0, 0.4, 300.0, 50.0, d.V.data(),
                                                   d.A.data(), d.B.data(), d.C.data(), d.D.data(), d.g.Size(),
                                                   d.g.Frame(), limits.data(), -100, 0, 0, 100, 0.07f, 0, 0,
                                                   0.0, image.data(), 1));
    EXPECT_EQ(std::vector<float>(80, 0.0f), image);
}

} // namespace
