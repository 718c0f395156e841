// Source and receiver positions of the current shot on the padded computation
// grid, for the three-body fixture: expected nodes are worked out by hand from
// row * (n + 2p) + column with n = 81 nodes across (x 100..900 m, step 10 m).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "ModelTestSupport.h"
#include "model/ModelAccess.h"
#include "model/ModelGlobals.h"

namespace {

const int kPad = 5;
const int kRow = 81 + 2 * kPad; // padded row length S

struct PointCheck {
    size_t index;
    double x, z;
    int node;
};

struct SourceCase {
    const char* name;
    void (*setup)(CRudUzadorazDoc&);
    size_t count;
    std::vector<PointCheck> checks;
};

CPolygon Horizon(std::vector<CGeoPoint> nodes, bool muted) {
    CPolygon h;
    for (const CGeoPoint& p : nodes)
        h.m_vBasePoints.push_back(CBasePoint(p.x, p.z));
    h.SetMuted(muted);
    return h;
}

const SourceCase kSources[] = {
    {"PointFirstShot",
     [](CRudUzadorazDoc& d) { d.m_ExplPoints.SetCurPoint(1); },
     1,
     {{0, 300, 100, 15 * kRow + 25}}},
    {"PointShotZeroTakesFirst",
     [](CRudUzadorazDoc& d) { d.m_ExplPoints.SetCurPoint(0); },
     1,
     {{0, 300, 100, 1390}}},
    {"PointPastLastTakesLast",
     [](CRudUzadorazDoc& d) { d.m_ExplPoints.SetCurPoint(9); },
     1,
     {{0, 500, 140, 19 * kRow + 45}}},
    {"PointOutsideGrid",
     [](CRudUzadorazDoc& d) {
         d.m_ExplPoints.SetCurPoint(2);
         d.m_Header.Range(RG_G, RA_Y).max = 120;
     },
     0,
     {}},
    // One source per node across, on the surface (100 m left of x = 400,
    // rising to 150 m at x = 600); the row is rounded from 0.01 of a step.
    {"ExplodingSurface",
     [](CRudUzadorazDoc& d) { d.m_Header.m_Gcn[2] = 1; },
     81,
     {{0, 100, 100, 15 * kRow + 5}, {35, 450, 112.5, 17 * kRow + 40}, {80, 900, 150, 20 * kRow + 85}}},
    // Base point 0 and points on the grid's x edges emit nothing; muted
    // horizons are skipped.
    {"ExplodingHorizon",
     [](CRudUzadorazDoc& d) {
         d.m_Header.m_Gcn[2] = 2;
         d.m_arHorizons.push_back(Horizon({{120, 200}, {150, 205}, {900, 250}, {500, 233}}, false));
         d.m_arHorizons.push_back(Horizon({{120, 300}, {400, 300}}, true));
     },
     2,
     {{0, 150, 205, 26 * kRow + 10}, {1, 500, 233, 28 * kRow + 45}}},
};

class ShotSources : public testing::TestWithParam<SourceCase> {};

TEST_P(ShotSources, NodesAndCoordinates) {
    const SourceCase& c = GetParam();
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_ExplPoints.SetCurPoint(1);
    c.setup(doc);
    std::vector<double> coords;
    std::vector<int> nodes;
    std::vector<double> angles(3, 7.0);
    doc.GetCurShotpoints(kPad, coords, nodes, angles);
    EXPECT_TRUE(angles.empty()) << "a point, surface or horizon source has no angles";
    ASSERT_EQ(nodes.size(), c.count);
    ASSERT_EQ(coords.size(), 2 * c.count);
    for (const PointCheck& p : c.checks) {
        SCOPED_TRACE(p.index);
        EXPECT_NEAR(coords[2 * p.index], p.x, 1e-4);
        EXPECT_NEAR(coords[2 * p.index + 1], p.z, 1e-4);
        EXPECT_EQ(nodes[p.index], p.node);
    }
}

INSTANTIATE_TEST_SUITE_P(ThreeBody, ShotSources, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<SourceCase>& info) {
                             return std::string(info.param.name);
                         });

