// Values of a body at a point, the body at a point, extreme velocities and
// the free helper functions on state words and outlines.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "model/ModelFunctions.h"

namespace {

CBasePoint Base(float x, float z, double cv) {
    CBasePoint b(x, z);
    b.SetValue(GPI_CV, cv, true);
    return b;
}

CPolygon Square(float x0, float z0, float size) {
    CPolygon p;
    p.m_vOutline = {CGeoPoint(x0, z0), CGeoPoint(x0 + size, z0), CGeoPoint(x0 + size, z0 + size),
                    CGeoPoint(x0, z0 + size)};
    return p;
}

// Two columns of base points on the vertices x = 0 and x = 100, 1000 m/s at
// the top and 2000 m/s at the bottom.
CPolygon Columns() {
    CPolygon p = Square(0, 0, 100);
    p.m_Info.SetValue(GPI_CV, 777, true);
    p.m_vBasePoints = {Base(0, 0, 1000), Base(0, 100, 2000), Base(100, 0, 1000), Base(100, 100, 2000)};
    return p;
}

struct ValueCase {
    const char* name;
    float x, z;
    double expected;
};

const ValueCase kColumnValues[] = {
    {"Centre", 50, 50, 1500},
    {"OnLeftColumn", 0, 25, 1250},
    {"AtBasePointDepth", 100, 100, 2000},
    {"AboveTopBasePoints", 30, -20, 1000},
    // Left of every base point: the pairs (0,1) and (2,3) are vertical
    // gradients with the same value at the point's depth.
    {"LeftOfAllBasePoints", -50, 50, 1500},
};

TEST(ValuesAtPoint, ColumnsOfBasePoints) {
    CTestDoc doc;
    const CPolygon p = Columns();
    for (const ValueCase& c : kColumnValues) {
        SCOPED_TRACE(c.name);
        const CGeoPoint q(c.x, c.z);
        EXPECT_NEAR(doc.GetCVByPolygon(p, &q), c.expected, 1e-9);
    }
}

TEST(ValuesAtPoint, MissingColumnsAndOwnValues) {
    CTestDoc doc;
    CPolygon p = Columns();
    const CGeoPoint q(50, 50);
    EXPECT_EQ(doc.GetCVByPolygon(p, nullptr), 777);
    p.m_vBasePoints[2].m_dValue[GPI_CV] = -999999;
    p.m_vBasePoints[3].m_dValue[GPI_CV] = -999999;
    EXPECT_NEAR(doc.GetCVByPolygon(p, &q), 1500, 1e-9); // right column missing: the left one
    p.m_vBasePoints[0].m_dValue[GPI_CV] = -999999;
    p.m_vBasePoints[1].m_dValue[GPI_CV] = -999999;
    EXPECT_EQ(doc.GetCVByPolygon(p, &q), 777);

    CPolygon own = Square(0, 0, 10);
    own.m_Info.SetValue(GPI_DENS, 2100, true);
    EXPECT_EQ(doc.GetDensByPolygon(own, &q), 2100);
}

TEST(ValuesAtPoint, GradientAlongAPairOfBasePoints) {
    CTestDoc doc;
    CPolygon p = Square(-500, -500, 1000);
    p.m_vBasePoints = {Base(0, 0, 1000), Base(100, 100, 3000)};
    struct {
        float x, z;
        double expected;
    } cases[] = {
        {50, 50, 2000},                                   // on the segment
        {0, 100, 2000},                                   // foot of the perpendicular at the middle
        {25, 25, 1500},                                   //
        {200, 200, 1000 + 2000 * 1.3160602794142788},     // beyond the end: t = 2 softened to 1 + (1 - 1/e)/2
        {-100, -100, 1000 + 2000 * -0.31606027941427883}, // t = -1 softened to (1/e - 1)/2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const CGeoPoint q(c.x, c.z);
        EXPECT_NEAR(doc.GetCVByPolygon(p, &q), c.expected, 1e-3);
    }
    // One base point: its value after completion from the correlation table.
    CPolygon one = Square(-500, -500, 1000);
    CBasePoint b(3, 4);
    b.SetValue(GPI_DENS, 2350, true);
    one.m_vBasePoints = {b};
    const CGeoPoint q(50, 50);
    EXPECT_DOUBLE_EQ(doc.GetCVByPolygon(one, &q), 4000);
    EXPECT_DOUBLE_EQ(doc.GetSVByPolygon(one, &q), 2310);
}

TEST(ValuesAtPoint, ScalarsAndSetter) {
    CTestDoc doc;
    CPolygon p = Columns();
    p.m_fEpsilon = 0.1f;
    p.m_fDelta = 0.2f;
    p.m_fTilt = 30;
    p.m_f3DAlpha = 40;
    p.m_f3DAzimuth = 50;
    p.m_fQp = 60;
    p.m_fGamma = 0.3f;
    const double expected[] = {0, 0, 0, 0.1f, 0.2f, 30, 40, 50};
    for (int i = 3; i < 8; i++)
        EXPECT_EQ(doc.GetValueByPolygon(p, i, nullptr), expected[i]) << i;
    EXPECT_EQ(doc.GetValueByPolygon(p, 8, nullptr), 0);
    EXPECT_EQ(doc.GetValueByPolygon(p, -1, nullptr), 0);
    EXPECT_EQ(doc.GetQpByPolygon(p, nullptr), 60);
    EXPECT_EQ(doc.GetGammaByPolygon(p, nullptr), 0.3f);

    doc.SetIndexedValueByPolygon(p, GPI_CV, 1234);
    EXPECT_EQ(p.m_vBasePoints[0].m_dValue[GPI_CV], 1234);
    EXPECT_EQ(p.m_Info.m_dValue[GPI_CV], 777);
}

TEST(ModelSearch, TopmostBodyAtAPoint) {
    CTestDoc doc;
    doc.m_Polygons = {Square(0, 0, 100), Square(50, 50, 100)};
    const struct {
        float x, z;
        int body;
    } cases[] = {{75, 75, 1}, {50, 60, 1}, {100, 100, 1}, {25, 25, 0}, {100, 30, 0}, {200, 200, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(doc.GetPolygonByPoint(c.x, c.z), c.body);
    }
    EXPECT_EQ(CTestDoc().GetPolygonByPoint(0, 0), -1);
}

TEST(ModelSearch, ExtremeVelocities) {
    CTestDoc doc;
    doc.m_Polygons = {Square(0, 0, 10), Square(0, 10, 10)};
    doc.m_Polygons[0].m_Info.SetValue(GPI_CV, 1500, true);
    doc.m_Polygons[1].m_Info.SetValue(GPI_CV, 3000, true);
    doc.m_Polygons[1].m_fEpsilon = 0.2f;
    EXPECT_NEAR(doc.GetMaxCV(false), 3600, 1e-3);
    EXPECT_EQ(doc.GetMaxCV(true), 3000);
    EXPECT_EQ(doc.GetMinCV(false), 1500);
    doc.m_Polygons[1].m_fEpsilon = 0.8f; // factor min(0.8, 0.2)
    EXPECT_NEAR(doc.GetMaxCV(false), 3600, 1e-3);
    doc.m_Polygons[1].m_fEpsilon = -1; // no factor
    EXPECT_EQ(doc.GetMaxCV(false), 3000);
    // S-velocities not given are first completed from the correlation table.
    EXPECT_NEAR(doc.GetMinSV(false), 900, 1e-9);
    // Liquid bodies (S-velocity 0 given): the smallest P-velocity over root 2.
    doc.m_Polygons[0].m_Info.SetValue(GPI_SV, 0, true);
    doc.m_Polygons[1].m_Info.SetValue(GPI_SV, 0, true);
    EXPECT_NEAR(doc.GetMinSV(false), 1500 / std::sqrt(2.0), 1e-9);
    doc.m_Polygons[0].m_Info.SetValue(GPI_CV, 100, true);
    doc.m_Polygons[1].m_Info.SetValue(GPI_CV, 50, true);
    EXPECT_EQ(doc.GetMinCV(true), 0);
    EXPECT_EQ(doc.GetMaxCV(true), 0);
}

TEST(ModelFunctions, StateWordsAndOutlines) {
    EXPECT_EQ(a_FindMark((1 << 11) | (1 << 13), 0, 0), 11);
    EXPECT_EQ(a_FindMark(0x8000, 0, 0), -1);
    EXPECT_TRUE(s_GetHorizonGroup(1 << 12, 3));
    EXPECT_FALSE(s_GetHorizonGroup((1 << 12) | 0x8000, 3));
    EXPECT_TRUE(s_GetHorizonGroup(0, 0));
    EXPECT_FALSE(s_GetHorizonGroup(0, 1));

    CGeoPoint p(5, 20);
    EXPECT_FALSE(s_ModelRectIn(p, CGeoPoint(0, 0), CGeoPoint(10, 10)));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.z, 10);
    EXPECT_TRUE(s_ModelRectIn(p, CGeoPoint(0, 0), CGeoPoint(10, 10)));

    std::vector<CGeoPoint> square = {CGeoPoint(0, 0), CGeoPoint(10, 0), CGeoPoint(10, 10), CGeoPoint(0, 10)};
    EXPECT_TRUE(s_ModelPolyIn(CGeoPoint(5, 5), &square));
    EXPECT_FALSE(s_ModelPolyIn(CGeoPoint(15, 5), &square));
    EXPECT_FALSE(s_ModelPolyIn(CGeoPoint(5, -5), &square));

    EXPECT_STREQ(StrByDouble(1.5, 3, 0).GetString(), "1.500");
    EXPECT_STREQ(StrByDouble(1e40, 3, 0).GetString(), "1e+40");
}

} // namespace
