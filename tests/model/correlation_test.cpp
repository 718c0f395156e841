// The velocity-density correlation table and its clamped linear interpolation.
#include <vector>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "model/DocHeader.h"
#include "model/Polygon.h"

namespace {

// Checks table lookups at two levels: Interpolate called directly on the built-in table and on a
// two-row one, then the completion of missing body values, which draws on the table in the
// document's header. Columns 0, 1 and 2 hold P-velocity, density and S-velocity, and any of them
// can serve as the key. A lookup outside the key range takes the end row's value, and an invalid
// column gives 0.
struct LookupCase {
    const char* name;
    int key, wanted;
    double x, expected;
};

// Expected values from the standard correlation rows (P-velocity, density,
// S-velocity): 1500/1970/900, 2000/2010/1150, 3000/2200/1730, 4000/2350/2310, ...
const LookupCase kLookups[] = {
    {"DensityBetweenRows", 0, 1, 1750, 1990},     {"DensityMidSegment", 0, 1, 3500, 2275},
    {"DensityClampedBelow", 0, 1, 200, 1000},     {"DensityClampedAbove", 0, 1, 12000, 3800},
    {"SVelocityAtARowKey", 0, 2, 1500, 900},      {"PVelocityFromDensity", 1, 0, 2200, 3000},
    {"PVelocityFromSVelocity", 2, 0, 1150, 2000}, {"KeyColumnOutOfRange", 10, 1, 2000, 0},
    {"WantedColumnOutOfRange", 0, -1, 2000, 0},
};

// As an example, 3500 lies halfway between the rows at 3000 and 4000, so the density is (2200 +
// 2350) / 2 = 2275. The last row has key 10000, so 12000 is clamped to its density 3800.
TEST(Correlation, BuiltInTable) {
    CTestDoc doc;
    const CGeoPointInfoAproximator& table = doc.m_Header.m_Aproximator;
    ASSERT_EQ(table.GetInfo().size(), 15u);
    EXPECT_EQ(table.GetInfo()[14].m_dValue[0], 10000);
    EXPECT_EQ(table.GetInfo()[0].m_dValue[2], 0);
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(table.Interpolate(c.key, c.wanted, c.x), c.expected);
    }
    // The constructor has loaded the table already; a second load must replace the 15 rows, not
    // append to them.
    doc.LoadCorrelationTable();
    EXPECT_EQ(table.GetInfo().size(), 15u);
}

TEST(Correlation, SmallTables) {
    CGeoPointInfoAproximator table;
    EXPECT_EQ(table.Interpolate(0, 1, 5), 0);
    std::vector<CGeoPointInfo> rows(2);
    rows[0].SetValue(0, 100, true);
    rows[0].SetValue(1, 10, true);
    rows[1].SetValue(0, 200, true);
    rows[1].SetValue(1, 20, true);
    EXPECT_EQ(table.SetInfo(&rows), 1);
    EXPECT_DOUBLE_EQ(table.Interpolate(0, 1, 150), 15);
    EXPECT_DOUBLE_EQ(table.Interpolate(0, 1, 50), 10);
    EXPECT_DOUBLE_EQ(table.Interpolate(0, 1, 250), 20);
    // A null pointer is refused with 0 and the two rows stay in place.
    EXPECT_EQ(table.SetInfo(nullptr), 0);
    EXPECT_EQ(table.GetInfo().size(), 2u);
    // Wanted values within 0.0001 of each other give the upper row's value.
    rows[1].SetValue(1, 10.00005, true);
    table.SetInfo(rows);
    // Plain interpolation at 120 would give 10.00001; the exact upper value shows that the
    // shortcut was taken.
    EXPECT_EQ(table.Interpolate(0, 1, 120), 10.00005);
}

TEST(Correlation, CompletesMissingValuesOfBasePoints) {
    CTestDoc doc;
    CPolygon p;
    CBasePoint densityOnly(0, 0);
    densityOnly.SetValue(GPI_DENS, 2350, true);
    CBasePoint velocityAndDensity(1, 0);
    velocityAndDensity.SetValue(GPI_CV, 2000, true);
    // This density does not match the table row for 2000, which has 2010. The given value is kept,
    // and the S-velocity follows the P-velocity (1150), not the density, which would lead to 2900.
    velocityAndDensity.SetValue(GPI_DENS, 2500, true);
    p.m_vBasePoints = {densityOnly, velocityAndDensity};
    p.UpdateBasePoints(p, doc.m_Header);
    EXPECT_DOUBLE_EQ(p.m_vBasePoints[0].m_dValue[GPI_CV], 4000);
    EXPECT_DOUBLE_EQ(p.m_vBasePoints[0].m_dValue[GPI_SV], 2310);
    // A derived value is filled in without being marked present, so it stays distinguishable from
    // one that was given.
    EXPECT_FALSE(p.m_vBasePoints[0].m_bPresent[GPI_CV]);
    EXPECT_DOUBLE_EQ(p.m_vBasePoints[1].m_dValue[GPI_DENS], 2500);
    EXPECT_DOUBLE_EQ(p.m_vBasePoints[1].m_dValue[GPI_SV], 1150);
    // Completing twice changes nothing.
    p.UpdateBasePoints(p, doc.m_Header);
    EXPECT_DOUBLE_EQ(p.m_vBasePoints[0].m_dValue[GPI_CV], 4000);

    // The fixed-order completion takes density from the S-velocity when the
    // P-velocity is missing too.
    CPolygon fixedOrder;
    CBasePoint svOnly(0, 0);
    svOnly.SetValue(GPI_SV, 2900, true);
    fixedOrder.m_vBasePoints = {svOnly};
    fixedOrder.FillAutoValues(&doc.m_Header);
    // 2900 is the S-velocity of the row with P-velocity 5000 and density 2500, so both results are
    // exact row values.
    EXPECT_DOUBLE_EQ(fixedOrder.m_vBasePoints[0].m_dValue[GPI_CV], 5000);
    EXPECT_DOUBLE_EQ(fixedOrder.m_vBasePoints[0].m_dValue[GPI_DENS], 2500);

    // Without base points the body's own values are completed.
    CPolygon own;
    // The S-velocity 1730 belongs to the row 3000/2200, which supplies the other two values.
    own.m_Info.SetValue(GPI_SV, 1730, true);
    own.UpdateBasePoints(own, doc.m_Header);
    EXPECT_DOUBLE_EQ(own.m_Info.m_dValue[GPI_CV], 3000);
    EXPECT_DOUBLE_EQ(own.m_Info.m_dValue[GPI_DENS], 2200);
}

} // namespace
