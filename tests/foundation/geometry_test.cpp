// Geometry value types: extents, centres, emptiness, unions, intersections and ranges.
#include <gtest/gtest.h>

#include "foundation/CString.h"

// Integer rectangles count both edge cells: 9 - 0 + 1 = 10 wide and 4 - 0 + 1 = 5 high, so cxy is
// 10 * 5 = 50. The centre is the first side plus half of that count, 0 + 10 / 2 = 5 and 0 + 5 / 2
// = 2.
TEST(Geometry, RectExtentsAndCentresDifferBetweenFamilies) {
    const CRectN rn(0, 0, 9, 4);
    EXPECT_EQ(rn.Width(), 10);
    EXPECT_EQ(rn.Height(), 5);
    EXPECT_EQ(rn.Size().cxy, 50);
    EXPECT_TRUE(rn.CenterPoint() == CPointN(5, 2));

    // Real rectangles measure distance, without the extra one: the same corners give 9 by 4.
    const CRectR rr(0, 0, 9, 4);
    EXPECT_DOUBLE_EQ(rr.Width(), 9.0);
    EXPECT_DOUBLE_EQ(rr.Height(), 4.0);
    EXPECT_TRUE(rr.CenterPoint() == CPointR(4.0, 2.0)); // 4.5 truncated

    // Truncation goes toward zero, not down.
    const CRectR neg(-9, -3, 0, 0);
    // The midpoints are -4.5 and -1.5. Cutting off the fraction gives -4 and -1, where rounding
    // down would give -5 and -2.
    EXPECT_TRUE(neg.CenterPoint() == CPointR(-4.0, -1.0));
    // Here the counts are 10 and 6, so the centre is -9 + 5 = -4 and -5 + 3 = -2.
    const CRectN negN(-9, -5, 0, 0);
    EXPECT_TRUE(negN.CenterPoint() == CPointN(-4, -2));
}

// The real rectangle is the integer one moved by 0.5 on both axes, so one table serves both types
// once the point is moved by 0.5 too. These halves are exact in binary, which lets the edge rows
// test equality.
TEST(Geometry, PtInRectIncludesEdges) {
    const CRectN rn(2, 3, 7, 11);
    const CRectR rr(2.5, 3.5, 7.5, 11.5);
    struct Row {
        double x, y;
        bool inside;
    };
    // The first three rows are corners, which count as inside. The others lie outside by one unit:
    // x = 1 left of 2, x = 8 right of 7, y = 12 beyond 11.
    const Row rows[] = {{2, 3, true},  {7, 11, true}, {7, 3, true},
                        {1, 5, false}, {8, 5, false}, {5, 12, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
        EXPECT_EQ(rn.PtInRect(static_cast<int>(r.x), static_cast<int>(r.y)), r.inside);
        EXPECT_EQ(rr.PtInRect(r.x + 0.5, r.y + 0.5), r.inside);
    }
}

TEST(Geometry, RealEmptinessUsesTheSinglePrecisionSentinel) {
    // The double nearest to -9999.99 is not the empty mark. The mark is that number rounded to
    // float and widened again, -9999.990234375, so only this exact value reads as empty.
    CPointR p(-9999.99, -9999.99);
    EXPECT_FALSE(p.IsEmpty());
    p.Empty();
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.x, -9999.990234375);
    // A default-constructed real rectangle starts out empty, which IncludeRect relies on when a
    // union is gathered from nothing.
    EXPECT_TRUE(CRectR().IsEmpty());
    EXPECT_FALSE(CRectR(-9999.99, 0, 1, 1).IsEmpty());
    // One marked coordinate is enough to make a 3D point empty; x and y hold ordinary values here.
    EXPECT_TRUE(C3DPointR(1, 2, -9999.990234375).IsEmpty());
}

TEST(Geometry, CubeIsEmptyOnlyWithASentinelInBothCorners) {
    CCubeN c(1, 2, 3, 4, 5, 6);
    // All three fields of the first corner are marked, yet the cube is not empty, because the
    // second corner still holds real values.
    c.x1 = c.y1 = c.z1 = -9999;
    EXPECT_FALSE(c.IsEmpty());
    c.SetCube(1, 2, 3, 4, 5, 6);
    // One marked field per corner is enough, and the two need not be on the same axis: here y1 and
    // z2.
    c.y1 = -9999;
    c.z2 = -9999;
    EXPECT_TRUE(c.IsEmpty());

    CCubeR r(1, 2, 3, 4, 5, 6);
    r.z1 = GEO_EMPTY_R;
    EXPECT_FALSE(r.IsEmpty());
    r.x2 = GEO_EMPTY_R;
    EXPECT_TRUE(r.IsEmpty());
}

