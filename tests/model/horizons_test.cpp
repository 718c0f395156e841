// Horizons cut from the model bodies for exploding-horizon sources, and the
// per-column time lists of shot and receiver positions.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "ModelTestSupport.h"
#include "model/ModelGlobals.h"

namespace {

// A background and a layer whose top lies at 300 m up to x = 400, descends
// to 400 m at x = 600 (26.6 degrees) and stays there. The grid falls back to
// gx 0..1000 and gy 0..600 with the 50 m step of gy.
const char kLayered[] = "lbx= -100 1100 10\nlby= 0 600 10\nlbt= 0 1 0.001\ngx= 0 1000 10\ngy= 0 600 50\n"
                        "lh= 'Background' lx= lz= -100 0 1100 0 1100 600 -100 600 lp= 2000\n"
                        "lh= 'Layer' lx= lz= -100 300 400 300 600 400 1100 400 1100 600 -100 600 lp= 3000\n";

double LayerTop(double x) {
    return x <= 400 ? 300 : x >= 600 ? 400 : 300 + (x - 400) / 2;
}

TEST(Horizons, OneHorizonAlongTheLayerTop) {
    CRudUzadorazDoc doc;
    doc.LoadCorrelationTable();
    ASSERT_TRUE(LoadVekText(doc, kLayered));
    ASSERT_TRUE(doc.PrepareHorizons(true));
    EXPECT_EQ(doc.m_szGrid.cx, 21);
    EXPECT_EQ(doc.m_szGrid.cy, 13);
    ASSERT_EQ(doc.m_arHorizons.size(), 1u);
    const CPolygon& h = doc.m_arHorizons[0];
    ASSERT_EQ(h.m_vBasePoints.size(), 21u);
    EXPECT_TRUE(h.m_vOutline.empty());
    for (size_t i = 0; i < 21; i++) {
        const CBasePoint& b = h.m_vBasePoints[i];
        EXPECT_FLOAT_EQ(b.x, 50.0f * i);
        EXPECT_FLOAT_EQ(b.z, float(LayerTop(50.0 * i)));
    }
    // Dip: depth change across the node over the column spacing, angle
    // positive where the horizon rises to the right.
    double dip = 0;
    ASSERT_TRUE(h.m_vBasePoints[10].GetValue(8, dip));
    EXPECT_NEAR(dip, std::atan2(-25.0, 50.0), 1e-6);
    ASSERT_TRUE(h.m_vBasePoints[2].GetValue(8, dip));
    EXPECT_NEAR(dip, 0, 1e-12);
}

// With a 10 degree limit (8.8 m per 50 m column) the slope cuts the horizon;
// the single nodes on the slope are dropped.
TEST(Horizons, SteepStepCutsHorizon) {
    CRudUzadorazDoc doc;
    doc.LoadCorrelationTable();
    ASSERT_TRUE(LoadVekText(doc, kLayered));
    doc.m_dHorizonMaxAngle = 10;
    ASSERT_TRUE(doc.PrepareHorizons(true));
    ASSERT_EQ(doc.m_arHorizons.size(), 2u);
    EXPECT_EQ(doc.m_arHorizons[0].m_vBasePoints.size(), 9u);
    EXPECT_FLOAT_EQ(doc.m_arHorizons[0].m_vBasePoints.back().x, 400);
    EXPECT_EQ(doc.m_arHorizons[1].m_vBasePoints.size(), 9u);
    EXPECT_FLOAT_EQ(doc.m_arHorizons[1].m_vBasePoints.front().x, 600);
}

TEST(Horizons, OrderedByShallowestNodeEqualKeysAfter) {
    CRudUzadorazDoc doc;
    const struct {
        const char* name;
        float top;
    } added[] = {{"first300", 300}, {"at200", 200}, {"second300", 300}, {"at250", 250}};
    for (const auto& a : added) {
        CPolygon h;
        h.m_strName = a.name;
        h.m_vBasePoints = {CBasePoint(0, a.top + 40), CBasePoint(10, a.top)};
        h.m_fFractDT[2] = a.top;
        doc.AddHorizon(h);
    }
    const char* order[] = {"at200", "at250", "first300", "second300"};
    ASSERT_EQ(doc.m_arHorizons.size(), 4u);
    for (size_t i = 0; i < 4; i++)
        EXPECT_STREQ(doc.m_arHorizons[i].m_strName.GetString(), order[i]) << i;
}

// Nodes above which the rasterised P-velocity is 300 m/s or less (water)
// emit nothing.
TEST(Horizons, NoHorizonBelowWater) {
    CRudUzadorazDoc doc;
    doc.LoadCorrelationTable();
    std::string text = kLayered;
    text.replace(text.find("lp= 2000"), 8, "lp= 250");
    ASSERT_TRUE(LoadVekText(doc, text));
    CSizeN size(21, 13);
    CRectR rect(0, 0, 1000, 600);
    ASSERT_TRUE(doc.ComputeArrays(size, rect, -1));
    EXPECT_FALSE(doc.PrepareHorizons(true));
}

// Time lists over a 9 x 7 grid (100 m steps from x = 100, depth 0) for the
// two shots of the three-body fixture: per column, the x extent of shot and
// receivers on the receivers' row and its weight.
TEST(TimeLists, RecordsAndFileNames) {
    CModelGlobalsGuard guard;
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "%s", "model");
    CRudUzadorazDoc doc;
    ASSERT_TRUE(LoadEngineFixture(doc, "three_body.vek"));
    doc.m_szGrid.SetSize(9, 7);
    doc.m_rcGrid.SetRect(100, 0, 900, 600);
    ASSERT_EQ(doc.PrepareTimeList(1, 2, false), 0);
    const struct {
        int column;
        double xmin, xmax, row, count;
    } rows[] = {{0, 0, 0, 0, 0},     {1, 200, 500, 1, 4}, {2, 200, 800, 1, 5}, {3, 300, 500, 1, 4},
                {4, 200, 800, 1, 5}, {5, 300, 600, 2, 4}, {7, 300, 800, 2, 4}, {8, 0, 0, 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.column);
        const TIMELIST& t = doc.m_pTimeList[r.column];
        EXPECT_DOUBLE_EQ(t.count, r.count);
        if (r.count > 0) {
            EXPECT_DOUBLE_EQ(t.xmin, r.xmin);
            EXPECT_DOUBLE_EQ(t.xmax, r.xmax);
            EXPECT_DOUBLE_EQ(t.row, r.row);
        }
        EXPECT_DOUBLE_EQ(doc.m_pTimeList2[r.column].count, 0);
    }
    EXPECT_STREQ(doc.GetTimeFileName(2, false).GetString(), "model+P_2_1.time");
    EXPECT_STREQ(doc.GetTimeFileName(7, false).GetString(), "model+P_7_2.time");
    EXPECT_STREQ(doc.GetTimeFileName(0, false).GetString(), "");
    EXPECT_STREQ(doc.GetTimeFileName(2, true).GetString(), "");
    EXPECT_STREQ(doc.GetTimeFileName(CPointR(300, 100), false).GetString(), "model+P_2_1.time");
    EXPECT_STREQ(doc.GetTimeFileName(CPointR(300, 300), false).GetString(), "");

    doc.m_szGrid.SetSize(0, 7);
    EXPECT_EQ(doc.PrepareTimeList(1, 2, false), -1);
    EXPECT_STREQ(doc.GetTimeFileName(2, false).GetString(), "");
}

} // namespace