// A line source along the shots' polyline (250,300)-(350,300)-(360,330)-(600,330)
// for shot 1 at x = 300: its window runs from 200 (half the shot spacing
// before it) to 400 (midway to shot 2). Columns left of the polyline get no
// point; the three-row drop between x = 350 and 360 gets two fill points.
TEST(LineSource, HorizontalWindowCoverageAndGapFill) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_ExplPoints.SetCurPoint(1);
    doc.m_Header.m_Gcr[4] = int32_t(uint32_t(doc.m_Header.m_Gcr[4]) | GCR4_SHOTS_ON_LINE);
    doc.m_ExplPoints.m_RefPolyline.m_vOutline = {{250, 300}, {350, 300}, {360, 330}, {600, 330}};
    std::vector<double> coords, angles;
    std::vector<int> nodes;
    doc.GetCurShotpoints(kPad, coords, nodes, angles);
    ASSERT_EQ(nodes.size(), 18u);
    ASSERT_EQ(angles.size(), 18u);
    const double steep = std::atan2(30.0, 10.0);
    struct {
        size_t i;
        double x, z, angle;
        int node;
    } const rows[] = {
        {0, 250, 300, 0, 35 * kRow + 5 + 15},         {10, 350, 300, steep, 35 * kRow + 5 + 25},
        {11, 350 + 10 / 3.0, 310, 0, 36 * kRow + 30}, {12, 350 + 20 / 3.0, 320, 0, 37 * kRow + 31},
        {13, 360, 330, 0, 38 * kRow + 5 + 26},        {17, 400, 330, 0, 38 * kRow + 5 + 30},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.i);
        EXPECT_NEAR(coords[2 * r.i], r.x, 1e-3);
        EXPECT_NEAR(coords[2 * r.i + 1], r.z, 1e-3);
        EXPECT_NEAR(angles[r.i], r.angle, 1e-6);
        EXPECT_EQ(nodes[r.i], r.node);
    }
}

// A vertical shot line takes its window from the receiver spacing (fy step
// 100 m), not from the shot spacing (sy step 40 m): rows 50..120 m for shot 1
// at depth 100 m with shot 2 at 140 m.
TEST(LineSource, VerticalWindowUsesReceiverSpacing) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_ExplPoints.SetCurPoint(1);
    doc.m_Header.m_Gcn[3] = 1;
    doc.m_Header.m_Gcr[4] = int32_t(uint32_t(doc.m_Header.m_Gcr[4]) | GCR4_SHOTS_ON_LINE);
    doc.m_ExplPoints.m_RefPolyline.m_vOutline = {{300, 0}, {300, 600}};
    std::vector<double> coords, angles;
    std::vector<int> nodes;
    doc.GetCurShotpoints(kPad, coords, nodes, angles);
    ASSERT_EQ(nodes.size(), 8u);
    for (size_t j = 0; j < nodes.size(); j++) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(coords[2 * j], 300, 1e-4);
        EXPECT_NEAR(coords[2 * j + 1], 50 + 10.0 * j, 1e-4);
        EXPECT_EQ(nodes[j], int(kPad + 5 + j) * kRow + 25);
        EXPECT_NEAR(angles[j], std::atan2(600.0, 0.0), 1e-6);
    }
}

TEST(LineSource, ShortPolylineFallsBackToPointSource) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_ExplPoints.SetCurPoint(2);
    doc.m_Header.m_Gcr[4] = int32_t(uint32_t(doc.m_Header.m_Gcr[4]) | GCR4_SHOTS_ON_LINE);
    doc.m_ExplPoints.m_RefPolyline.m_vOutline = {{250, 300}};
    std::vector<double> coords, angles(2, 1.0);
    std::vector<int> nodes;
    doc.GetCurShotpoints(kPad, coords, nodes, angles);
    EXPECT_EQ(nodes, std::vector<int>({19 * kRow + 45}));
    EXPECT_TRUE(angles.empty());
}

struct ReceiverCase {
    const char* name;
    void (*setup)(CRudUzadorazDoc&);
    std::vector<int> pairs;
    std::string summary;
};

void SetFlag(CRudUzadorazDoc& d, uint32_t bit) {
    d.m_Header.m_Gcr[4] = int32_t(uint32_t(d.m_Header.m_Gcr[4]) | bit);
}

