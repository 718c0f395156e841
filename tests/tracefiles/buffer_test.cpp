// Sections and volumes built from the traces of an open file, and the
// velocity-density correlation table.
#include <gtest/gtest.h>

#include "GridTestSupport.h"

namespace {
// An SDS file of traces with the given receiver X (and Y), constant value
// per trace unless ramp is set (then value + sample index), time axis
// 0 .. (nt - 1) * dt ms.
std::string Traces(const ScratchDir& dir, const std::string& name, const std::vector<float>& recX,
                   const std::vector<float>& recY, const std::vector<float>& value, int nt, bool ramp = false,
                   double dt = 2.0) {
    // recX sets the number of traces; value, and recY unless it is empty, must be at least as
    // long. All traces get source X 5, the value by which the GetPartition tests select them.
    const int nx = static_cast<int>(recX.size());
    std::vector<SDS_TRACEINFO> recs(static_cast<size_t>(nx));
    // The grid is stored row by row in time, so sample j of trace i is at j * nx + i.
    std::vector<float> grid(static_cast<size_t>(nx) * nt);
    for (int i = 0; i < nx; ++i) {
        recs[i] = SDS_TRACEINFO{};
        recs[i].srcX = 5.0f;
        recs[i].recX = recX[i];
        recs[i].recY = recY.empty() ? 0.0f : recY[i];
        for (int j = 0; j < nt; ++j)
            grid[static_cast<size_t>(j) * nx + i] = value[i] + (ramp ? static_cast<float>(j) : 0.0f);
    }
    const std::string path = dir.Path(name);
    CSdsPC w;
    w.OnSave(path.c_str(), grid.data(), CRectR(0, 0, 1, (nt - 1) * dt), CSizeN(nx, nt), 0, 0, false,
             recs.data(), DATAUNIT_MSEC);
    return path;
}

TEST(GetDataBuferSimple, TracesBecomeColumns) {
    ScratchDir dir;
    const std::string path = Traces(dir, "a.rec", {0, 10, 20}, {}, {1, 2, 3}, 4, true);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    CSizeN size;
    CRectR rect;
    std::unique_ptr<float[]> g(f.GetDataBuferSimple(size, rect));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(3, size.cx);
    EXPECT_EQ(4, size.cy);
    EXPECT_DOUBLE_EQ(0.0, rect.left);
    EXPECT_DOUBLE_EQ(20.0, rect.right);
    EXPECT_DOUBLE_EQ(6.0, rect.bottom);
    // Each value is the trace's constant plus the sample index: the last entry is trace 2 at
    // sample 3, 3 + 3 = 6.
    const float want[12] = {1, 2, 3, 2, 3, 4, 3, 4, 5, 4, 5, 6};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(want[k], g[k]) << k;

    CSdsPC cleared;
    StdoutCapture out;
    EXPECT_EQ(nullptr, cleared.GetDataBuferSimple(size, rect));
    EXPECT_EQ("The file is incorrect: 0 traces are detected.\n", out.Text());
}

// A trace takes 80 + 4 * 4 = 96 bytes, so the file is cut 40 bytes into its third trace. The cut
// comes after OnOpen has succeeded, so each builder meets the missing data itself and has to give
// up the whole result.
TEST(GetDataBuferSimple, UnreadableTraceFailsSectionsAndVolumes) {
    ScratchDir dir;
    const std::string path = Traces(dir, "a.rec", {0, 10, 20}, {0, 0, 10}, {1, 2, 3}, 4);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    // The last trace loses its samples after the file was opened.
    ASSERT_EQ(0, truncate(path.c_str(), 2 * 96 + 40));
    // On a seekable input stream, POSIX has fflush give up the unread buffer, so buffered bytes
    // cannot stand in for the ones cut off.
    std::fflush(f.m_fp);
    CSizeN size;
    CRectR rect;
    StdoutCapture out;
    EXPECT_EQ(nullptr, std::unique_ptr<float[]>(f.GetDataBuferSimple(size, rect)));
    EXPECT_EQ(nullptr, std::unique_ptr<float[]>(f.GetDataBufer(size, rect)));
    CSizeN s(3, 4);
    CRectR r(0, 0, 20, 6);
    EXPECT_EQ(nullptr, std::unique_ptr<float[]>(f.GetPartition(AGGR_SRC_X, 5.0, 1.0, s, r, 0)));
    std::vector<float> vol(3 * 2 * 4);
    EXPECT_FALSE(f.Get3D_buf(C3DSizeN(3, 2, 4), CCubeR(0, 0, 0, 20, 10, 6), vol.data(), nullptr, 0));
    EXPECT_FALSE(f.Get3D_buf2(C3DSizeN(3, 2, 4), CCubeR(0, 0, 0, 20, 10, 6), vol.data(), nullptr));
}

TEST(GetSizeBufer, NodesOfTheAxes) {
    ScratchDir dir;
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(Traces(dir, "a.rec", {0, 100}, {}, {1, 2}, 4).c_str()));
    // Start, end and step: 0 to 100 by 10 has 100 / 10 + 1 = 11 nodes, while a reversed range or a
    // zero step counts as no nodes.
    const double axes[3][3] = {{0, 100, 10}, {100, 0, 10}, {0, 100, 0}};
    const int want[3] = {11, 0, 0};
    for (int k = 0; k < 3; ++k) {
        std::copy(axes[k], axes[k] + 3, f.m_traseXY);
        EXPECT_EQ(want[k], f.GetSizeBufer(AXIS_X)) << k;
        EXPECT_EQ(want[k], f.GetSizeBufer(static_cast<AXIS>(7))) << k;
    }
    EXPECT_EQ(4, f.GetSizeBufer(AXIS_TIME));
    EXPECT_DOUBLE_EQ(2.0, f.GetAxisXYdata(AXIS_TIME, 2));
}

