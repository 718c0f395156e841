// Geometry of bodies and polylines: point inside, depths along x, arc length,
// insertion and spline smoothing.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model/Polygon.h"

namespace {

// Vertices are stored in the given order and the first one is not repeated at the end; closing the
// outline is up to the method called.
CPolygon Outline(std::initializer_list<std::pair<float, float>> points) {
    CPolygon p;
    for (const auto& xz : points)
        p.m_vOutline.push_back(CGeoPoint(xz.first, xz.second));
    return p;
}

// The name becomes part of the test's name, so it must be unique and use only characters
// GoogleTest accepts there.
struct InsideCase {
    const char* name;
    std::vector<std::pair<float, float>> outline;
    double x, z;
    bool inside;
};

// The outlines must stay above kInside, which copies them during start-up; objects in one source
// file are initialised in the order they are defined.
const std::vector<std::pair<float, float>> kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
const std::vector<std::pair<float, float>> kTriangle = {{0, 0}, {100, 50}, {0, 100}};
const std::vector<std::pair<float, float>> kVee = {{0, 0}, {50, 100}, {100, 0}};
// An outline without area contains nothing, so a point on its line is outside, although a point on
// the edge of a square counts as inside.
const std::vector<std::pair<float, float>> kFlat = {{0, 10}, {50, 10}, {100, 10}};
// A notch whose rim runs along the ray's depth: (0,0) (100,0) (100,100) (60,100) (60,50) (40,50) (40,100)
// (0,100).
const std::vector<std::pair<float, float>> kNotch = {{0, 0},   {100, 0}, {100, 100}, {60, 100},
                                                     {60, 50}, {40, 50}, {40, 100},  {0, 100}};

// The hard cases are rays that meet vertices. From (-10, 50) towards larger x, the ray crosses the
// triangle's left edge and then meets the vertex (100, 50), which must count once: two crossings,
// so outside. From (0, 100), the tip of the vee is only touched, which must not flip the result.
const InsideCase kInside[] = {
    {"SquareCentre", kSquare, 50, 50, true},
    {"SquareRight", kSquare, 150, 50, false},
    {"SquareOnEdge", kSquare, 100, 50, true},
    {"SquareAtVertex", kSquare, 0, 0, true},
    {"SquareOnHorizontalEdge", kSquare, 50, 0, true},
    {"SquareLeftOnEdgeLine", kSquare, -10, 0, false},
    {"SquareBelow", kSquare, 50, 100.5, false},
    {"TriangleInside", kTriangle, 50, 50, true},
    {"TriangleRayThroughVertex", kTriangle, -10, 50, false},
    {"TriangleRight", kTriangle, 110, 50, false},
    {"VeeTouchedVertex", kVee, 0, 100, false},
    {"VeeAtVertex", kVee, 50, 100, true},
    {"VeeInside", kVee, 50, 20, true},
    {"Flat", kFlat, 50, 10, false},
    {"NotchInsideLeft", kNotch, 20, 50, true},
    {"NotchGap", kNotch, 50, 75, false},
    {"NotchRimLeftOfPoint", kNotch, 20, 75, true},
    {"NotchOnRim", kNotch, 50, 50, true},
    {"NotchRayAlongRim", kNotch, 10, 50, true},
};

// The empty fixture only binds the parameter type that TEST_P needs.
class PointInside : public testing::TestWithParam<InsideCase> {};

TEST_P(PointInside, MatchesTheOutline) {
    const InsideCase& c = GetParam();
    CPolygon p;
    for (const auto& xz : c.outline)
        p.m_vOutline.push_back(CGeoPoint(xz.first, xz.second));
    EXPECT_EQ(p.IsPointInside(c.x, c.z), c.inside);
}

INSTANTIATE_TEST_SUITE_P(Polygon, PointInside, testing::ValuesIn(kInside),
                         [](const testing::TestParamInfo<InsideCase>& info) { return info.param.name; });

TEST(PolygonGeometry, DepthsAlongAnOpenPolyline) {
    const CPolygon line = Outline({{0, 10}, {50, 20}, {100, 10}});
    // Halfway along the first edge, between depths 10 and 20, the result is 15.
    EXPECT_DOUBLE_EQ(line.GetYbyX(25, false), 15);
    EXPECT_DOUBLE_EQ(line.GetYbyX(50, false), 20);
    // Beyond the polyline this method returns 0 while GetMaxYbyX returns -99999, so the two need
    // different tests for a miss.
    EXPECT_DOUBLE_EQ(line.GetYbyX(150, false), 0);
    EXPECT_DOUBLE_EQ(line.GetMaxYbyX(50, false), 20);
    EXPECT_DOUBLE_EQ(line.GetMaxYbyX(150, false), -99999);
    // Closed, the edge back from (100, 10) to (0, 10) also spans x = 25.
    EXPECT_DOUBLE_EQ(line.GetMaxYbyX(25, true), 15);
    EXPECT_DOUBLE_EQ(line.GetMaxYbyX(75, true), 15);

    const CPolygon slope = Outline({{0, 0}, {10, 100}});
    EXPECT_DOUBLE_EQ(slope.GetXbyY(50), 5);
    EXPECT_DOUBLE_EQ(slope.GetXbyY(200), 0);

    double xMin = 0, xMax = 0;
    // The returned 2 is the index of the first vertex with the largest x; the equal x at index 3
    // does not replace it. An empty outline gives -1.
    EXPECT_EQ(Outline({{5, 0}, {-3, 1}, {9, 2}, {9, 3}}).GetXRange(&xMin, &xMax), 2);
    EXPECT_EQ(xMin, -3);
    EXPECT_EQ(xMax, 9);
    EXPECT_EQ(CPolygon().GetXRange(&xMin, &xMax), -1);
}

TEST(PolygonGeometry, CrossingsOfABody) {
    // A lens running right along its top and back along its bottom; the walk
    // back does not wrap to the first vertex.
    const CPolygon lens = Outline({{0, 50}, {50, 40}, {100, 50}, {50, 70}, {10, 60}});
    double top = 0, bottom = 0;
    ASSERT_TRUE(lens.IsCrossedBy(25, top, bottom));
    EXPECT_DOUBLE_EQ(top, 45);
    // The bottom edge runs from (50, 70) to (10, 60), so at x = 25 its depth is 60 + 10 * 15 / 40
    // = 63.75.
    EXPECT_DOUBLE_EQ(bottom, 63.75);
    // Without the vertex at x = 10 the bottom would need the closing edge from (50, 70) to (0,
    // 50), which is not walked, so only the top is found at x = 25.
    EXPECT_FALSE(Outline({{0, 50}, {50, 40}, {100, 50}, {50, 70}}).IsCrossedBy(25, top, bottom));
    EXPECT_FALSE(lens.IsCrossedBy(0, top, bottom));
    EXPECT_FALSE(lens.IsCrossedBy(120, top, bottom));
    // The overload with one argument takes a depth. The lens spans 40 to 70, so 45 cuts it while
    // 40 merely touches its top vertex.
    EXPECT_TRUE(lens.IsCrossedBy(45.0));
    EXPECT_FALSE(lens.IsCrossedBy(40.0));
}

TEST(PolygonGeometry, SlopeAngle) {
    // A straight line at 45 degrees, z growing with x: -pi/4 on its end edges
    // and, through the B-spline of its inner vertices, inside.
    const CPolygon line = Outline({{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}});
    EXPECT_NEAR(line.NormAngle(5), -std::atan(1.0), 1e-7);
    EXPECT_NEAR(line.NormAngle(15), -std::atan(1.0), 1e-7);
    EXPECT_NEAR(line.NormAngle(38), -std::atan(1.0), 1e-7);
    // Past the last vertex the angle is 0, the same value a horizontal line would give.
    EXPECT_EQ(line.NormAngle(50), 0);
}

TEST(PolygonGeometry, PointAtArcLength) {
    // The edges are 5 and 6 long, 11 in total. Distance 8 is 3 into the second edge, hence z = 4 +
    // 3 = 7. Distance 20 overshoots: the call reports false but still hands back the last vertex.
    const CPolygon line = Outline({{0, 0}, {3, 4}, {3, 10}});
    struct {
        double distance;
        float x, z;
        bool reached;
    } cases[] = {{0, 0, 0, true}, {5, 3, 4, true}, {8, 3, 7, true}, {2.5, 1.5, 2, true}, {20, 3, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        CGeoPoint p;
        EXPECT_EQ(line.GetCoordByDist(c.distance, p, 0), c.reached);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.z, c.z);
    }
    CGeoPoint untouched(-1, -1);
    // Here the last argument equals the number of vertices. Unlike an overlong distance, this
    // failure leaves the point as it was.
    EXPECT_FALSE(line.GetCoordByDist(1, untouched, 3));
    EXPECT_EQ(untouched.x, -1);
}

TEST(PolygonGeometry, InsertAndSetWrapIndexes) {
    CPolygon p = Outline({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    // Index -1 means the last vertex, and insertion goes in front of it: the new point lands at
    // index 3 and the old last one moves to 4.
    p.InsertPoint(-1, CGeoPoint(9, 9));
    ASSERT_EQ(p.m_vOutline.size(), 5u);
    EXPECT_EQ(p.m_vOutline[3].x, 9);
    EXPECT_EQ(p.m_vOutline[4].x, 3);
    p.SetPoint(-1, CGeoPoint(7, 7));
    EXPECT_EQ(p.m_vOutline[4].x, 7);
    // With five vertices both 5 and -5 wrap around to index 0.
    EXPECT_EQ(p.GetPoint(5).x, 0);
    EXPECT_EQ(p.GetPoint(-5).x, 0);
}

TEST(PolygonGeometry, SplineSmoothingOfASquare) {
    CPolygon p = Outline({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    ASSERT_TRUE(p.ApplySplineSmoothing(0));
    // Ten points per side of 100 m at a 10 m step; the corners are kept.
    ASSERT_EQ(p.m_vOutline.size(), 40u);
    ASSERT_EQ(p.m_vSplinePoints.size(), 4u);
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.m_vOutline[10 * k].x, p.m_vSplinePoints[k].x);
        EXPECT_EQ(p.m_vOutline[10 * k].z, p.m_vSplinePoints[k].z);
    }
    // The curve bulges out between the corners of the square.
    EXPECT_LT(p.m_vOutline[5].z, 0);
    EXPECT_TRUE(p.IsSplinePolygon());
    EXPECT_EQ(p.InitialIndex(10), 1);
    // Points 10 and 20 of the curve are corners 1 and 2; a point between them, such as 13, maps to
    // the corner that follows it.
    EXPECT_EQ(p.InitialIndex(13), 2);
    // While the body is smoothed this reads the original corners: corner 2 is (100, 100), whereas
    // outline point 2 is still near the start of the curve.
    EXPECT_EQ(p.GetPointEx(2).x, 100);

    // Restoring moves the corners back into the outline and empties the spline list, so the body
    // no longer counts as smoothed.
    ASSERT_TRUE(p.RestoreFromSplines(0));
    ASSERT_EQ(p.m_vOutline.size(), 4u);
    EXPECT_EQ(p.m_vOutline[2].z, 100);
    EXPECT_TRUE(p.m_vSplinePoints.empty());
}

TEST(PolygonGeometry, SmoothingNeedsThreePointsAndLongEnoughEdges) {
    CPolygon two = Outline({{0, 0}, {100, 0}});
    EXPECT_FALSE(two.ApplySplineSmoothing(0));
    EXPECT_EQ(two.m_vOutline.size(), 2u);
    // Every edge shorter than 1.5 steps: nothing would be generated.
    CPolygon tiny = Outline({{0, 0}, {5, 0}, {5, 5}});
    // The longest edge is the closing one, about 7.1 m against the 15 m needed. A refused call
    // must leave the outline and the spline list as they were.
    EXPECT_FALSE(tiny.ApplySplineSmoothing(0));
    EXPECT_EQ(tiny.m_vOutline.size(), 3u);
    EXPECT_TRUE(tiny.m_vSplinePoints.empty());
}

} // namespace
