// Receiver cells and the weighted readings that fill one trace sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KernelTestPlane.h"

namespace {

TEST(SetReceivers, PairsBecomeCellIndicesAndTheRangeIsPrinted) {
    struct Case {
        const char* name;
        std::vector<int> positions;
        std::vector<int> cells;
        const char* line;
    } cases[] = {
        {"two pairs", {5, 7, 9, 11}, {7 * 13 + 5, 11 * 13 + 9}, "from [5 7] to [9 11] of [13 17]"},
        {"trailing value", {5, 7, 9}, {7 * 13 + 5}, "from [5 7] to [5 7] of [13 17]"},
        {"extremes over all pairs",
         {9, 2, 3, 8, 6, 5},
         {2 * 13 + 9, 8 * 13 + 3, 5 * 13 + 6},
         "from [3 2] to [9 8] of [13 17]"},
        {"empty", {}, {}, "from [-9999 -9999] to [-9999 -9999] of [13 17]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCalc25D calc(13, 17, 0.001f, 10.0f, 10.0f);
        calc.m_vReceivers = {1, 2, 3};
        testing::internal::CaptureStdout();
        calc.SetReceivers(c.positions);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(calc.m_vReceivers, c.cells);
        EXPECT_NE(out.find(std::string("SetReceivers prepared receivers ") + c.line + "\n"),
                  std::string::npos)
            << out;
    }
}

// Receivers at (4, 4) and (2, 6) of a 9 x 9 plane.
struct Readings : ::testing::Test {
    KernelTestPlane p{9, 9};
    std::vector<float> out = std::vector<float>(2, 0.0f);
    void SetUp() override {
        testing::internal::CaptureStdout();
        p.calc.SetReceivers({4, 4, 2, 6});
        testing::internal::GetCapturedStdout();
    }
};

// One value (5, -10) at one cell: the five-point average of the first receiver
// takes a fifth of it when the cell is the receiver or a neighbour along x or z.
TEST_F(Readings, VelocityAveragesTheCellAndItsFourNeighbours) {
    struct Case {
        const char* name;
        int ix, iz;
        std::complex<float> w;
        float expected;
    } cases[] = {
        {"cell, real part", 4, 4, {1, 0}, 1.0f},
        {"left, real part", 3, 4, {1, 0}, 1.0f},
        {"right, negated imaginary part", 5, 4, {0, 1}, 2.0f},
        {"above, scaled", 4, 3, {1000, 0}, 1000.0f},
        {"below, both parts", 4, 5, {2, 1}, 4.0f},
        {"diagonal neighbour", 5, 5, {1, 0}, 0.0f},
        {"two cells away", 6, 4, {1, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.Field(kV2, c.ix, c.iz) = {5, -10};
        out.assign(2, 0.0f);
        p.calc.GetReceiverU(2, c.w, out.data());
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(out[1], 0.0f);
        p.Field(kV2, c.ix, c.iz) = 0.0f;
    }
}

TEST_F(Readings, ReadingsAccumulateAndSelectTheirComponent) {
    p.Field(kV3, 2, 6) = {10, 0};
    p.Field(kV1, 2, 6) = {-5, 0};
    p.calc.GetReceiverU(3, {1, 0}, out.data());
    p.calc.GetReceiverU(3, {1, 0}, out.data());
    EXPECT_EQ(out[1], 4.0f);
    p.calc.GetReceiverU(1, {1, 0}, out.data());
    EXPECT_EQ(out[1], 3.0f);
}

TEST_F(Readings, SingleStressComponentIsFoundEitherWayRound) {
    p.Field(kT13, 4, 5) = {5, 0};
    p.calc.GetReceiverTau(1, 3, {1, 0}, out.data());
    p.calc.GetReceiverTau(3, 1, {1, 0}, out.data());
    EXPECT_EQ(out[0], 2.0f);
}

// Mean normal stress at the receiver cell alone: Re(w (t11 + t22 + t33)) / 3.
TEST_F(Readings, MeanNormalStressReadsTheCellOnly) {
    p.Field(kT11, 4, 4) = {3, 6};
    p.Field(kT22, 4, 4) = {6, -3};
    p.Field(kT33, 4, 4) = {3, 0};
    p.Field(kT11, 5, 4) = {100, 100};
    p.Field(kT33, 4, 3) = {100, 100};
    p.calc.GetReceiverTauNorm({2, 1}, out.data());
    EXPECT_EQ(out[0], 7.0f);
    p.calc.GetReceiverTauNorm({0, 1}, out.data());
    EXPECT_EQ(out[0], 6.0f);
}

// A receiver on the first or last row has no neighbour on one side; it reads
// nothing rather than memory outside the wavefield.
TEST_F(Readings, ReceiverWithoutNeighboursReadsNothing) {
    testing::internal::CaptureStdout();
    p.calc.SetReceivers({0, 0, 8, 8});
    testing::internal::GetCapturedStdout();
    p.Field(kV1, 0, 0) = {5, 0};
    p.Field(kV1, 8, 8) = {5, 0};
    p.calc.GetReceiverU(1, {1, 0}, out.data());
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

} // namespace