// Receivers at x = 200..800 m every 100 m, draped on the surface (100 m up to
// x = 400, 125 m at 500, 150 m from 600 on).
const ReceiverCase kReceivers[] = {
    {"DrapedOnSurface",
     [](CRudUzadorazDoc&) {},
     {15, 15, 25, 15, 35, 15, 45, 18, 55, 20, 65, 20, 75, 20},
     "Shot #1 (300[25], 100[15]) works on 7 receivers from (200[15], 100[15]) to (800[75], 150[20])\n"},
    {"ReverseOrder",
     [](CRudUzadorazDoc& d) { SetFlag(d, GCR4_RECV_REVERSED); },
     {75, 20, 65, 20, 55, 20, 45, 18, 35, 15, 25, 15, 15, 15},
     "Shot #1 (300[25], 100[15]) works on 7 receivers from (200[15], 100[15]) to (800[75], 150[20])\n"},
    // Moving with shot 2 (200 m to the right of shot 1) below buried
    // receivers: every receiver takes the shallowest buried depth, 180 m;
    // the one at x = 1000 m lies outside the grid.
    {"FollowShotBelowBuriedReceivers",
     [](CRudUzadorazDoc& d) {
         SetFlag(d, GCR4_RECV_FOLLOW);
         d.m_Receivers.m_vPoints = {{200, 180}, {300, 190}};
         d.m_ExplPoints.SetCurPoint(2);
     },
     {35, 23, 45, 23, 55, 23, 65, 23, 75, 23, 85, 23},
     "Shot #2 (500[45], 140[19]) works on 6 receivers from (400[35], 180[23]) to (900[85], 180[23])\n"},
    {"NoneInsideGrid",
     [](CRudUzadorazDoc& d) { d.m_Header.Range(RG_G, RA_X).max = 150; },
     {},
     "Shot #1 (300[25], 100[15]) works on 0 receivers from (-9999.99[-9999], -9999.99[-9999]) to "
     "(-9999.99[-9999], -9999.99[-9999])\n"},
};

class ShotReceivers : public testing::TestWithParam<ReceiverCase> {};

TEST_P(ShotReceivers, PairsSummaryAndNodes) {
    const ReceiverCase& c = GetParam();
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_ExplPoints.SetCurPoint(1);
    c.setup(doc);
    std::vector<int> pairs;
    const std::string printed = CapturePrinted([&] { doc.GetCurReceivers(kPad, pairs); });
    EXPECT_EQ(pairs, c.pairs);
    EXPECT_EQ(printed, c.summary);

    // The two-list form gives the same receivers as coordinates and node
    // indices, and prints nothing.
    std::vector<double> coords;
    std::vector<int> nodes;
    const std::string silent = CapturePrinted([&] { doc.GetCurReceivers(kPad, coords, nodes); });
    EXPECT_EQ(silent, "");
    ASSERT_EQ(nodes.size() * 2, c.pairs.size());
    ASSERT_EQ(coords.size(), c.pairs.size());
    const int S = int((doc.m_Header.Range(RG_G, RA_X).max - 100) / 10 + 1.5) + 2 * kPad;
    for (size_t k = 0; k < nodes.size(); k++) {
        EXPECT_EQ(nodes[k], c.pairs[2 * k + 1] * S + c.pairs[2 * k]) << k;
        EXPECT_EQ(int((coords[2 * k] - 100) / 10 + 0.5) + kPad, c.pairs[2 * k]) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(ThreeBody, ShotReceivers, testing::ValuesIn(kReceivers),
                         [](const testing::TestParamInfo<ReceiverCase>& info) {
                             return std::string(info.param.name);
                         });

// Without shots there is no current shot: every operation comes back empty.
TEST(CurrentShot, EmptyShotListGivesNothing) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_ExplPoints.m_vPoints.clear();
    doc.m_ExplPoints.SetCurPoint(1);
    std::vector<double> coords, angles;
    std::vector<int> nodes;
    doc.GetCurShotpoints(kPad, coords, nodes, angles);
    EXPECT_TRUE(nodes.empty());
    doc.m_Header.m_Gcr[4] = int32_t(uint32_t(doc.m_Header.m_Gcr[4]) | GCR4_SHOTS_ON_LINE);
    doc.m_ExplPoints.m_RefPolyline.m_vOutline = {{0, 300}, {1000, 300}};
    doc.GetCurShotpoints(kPad, coords, nodes, angles);
    EXPECT_TRUE(nodes.empty());
    const std::string printed = CapturePrinted([&] { doc.GetCurReceivers(kPad, nodes); });
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(printed, "");
    EXPECT_EQ(doc.GetCurExplPointX(kPad), -1);
    EXPECT_FALSE(doc.PrepareCompGridParameters());
}

TEST(CurrentShot, ExplPointColumnAndRow) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_ExplPoints.m_vPoints = {{505, 137}};
    doc.m_Header.Range(RG_G, RA_X).min = 0;
    EXPECT_EQ(doc.GetCurExplPointX(kPad), 51 + kPad);
    EXPECT_EQ(doc.GetCurExplPointZ(3), 14 + 3);
    doc.m_Header.Range(RG_G, RA_X).step = 0; // the distance itself stands in for the quotient
    EXPECT_EQ(doc.GetCurExplPointX(0), 505);
}