TEST(GetPartition, ColumnsBetweenFilledOnesAreInterpolated) {
    ScratchDir dir;
    const CSizeN size(5, 3);
    const CRectR rect(0, 0, 40, 4);
    struct Case {
        const char* name;
        std::vector<float> recX, value;
        float want[5];
    };
    // A trace at 15 lies midway between columns 1 and 2 and gives both its full value. Gaps are
    // interpolated only between filled columns, as from 4 to 8 in steps of 1; columns outside them
    // stay 0.
    const Case cases[] = {{"single trace", {10}, {8}, {0, 8, 0, 0, 0}},
                          {"edges", {0, 40}, {4, 8}, {4, 5, 6, 7, 8}},
                          {"between columns", {15}, {6}, {0, 6, 6, 0, 0}},
                          {"other shot ignored", {10, 30}, {8, 100}, {0, 8, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Traces(dir, std::string(c.name) + ".rec", c.recX, {}, c.value, 3);
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str()));
        // The value 100 marks the case. The second source is moved in memory, after the open, to
        // 50, which is outside 5 +/- 1, so column 3 stays empty and nothing is interpolated
        // towards it.
        if (c.recX.size() == 2 && c.value[1] == 100) f.m_pSR[1].srcX = 50.0f; // a trace of another shot
        CSizeN s = size;
        CRectR r = rect;
        std::unique_ptr<float[]> g(f.GetPartition(AGGR_SRC_X, 5.0, 1.0, s, r, 0));
        ASSERT_NE(nullptr, g);
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(c.want[i], g[k * 5 + i]) << i << "," << k;
    }
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(Traces(dir, "far.rec", {10}, {}, {8}, 3).c_str()));
    CSizeN s = size;
    CRectR r = rect;
    // No source lies within 1 of 500, and the answer is null instead of a section of zeros.
    EXPECT_EQ(nullptr, f.GetPartition(AGGR_SRC_X, 500.0, 1.0, s, r, 0));
}

TEST(GetDataBufer, TracesSpreadOntoTheXAxis) {
    ScratchDir dir;
    // Receivers 0, 10, 30: the X step is 10, so column 2 (X 20) is filled from its neighbours.
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(Traces(dir, "a.rec", {0, 10, 30}, {}, {2, 4, 10}, 3).c_str()));
    CSizeN size;
    CRectR rect;
    std::unique_ptr<float[]> g(f.GetDataBufer(size, rect));
    ASSERT_NE(nullptr, g);
    ASSERT_EQ(4, size.cx);
    ASSERT_EQ(3, size.cy);
    const float want[4] = {2, 4, 7, 10};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(want[i], g[2 * 4 + i]) << i;
}

TEST(GetBufferProfile, CoarserRowsWithinHalfAStep) {
    ScratchDir dir;
    std::vector<float> x = {0, 10, 20}, v = {1, 2, 3};
    const std::string path = Traces(dir, "a.rec", x, {}, v, 1001, false, 1.0);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    // The file samples every 1 ms over 0..1000: ask for 4 ms rows along X.
    CSizeN size;
    CRectR rect(0, 0, 20, 0);
    CPointR steps(10.0, 4.0);
    std::unique_ptr<float[]> g(f.GetBufferProfile(size, rect, steps, CRectR(0, 0, 20, 0)));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(3, size.cx);
    // 286 is the largest count that qualifies: 287 rows would give 1000 / 286 = 3.497, just below
    // the limit of 3.5. Exactly 4 ms would take 251 rows.
    EXPECT_EQ(286, size.cy); // the first count whose row step 1000 / 285 lies within 0.5 of 4
    EXPECT_NEAR(1000.0 / 285.0, steps.y, 1e-9);
    EXPECT_EQ(3.0f, g[100 * 3 + 2]);
    EXPECT_EQ(1.0f, g[285 * 3]);
}