TEST(Geometry, CubeArgumentsMapToTheRightFields) {
    // Six-value lists are x1, y1, z1, x2, y2, z2 whatever the field order.
    const CCubeN c(1, 2, 3, 10, 20, 30);
    // Length, Width and Height run along x, y and z and count both ends: 10 - 1 + 1, 20 - 2 + 1
    // and 30 - 3 + 1.
    EXPECT_EQ(c.Length(), 10);
    EXPECT_EQ(c.Width(), 19);
    EXPECT_EQ(c.Height(), 28);
    EXPECT_TRUE(c.PointMin() == C3DSizeN(1, 2, 3));
    // The integer cube halves the sum of its corners: (1 + 10) / 2 = 5, (2 + 20) / 2 = 11 and (3 +
    // 30) / 2 = 16. CRectN works differently and would give 6 for sides 1 and 10.
    EXPECT_TRUE(c.CenterPoint() == C3DSizeN(5, 11, 16));
    EXPECT_TRUE(c.XY() == CRectN(1, 2, 10, 20));

    // A cube built from a size starts at the origin and ends at size minus one, because both ends
    // are counted: 4, 5, 6 becomes 3, 4, 5.
    EXPECT_TRUE(CCubeN(C3DSizeN(4, 5, 6)) == CCubeN(0, 0, 0, 3, 4, 5));
    // Two corner points may come in any order; each axis is sorted by itself, so x takes 2 from
    // the second point while y takes 1 from the first.
    EXPECT_TRUE(CCubeN(C3DSizeN(7, 1, 5), C3DSizeN(2, 8, 5)) == CCubeN(2, 1, 5, 7, 8, 5));
    EXPECT_TRUE(CCubeN(CRectN(1, 2, 3, 4), 5, 6) == CCubeN(1, 2, 5, 3, 4, 6));

    const CCubeR r(C3DPointR(4, -1, 9), C3DPointR(1, 3, 2));
    EXPECT_TRUE(r == CCubeR(1, -1, 2, 4, 3, 9));
    // Real cubes sort their corners too, but the size is the plain difference: 4 - 1, 3 - (-1) and
    // 9 - 2. Their centre keeps its fraction, unlike that of CRectR.
    EXPECT_TRUE(r.Size() == C3DPointR(3, 4, 7));
    EXPECT_TRUE(r.CenterPoint() == C3DPointR(2.5, 1, 5.5));
    EXPECT_TRUE(r.XY() == CRectR(1, -1, 4, 3));
}

TEST(Geometry, SizesKeepTheLayerArea) {
    const C3DSizeN s(3, 4, 5);
    // cxy is the area of one layer, 3 * 4, and the volume multiplies it by the 5 layers.
    EXPECT_EQ(s.cxy, 12);
    EXPECT_EQ(s.Volume(), 60);
    C3DSizeN bad(3, 4, 5);
    // The field is public and can fall out of step with the sides. Copying a C3DSizeN works it out
    // again, whereas copying a CSizeN below carries the stored 99 along.
    bad.cxy = 99;
    const C3DSizeN copy(bad); // recomputed
    EXPECT_EQ(copy.cxy, 12);

    CSizeN n(6, 7);
    n.cxy = 99;
    const CSizeN kept(n); // copied as stored
    EXPECT_EQ(kept.cxy, 99);
    // Equality looks at the sides only: kept holds 99 in cxy while CSizeN(6, 7) holds 42.
    EXPECT_TRUE(kept == CSizeN(6, 7));
    n.SetSize(2, 9);
    EXPECT_EQ(n.cxy, 18);
}

