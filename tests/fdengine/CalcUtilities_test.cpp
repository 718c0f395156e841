// Profile and azimuth coordinates, component names, run-time estimate and material smoothing.
#include "fdengine/Calc25D.h"
#include "PmlFlagGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the calculator's helper functions against numbers worked out by hand, setting its public
// members directly. The coordinate, name, run-time and area tests need no AllocateMemory, as they
// depend on settings alone. The smoothing tests share a fixture that allocates a small plane; they
// fill the model array with a known pattern, run one pass and compare single rows, columns or the
// whole model with the expected state. Refused calls are checked both for their return value and
// for leaving the model untouched.
TEST(ProfileCoordinates, AlongTheProfileLineAndBack) {
    CCalc25D calc(5, 4, 1e-3f, 10.0f, 10.0f);
    // Profile from (10, 20) towards (13, 24): direction (0.6, 0.8).
    calc.m_bProfile = true;
    calc.m_dProfileLeft = 10.0;
    calc.m_dProfileTop = 20.0;
    calc.m_dProfileCos = 0.6;
    calc.m_dProfileSin = 0.8;
    // x runs along the profile and y across it: mapX = 10 + 0.6 x - 0.8 y and mapY = 20 + 0.8 x +
    // 0.6 y. The last row gives 10 - 1.5 - 3.2 = 5.3 and 20 - 2 + 2.4 = 20.4.
    struct Row {
        double x, y, mapX, mapY;
    } const rows[] = {{5, 0, 13, 24}, {0, 1, 9.2, 20.6}, {0, 0, 10, 20}, {-2.5, 4, 5.3, 20.4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
        CPointR map, back;
        calc.PtModelToProf(CPointR(r.x, r.y), map);
        EXPECT_NEAR(map.x, r.mapX, 1e-12);
        EXPECT_NEAR(map.y, r.mapY, 1e-12);
        calc.PtProfToModel(map, back);
        EXPECT_NEAR(back.x, r.x, 1e-12);
        EXPECT_NEAR(back.y, r.y, 1e-12);
    }
    // The origin and direction stay set, so the flag alone has to turn the mapping off. Both
    // coordinates are exact in binary and can be compared with EXPECT_EQ.
    calc.m_bProfile = false;
    CPointR same;
    calc.PtModelToProf(CPointR(7.5, -3.25), same);
    EXPECT_EQ(same.x, 7.5);
    EXPECT_EQ(same.y, -3.25);
}

TEST(ProfileCoordinates, AzimuthRotationMovesSourceOrReceiver) {
    CCalc25D calc(5, 4, 1e-3f, 10.0f, 10.0f);
    const CPointR source(100, 0), receiver(40, 0);
    CPointR s, r;
    // The rotation flag has not been set yet, so both points are expected back as given.
    calc.PtModelToAzim(source, receiver, s, r);
    EXPECT_EQ(s.x, 100.0);
    EXPECT_EQ(r.x, 40.0);

    calc.m_b3dRotation = true;
    struct Row {
        float azimuth;
        bool variant;
        double x, y; // the moved point: 40 + 60 cos a, 60 sin a
    } const rows[] = {{90.0f, false, 40.0, 60.0},
                      {90.0f, true, 40.0, 60.0},
                      {30.0f, false, 40.0 + 30.0 * std::sqrt(3.0), 30.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.azimuth << (row.variant ? " variant" : ""));
        calc.m_fAzimuth = row.azimuth;
        calc.m_bAzimuthVariant = row.variant;
        calc.PtModelToAzim(source, receiver, s, r);
        // The variant flag selects which output moves. The other one has to equal its input
        // exactly, so it is compared without a tolerance.
        const CPointR& moved = row.variant ? r : s;
        const CPointR& kept = row.variant ? s : r;
        const CPointR& original = row.variant ? source : receiver;
        EXPECT_NEAR(moved.x, row.x, 1e-4); // cos and sin are rounded to float
        EXPECT_NEAR(moved.y, row.y, 1e-4);
        EXPECT_EQ(kept.x, original.x);
        EXPECT_EQ(kept.y, original.y);
    }
}

TEST(ComponentNames, BySourceDirection) {
    CCalc25D calc(5, 4, 1e-3f, 10.0f, 10.0f);
    // The first letter follows the source type: 1 to 3 and 4 to 6 both run X, Y, Z, and 0, 7 and
    // 10 give U. The second follows the component: x, y, z, c for 1 to 4. Components outside that
    // range give "25" whatever the type.
    struct Row {
        int type, component;
        const char* expected;
    } const rows[] = {
        {0, 2, "Uy"}, {1, 2, "Xy"}, {6, 2, "Zy"}, {7, 2, "Uy"}, {10, 4, "Uc"}, {4, 1, "Xx"},
        {5, 3, "Yz"}, {2, 4, "Yc"}, {3, 4, "Zc"}, {3, 5, "25"}, {0, 0, "25"},  {0, -3, "25"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " component " << r.component);
        calc.m_nSourceType = r.type;
        // Compares characters, not addresses. The returned string is a temporary, so its buffer
        // may be used only within this expression.
        EXPECT_STREQ(calc.GetComponentStr(r.component).GetString(), r.expected);
    }
}

TEST(RunTimeEstimate, FromTimingSeriesAndCounters) {
    CCalc25D calc(20, 10, 1e-3f, 10.0f, 10.0f);
    // With no samples in any series the estimate is zero, not an error.
    EXPECT_EQ(calc.GetEstimatedTimeInMinutes(0, 10), 0.0);

    // Only the extra series (mean 2e-3 s per cell) over 200 cells, planes 4 to
    // 10: 2e-3 * 200 * 6 / 60 = 0.04 min.
    calc.m_avgExtraTime.AddSample(1e-3);
    calc.m_avgExtraTime.AddSample(3e-3);
    // Has to come before the plane and set-up samples below, since the series accumulate and would
    // add their own terms.
    EXPECT_NEAR(calc.GetEstimatedTimeInMinutes(4, 10), 0.04, 1e-12);

    // Plane times of 60 s and 120 s (mean 90 s), one set-up of 30 s, counters
    // (2, 3, 1, 0), planes 2 of 4: 0.75 + 0.015*3*2 + 3*(0.5 + 1.5) = 6.84 min.
    calc.m_avgPlaneTime.AddSample(60.0);
    calc.m_avgPlaneTime.AddSample(120.0);
    calc.m_avgInitTime.AddSample(30.0);
    calc.m_nEstimateCounts[0] = 2;
    calc.m_nEstimateCounts[1] = 3;
    calc.m_nEstimateCounts[2] = 1;
    calc.m_nEstimateCounts[3] = 0;
    EXPECT_NEAR(calc.GetEstimatedTimeInMinutes(2, 4), 6.84, 1e-12);
    // No planes: only the set-up terms, 0.09 + 6 min, and no division by zero.
    EXPECT_NEAR(calc.GetEstimatedTimeInMinutes(0, 0), 6.09, 1e-12);
}

TEST(ExtendedArea, ShrinksTheGridAreaByTheBorder) {
    CCalc25D calc(20, 10, 1e-3f, 10.0f, 12.5f);
    // Five cells are 50 m in x and 62.5 m in z. The unequal spacings make a mix-up of the axes
    // visible: left is -100 + 50 and bottom is 600 - 62.5.
    calc.m_nBorder = 5;
    calc.SetExtendedArea(CRectR(-100.0, 0.0, 1000.0, 600.0));
    EXPECT_EQ(calc.m_rcArea.left, -50.0);
    EXPECT_EQ(calc.m_rcArea.right, 950.0);
    EXPECT_EQ(calc.m_rcArea.top, 62.5);
    EXPECT_EQ(calc.m_rcArea.bottom, 537.5);
}

// A 6 x 5 plane with a border of one cell: rows and columns 1 to 3 are smoothed.
class Smoothing : public testing::Test {
  protected:
    static constexpr int kNx = 6;
    static constexpr int kNz = 5;
    // Members are constructed in declaration order and destroyed in reverse, so the guard has to
    // stay above calc to outlive it.
    PmlFlagGuard pmlOff{false};
    CCalc25D calc{kNx, kNz, 1e-3f, 10.0f, 10.0f};

    void SetUp() override {
        calc.m_nBorder = 1;
        // A failure here keeps the test body from running on missing arrays.
        ASSERT_TRUE(calc.AllocateMemory());
    }
    // slot points at the wanted modulus in cell 0, and the same modulus of the next cell lies 22
    // floats on.
    float& At(float* slot, int ix, int iz) { return slot[22 * (iz * kNx + ix)]; }
    std::vector<float> Row(float* slot, int iz) {
        std::vector<float> v;
        for (int ix = 0; ix < kNx; ++ix)
            v.push_back(At(slot, ix, iz));
        return v;
    }
    std::vector<float> Model() { return std::vector<float>(calc.m_pModel, calc.m_pModel + 22 * kNx * kNz); }
};

TEST_F(Smoothing, AlongXKeepsTheUnsmoothedLeftNeighbour) {
    float* c11 = *calc.GetA(1, 1);
    const float pattern[kNx] = {1, 4, 1, 4, 1, 4};
    // The factor iz + 1 makes the rows differ, so a value taken from the wrong row would show.
    for (int iz = 0; iz < kNz; ++iz)
        for (int ix = 0; ix < kNx; ++ix)
            At(c11, ix, iz) = pattern[ix] * (iz + 1);
    ASSERT_TRUE(calc.AvgX(c11, 1, 4));
    // The row was 2 8 2 8 2 8. Column 1 becomes (2 + 8 + 2) / 3 = 4, and column 2 becomes (8 + 2 +
    // 8) / 3 = 6 with the old 8 on its left; the new 4 would give 4.67. Column 4 keeps its 2
    // because the end of the range is exclusive.
    EXPECT_EQ(Row(c11, 1), (std::vector<float>{2, 4, 6, 4, 2, 8}));
    EXPECT_EQ(Row(c11, 0), (std::vector<float>{1, 4, 1, 4, 1, 4})); // border rows stay
    EXPECT_EQ(Row(c11, 4), (std::vector<float>{5, 20, 5, 20, 5, 20}));
}

TEST_F(Smoothing, AlongZUsesTheValuesBeforeThePass) {
    float* c33 = *calc.GetA(3, 3);
    const float column[kNz] = {3, 0, 3, 0, 6};
    for (int iz = 0; iz < kNz; ++iz)
        for (int ix = 0; ix < kNx; ++ix)
            At(c33, ix, iz) = column[iz] + ix;
    // The end column is exclusive here too. Reusing the smoothed row 1 would turn row 2 into (2 +
    // 3 + 0) / 3 + 2 = 3.67 instead of 3.
    ASSERT_TRUE(calc.AvgY(c33, 2, 3));
    // Column 2 only: rows 1 to 3 from (3, 0, 3), (0, 3, 0), (3, 0, 6), plus 2.
    const float expected[kNz] = {5, 4, 3, 5, 8};
    for (int iz = 0; iz < kNz; ++iz) {
        EXPECT_FLOAT_EQ(At(c33, 2, iz), expected[iz]) << iz;
        EXPECT_EQ(At(c33, 1, iz), column[iz] + 1) << iz;
        EXPECT_EQ(At(c33, 3, iz), column[iz] + 3) << iz;
    }
}

TEST_F(Smoothing, RefusedRangesChangeNothing) {
    // The pattern must vary between cells, as a uniform model would look unchanged even after a
    // pass that ran.
    for (int i = 0; i < 22 * kNx * kNz; ++i)
        calc.m_pModel[i] = static_cast<float>(i % 7);
    const std::vector<float> before = Model();
    // In turn: a start in the border column, an end of 5 where 4 is still accepted, an empty range
    // and a reversed one.
    struct Row {
        int x1, x2;
    } const rows[] = {{0, 3}, {1, kNx - 1}, {3, 3}, {4, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x1 << ".." << r.x2);
        EXPECT_FALSE(calc.Avg5(r.x1, r.x2));
        EXPECT_FALSE(calc.AvgX(Ro, r.x1, r.x2));
        EXPECT_FALSE(calc.AvgY(Ro, r.x1, r.x2));
    }
    EXPECT_FALSE(calc.AvgX(nullptr, 1, 3));
    EXPECT_EQ(Model(), before);

    // Counter-check: an accepted range does alter this pattern, so the equality above is not
    // trivially true.
    EXPECT_TRUE(calc.Avg5(1, 4));
    EXPECT_NE(Model(), before);
}

TEST_F(Smoothing, NoRowsInsideTheBorderIsNotAnError) {
    calc.m_nBorder = 3; // rows 3 to 1: none
    for (int i = 0; i < 22 * kNx * kNz; ++i)
        calc.m_pModel[i] = static_cast<float>(i % 5);
    const std::vector<float> before = Model();
    // A true result therefore does not mean that a value was changed.
    EXPECT_TRUE(calc.Avg5(1, 4));
    EXPECT_EQ(Model(), before);
}

TEST_F(Smoothing, CopyDataToCopiesTheWholeCell) {
    // Each float holds its own index, so a copied value tells which cell and slot it came from.
    for (int i = 0; i < 22 * kNx * kNz; ++i)
        calc.m_pModel[i] = static_cast<float>(i);
    // SetPos chooses the source, cell 1 * 6 + 4 = 10, and the arguments of CopyDataTo name the
    // target, cell 3 * 6 + 1 = 19.
    calc.SetPos(4, 1);
    ASSERT_TRUE(calc.CopyDataTo(1, 3));
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(calc.m_pModel[22 * (3 * kNx + 1) + k], static_cast<float>(22 * (1 * kNx + 4) + k)) << k;
    const std::vector<float> before = Model();
    // Column 6 of row 0 has the same index as column 0 of row 1, so without a check on x the copy
    // would land inside the array and overwrite a valid cell. The two row cases would fall outside
    // the array.
    EXPECT_FALSE(calc.CopyDataTo(kNx, 0));
    EXPECT_FALSE(calc.CopyDataTo(0, -1));
    EXPECT_FALSE(calc.CopyDataTo(0, kNz));
    EXPECT_EQ(Model(), before);
}

} // namespace