TEST(Get3D_buf, BilinearPlacementAndGapFilling) {
    ScratchDir dir;
    CSdsPC f;
    {
        // The inner scope ends this capture before the next one starts. The object was never
        // opened; one node over zero extent gives X and Y steps of 0, which are refused, while Z
        // is 6 / 3 = 2.
        StdoutCapture out;
        std::vector<float> vol(4);
        EXPECT_FALSE(f.Get3D_buf(C3DSizeN(1, 1, 4), CCubeR(0, 0, 0, 0, 0, 6), vol.data(), nullptr, 0));
        EXPECT_EQ("Get3D_buf step error: X=0, Y=0, Z=2", out.Text());
    }
    // Traces half a node left and right of x1 on row 0: node 0 takes
    // 1.5 of the first and 0.5 of the second.
    ASSERT_TRUE(f.OnOpen(Traces(dir, "b.rec", {-5, 5}, {0, 0}, {4, 8}, 3).c_str()));
    // Each time sample holds 4 * 3 = 12 nodes, with X running fastest, then Y.
    std::vector<float> vol(4 * 3 * 3);
    StdoutCapture out;
    ASSERT_TRUE(f.Get3D_buf(C3DSizeN(4, 3, 3), CCubeR(0, 0, 0, 30, 20, 4), vol.data(), nullptr, 0));
    // The weights are divided by their sum: (1.5 * 4 + 0.5 * 8) / 2 = 5. Node 1 takes the second
    // trace alone.
    EXPECT_FLOAT_EQ(0.75f * 4 + 0.25f * 8, vol[0]);
    EXPECT_FLOAT_EQ(8.0f, vol[1]);
    EXPECT_FLOAT_EQ(8.0f, vol[2 * 12 + 3]);     // filled from the left along the row
    EXPECT_FLOAT_EQ(5.0f, vol[1 * 12 + 2 * 4]); // filled from above
}

// The trace sits on node 2 of row 3, so the filling has to reach left and right as well as up and
// down. Each time slice keeps its own value, 5 + k.
TEST(Get3D_buf, SingleTraceFillsTheWholeVolume) {
    ScratchDir dir;
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(Traces(dir, "one.rec", {20}, {30}, {5}, 4, true).c_str()));
    std::vector<float> vol(5 * 6 * 4);
    StdoutCapture out;
    ASSERT_TRUE(f.Get3D_buf(C3DSizeN(5, 6, 4), CCubeR(0, 0, 0, 40, 50, 6), vol.data(), nullptr, 0));
    for (int k = 0; k < 4; ++k)
        for (int node = 0; node < 30; ++node)
            ASSERT_FLOAT_EQ(5.0f + k, vol[k * 30 + node]) << k << "," << node;
}

TEST(Get3D_buf2, ReceiverFootprintWeights) {
    ScratchDir dir;
    CSdsPC f;
    // Receivers every 10 m on one line: nodes every 5 m take half of each
    // neighbour; a node on a receiver takes that receiver alone.
    ASSERT_TRUE(f.OnOpen(Traces(dir, "line.rec", {0, 10, 20}, {0, 0, 0}, {1, 3, 9}, 2).c_str()));
    std::vector<float> vol(5 * 1 * 2);
    StdoutCapture out;
    ASSERT_TRUE(f.Get3D_buf2(C3DSizeN(5, 1, 2), CCubeR(0, 0, 0, 20, 0, 2), vol.data(), nullptr));
    // The node at 5 averages 1 and 3, the one at 15 averages 3 and 9. Here a single row of zero Y
    // extent is accepted.
    const float want[5] = {1, 2, 3, 6, 9};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(want[i], vol[i]) << i;
        EXPECT_FLOAT_EQ(want[i], vol[5 + i]) << i;
    }
}

TEST(InterpolatePQR, CorrelationTable) {
    struct Case {
        int from, to;
        float value, want;
    };
    // The conversion works both ways: 2000 becomes 1150 by 0 to 2 and returns by 2 to 0. Equal
    // indices return the value unchanged; a negative value or the index 3 yields 0. Results are
    // compared exactly, without a tolerance.
    const Case cases[] = {{0, 1, 1750, 1990}, {0, 2, 9500, 5500}, {0, 2, 12000, 6000}, {0, 1, 300, 1000},
                          {0, 2, 2000, 1150}, {0, 0, 1234, 1234}, {0, 1, -5, 0},       {3, 1, 2000, 0},
                          {2, 0, 1150, 2000}, {0, 1, 2001, 2010}};
    for (const Case& c : cases)
        EXPECT_EQ(c.want, CSdsPC::InterpolatePQR(c.from, c.to, c.value))
            << c.from << "->" << c.to << " " << c.value;
}
} // namespace