// The result takes the larger of the first sides and the smaller of the last ones: left max(0, 10)
// = 10, top max(0, 1) = 1, right min(10, 20) = 10, bottom min(5, 7) = 5. Left equal to right still
// counts as an overlap.
TEST(Geometry, IntersectRectOfTouchingRectanglesKeepsTheEdge) {
    CRectR r(0, 0, 10, 5);
    EXPECT_TRUE(r.IntersectRect(CRectR(10, 1, 20, 7)));
    EXPECT_TRUE(r == CRectR(10, 1, 10, 5));
    EXPECT_DOUBLE_EQ(r.Width(), 0.0);

    CRectN n(0, 0, 10, 5);
    EXPECT_TRUE(n.IntersectRect(CRectN(10, 1, 20, 7)));
    EXPECT_TRUE(n == CRectN(10, 1, 10, 5));
    // The same shared edge is one column of cells for integers, 10 - 10 + 1 = 1, but has no width
    // for reals.
    EXPECT_EQ(n.Width(), 1);

    // Left would be 4 and right 3, so there is no overlap. The call returns false and also
    // overwrites the rectangle with the empty value; a caller who still needs the old sides must
    // copy them first.
    CRectN apart(0, 0, 3, 3);
    EXPECT_FALSE(apart.IntersectRect(CRectN(4, 0, 6, 3)));
    EXPECT_TRUE(apart.IsEmpty());
}

TEST(Geometry, IncludeRectSkipsEmptyOperands) {
    CRectR r;
    // An empty target takes over the operand. A plain minimum would have kept the large negative
    // empty mark as the left and top side.
    r.IncludeRect(CRectR(1, 2, 3, 4));
    EXPECT_TRUE(r == CRectR(1, 2, 3, 4));
    r.IncludeRect(CRectR());
    EXPECT_TRUE(r == CRectR(1, 2, 3, 4));
    // Each side is chosen separately: left min(1, -1), top min(2, 3), right max(3, 2), bottom
    // max(4, 8).
    r.IncludeRect(CRectR(-1, 3, 2, 8));
    EXPECT_TRUE(r == CRectR(-1, 2, 3, 8));

    CRectN n(5, 6, 7, 8);
    n.IncludeRect(CRectN(0, 7, 6, 9));
    EXPECT_TRUE(n == CRectN(0, 6, 7, 9));
}

TEST(Geometry, InflateDeflateOffsetMoveTheRightSides) {
    CRectN n(10, 20, 30, 40);
    // The first argument moves left and right, the second top and bottom, and both opposite sides
    // move, so the rectangle grows by twice the amount: left 10 - 1, right 30 + 1.
    n.InflateRect(1, 2);
    EXPECT_TRUE(n == CRectN(9, 18, 31, 42));
    n.DeflateRect(3, 4);
    EXPECT_TRUE(n == CRectN(12, 22, 28, 38));
    // An offset moves opposite sides together, so the size stays as it was: x from 12..28 to
    // 17..33, y from 22..38 to 16..32.
    n.OffsetRect(5, -6);
    EXPECT_TRUE(n == CRectN(17, 16, 33, 32));

    CRectR r(10, 20, 30, 40);
    r.InflateRect(0.5, 1.5);
    r.OffsetRect(-1, 2);
    // All steps are multiples of 0.5, which are exact in binary, so == can be used: left is 10 -
    // 0.5 - 1 = 8.5.
    EXPECT_TRUE(r == CRectR(8.5, 20.5, 29.5, 43.5));
}

// y decides only when x is equal. A point is not less than itself, as sorting and ordered
// containers require of a comparison.
TEST(Geometry, PointOrderingIsByXThenY) {
    EXPECT_TRUE(CPointR(1, 9) < CPointR(2, 0));
    EXPECT_TRUE(CPointR(1, 1) < CPointR(1, 2));
    EXPECT_FALSE(CPointR(1, 2) < CPointR(1, 2));
    EXPECT_TRUE(C3DPointR(CPointR(3, 4)) == C3DPointR(3, 4, 0));
}

// A reversed range is either dropped to 0..0 or turned round, depending on the argument. The step
// loses its sign in all three rows, even where the range is dropped.
TEST(Geometry, DiapazonNormalize) {
    struct Row {
        const char* name;
        bool swap;
        double min, max, step;
        double emin, emax, estep;
    };
    const Row rows[] = {
        {"dropped", false, 5, 2, -1, 0, 0, 1},
        {"swapped", true, 5, 2, -1, 2, 5, 1},
        {"ordered", false, 2, 5, -3, 2, 5, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CDiapazon d(r.min, r.max, r.step);
        d.Normalize(r.swap);
        EXPECT_EQ(d.min, r.emin);
        EXPECT_EQ(d.max, r.emax);
        EXPECT_EQ(d.step, r.estep);
    }
    // GetSZ gives the distance between the ends whatever their order: 7 and 2.5 are 4.5 apart
    // without a call to Normalize.
    EXPECT_DOUBLE_EQ(CDiapazon(7, 2.5, 1).GetSZ(), 4.5);
}
