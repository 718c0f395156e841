// Work-area geometry: working rectangle, node intervals and membership.
#include <gtest/gtest.h>

#include "model/Geometry.h"

namespace {

// Restores the class-wide base type.
class CBaseTypeGuard {
  public:
    // The initialiser saves the old type before the body overwrites it, so nested or per-row
    // guards unwind to the value each one found.
    explicit CBaseTypeGuard(int type) : m_nOld(CGeometry::m_nBasType) { CGeometry::m_nBasType = type; }
    ~CBaseTypeGuard() { CGeometry::m_nBasType = m_nOld; }

  private:
    int m_nOld;
};

// The two points need not be ordered: (30, 70) and (10, 20) still give the rectangle 10..30 by
// 20..70. Margins are signed offsets, so the left and top ones are negative to widen the area.
CGeometry Make(CPointR p1, CPointR p2, CRectR margins, CRectR grid, int nx, int ny) {
    CGeometry g;
    g.m_P1 = p1;
    g.m_P2 = p2;
    g.m_rcMargins = margins;
    g.m_rcGrid = grid;
    g.m_nNodesX = nx;
    g.m_nNodesY = ny;
    return g;
}

TEST(WorkArea, WorkingRectangle) {
    const struct {
        int type;
        CPointR p1, p2;
        CRectR margins, want;
    } rows[] = {
        {0, {30, 70}, {10, 20}, {0, 0, 0, 0}, {10, 20, 30, 70}},
        {1, {0, 0}, {100, 50}, {-10, -10, 10, 10}, {-10, -10, 100, 50}},
        {2, {0, 0}, {100, 50}, {-10, -10, 10, 10}, {0, 0, 110, 60}},
        {4, {0, 0}, {100, 50}, {-5, -10, 20, 30}, {0, 0, 120, 80}},
        {1, {40, 0}, {40, 50}, {-10, -5, 10, 5}, {30, -5, 50, 55}},
    };
    for (const auto& r : rows) {
        // The base type is static, not part of what Make fills in, so it must be in force before
        // GetWorkRect runs. Type 1 puts the margins around the first point only: -10..10 joined
        // with (100, 50) gives -10..100 by -10..50. Types 2 and 4 put them around the second
        // point. In the last row the points share x = 40, and the margins go around both ends
        // instead.
        CBaseTypeGuard guard(r.type);
        const CGeometry g = Make(r.p1, r.p2, r.margins, CRectR(0, 0, 100, 100), 11, 11);
        EXPECT_EQ(g.GetWorkRect(), r.want) << r.type;
    }
    EXPECT_DOUBLE_EQ(Make({0, 0}, {30, 40}, {}, {}, 0, 0).Distance(), 50);
}

TEST(WorkArea, ExternalRectangleStaysOnGrid) {
    CBaseTypeGuard guard(0);
    const double old = CGeometry::m_rBasMargins;
    CGeometry::m_rBasMargins = 15;
    const CGeometry g = Make({0, 0}, {100, 50}, {-10, -10, 10, 10}, {-20, -20, 120, 80}, 15, 11);
    // The work area -10..110 by -10..60 grows by 15 to -25..125 by -25..75. The x range is clipped
    // to nodes 0..14, and y = 75 falls at 9.5 and is rounded outward to node 10.
    EXPECT_EQ(g.GetExternalRectN(), CRectN(0, 0, 14, 10));
    CGeometry::m_rBasMargins = 0;
    EXPECT_EQ(g.GetExternalRectN(), CRectN(1, 1, 13, 8));
    // The guard covers the base type only, so this static is put back by hand.
    CGeometry::m_rBasMargins = old;
}

// Base type 1: the work area is the margin box around the base point (0, 0).
// Grid: x -20..120 (15 nodes), y -20..80 (11 nodes), 10 m apart.
TEST(WorkArea, NodeIntervalsAtBase) {
    CBaseTypeGuard guard(1);
    const CGeometry g = Make({0, 0}, {100, 50}, {-10, -10, 10, 10}, {-20, -20, 120, 80}, 15, 11);
    int first = -1, last = -1;
    // Column 2 lies at x = 0, and the box spans y -10..10, which is rows 1 to 3.
    EXPECT_TRUE(g.IntervalYN(2, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    EXPECT_FALSE(g.IntervalYN(3, first, last)) << "x = 10 is on the box edge";
    EXPECT_TRUE(g.GetSubfieldN(2, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    EXPECT_TRUE(g.IsInSubfield(5, 5));
    EXPECT_FALSE(g.IsInSubfield(50, 20));

    // Points tied on x: no base, and the node queries find nothing.
    const CGeometry tied = Make({0, 0}, {0, 50}, {-10, -10, 10, 10}, {-20, -20, 120, 80}, 15, 11);
    EXPECT_FALSE(tied.IntervalYN(2, first, last));
    EXPECT_FALSE(tied.GetSubfieldN(4, first, last));
}

// Without a base: a band 20 m wide along the diagonal from (0, 0) to (100, 100).
TEST(WorkArea, BandAlongSegment) {
    CBaseTypeGuard guard(0);
    const CGeometry g = Make({0, 0}, {100, 100}, {-10, -10, 10, 10}, {-20, -20, 120, 120}, 15, 15);
    EXPECT_TRUE(g.IsInSubfield(50, 55));
    EXPECT_FALSE(g.IsInSubfield(50, 70));
    // This point lies on the extended diagonal but beyond the work rectangle, which ends at 110.
    EXPECT_FALSE(g.IsInSubfield(200, 200));
    int first = -1, last = -1;
    // Column 7 is x = 50. Half the width, 10 m across the diagonal, is about 14.1 m vertically, so
    // y runs from 35.9 to 64.1 and holds the nodes 40, 50 and 60.
    EXPECT_TRUE(g.IntervalYN(7, first, last));
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 8);
    EXPECT_TRUE(g.GetSubfieldN(7, first, last));
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 8);
    EXPECT_TRUE(g.IntervalYN(2, first, last)) << "near the end the whole rectangle";
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 13);
    // Column 1 is x = -10, exactly on the rectangle's edge, and column 0 is outside it; neither
    // yields an interval.
    EXPECT_FALSE(g.IntervalYN(1, first, last));
    EXPECT_FALSE(g.IntervalYN(0, first, last));
}

} // namespace