// The computation window follows shot and receivers with a 100 m margin.
TEST(CurrentShot, GridWindowFitsShotAndReceivers) {
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_ExplPoints.SetCurPoint(1);
    doc.m_Header.Range(RG_G, RA_X).max = 904; // within half a step of 900: unchanged
    EXPECT_FALSE(doc.PrepareCompGridParameters());
    doc.m_Header.Range(RG_G, RA_X).max = 950;
    EXPECT_TRUE(doc.PrepareCompGridParameters());
    EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_G, RA_X).min, 100);
    EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_G, RA_X).max, 900);
    doc.m_Header.Range(RG_M, RA_X).step = 250;
    EXPECT_TRUE(doc.PrepareCompGridParameters());
    EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_G, RA_X).min, 0);
    EXPECT_DOUBLE_EQ(doc.m_Header.Range(RG_G, RA_X).max, 1000);
    EXPECT_FALSE(doc.PrepareCompGridParameters()) << "unchanged for the same shot";
}

// The process-wide document reached through the flat access functions.
class GlobalDoc : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(LoadEngineFixture(g_Doc, "three_body.vek")); }
    void TearDown() override {
        g_Doc.Clear();
        g_Doc.m_ExplPoints.Clear();
        g_Doc.m_Receivers.Clear();
    }
};

TEST_F(GlobalDoc, ModelSurface) {
    const struct { float x, depth; } rows[] = {{200, 100}, {450, 112.5f}, {500, 125}, {700, 150}, {-50, 100}};
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(s_ModelSurface(0, r.x), r.depth) << r.x;
    g_Doc.m_Polygons.clear();
    EXPECT_FLOAT_EQ(s_ModelSurface(0, 500), 0) << "no bodies: the top of the model";
}

TEST_F(GlobalDoc, PositionsAndParameterIndexes) {
    CDocHeader& h = g_Doc.m_Header;
    h.m_Gcn[2] = 0;
    h.m_Gcn[4] = 3;
    h.m_Gcr[3] = 7;
    EXPECT_EQ(s_ModelPosNumber(0), 5);
    h.m_Gcn[2] = 1;
    EXPECT_EQ(s_ModelPosNumber(0), 1);
    // Exploding horizons: bodies without a group count as one position, and
    // group 4 (number 5) is never counted.
    h.m_Gcn[2] = 2;
    g_Doc.m_Polygons[0].SetGroup(4);
    g_Doc.m_Polygons[1].SetGroup(4);
    EXPECT_EQ(s_ModelPosNumber(0), 1);
    g_Doc.m_Polygons[2].SetMuted(true);
    EXPECT_EQ(s_ModelPosNumber(0), 0);

    int index[7] = {-1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(s_ModelGetPhParIndex(0x15, index), 3);
    EXPECT_EQ(index[0], 0);
    EXPECT_EQ(index[1], 2);
    EXPECT_EQ(index[2], 4);
    EXPECT_EQ(index[3], -1);
}

// Bodies sampled onto a grid: each node takes the topmost body containing
// it, a value of 0 is stored as 0.001, and the owner grid names the body.
TEST_F(GlobalDoc, PropertyGridsTakeTopmostBody) {
    const int nx = 3, nz = 3;
    std::vector<float> cv(nx * nz, 0), sv(nx * nz, 0), owner(nx * nz, 0);
    float* grids[2] = {cv.data(), sv.data()};
    int which[2] = {0, 2};
    g_Doc.m_Polygons[2].m_Info.SetValue(GPI_SV, 0, true);
    // Nodes at x = 325, 425, 525 m and depth 50, 225, 400 m.
    const UPoint origin = {325, 50}, step = {100, 175}, low = {0, 0}, high = {1000, 600};
    const USize size = {nx, nz};
    ASSERT_TRUE(s_ModelGetProperty(0, 2, which, origin, size, low, high, step, grids, owner.data()));
    const float expectCV[9] = {0, 0, 0, 2500, 2500, 2500, 3000, 3000, 3000};
    const float expectSV[9] = {0, 0, 0, 0.001f, 0.001f, 0.001f, 1700, 1700, 1700};
    const float expectOwner[9] = {0, 0, 0, 2, 2, 2, 1, 1, 1};
    for (int k = 0; k < nx * nz; k++) {
        EXPECT_FLOAT_EQ(cv[size_t(k)], expectCV[k]) << k;
        EXPECT_FLOAT_EQ(sv[size_t(k)], expectSV[k]) << k;
        EXPECT_FLOAT_EQ(owner[size_t(k)], expectOwner[k]) << k;
    }
}

} // namespace
