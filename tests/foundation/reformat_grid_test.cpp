// Grid resampling: bilinear blending of positive values, nearer-neighbour fallback, edges.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/CString.h"

namespace {
const float M = -9999.99f; // missing value

struct GridCase {
    const char* name;
    std::vector<float> source;
    CSizeN sourceSize;
    CRectR sourceRect;
    CSizeN targetSize;
    CRectR targetRect;
    std::vector<float> expected; // hand-worked values, row after row
    float tolerance;
};

// Source 2 x 2: 1, 3 / 5, 7 over (0,0)-(1,1).
const std::vector<float> SQUARE = {1, 3, 5, 7};
// Source 3 x 2: 10, 20, 30 / 40, 50, 60 over (0,0)-(2,1), linear along x.
const std::vector<float> RAMP = {10, 20, 30, 40, 50, 60};

const GridCase CASES[] = {
    {"Identity", RAMP, CSizeN(3, 2), CRectR(0, 0, 2, 1), CSizeN(3, 2), CRectR(0, 0, 2, 1), RAMP, 1e-4f},
    {"CentreOfSquare",
     SQUARE,
     CSizeN(2, 2),
     CRectR(0, 0, 1, 1),
     CSizeN(2, 2),
     CRectR(0.5, 0.5, 1, 1),
     {4, 5, 6, 7},
     1e-5f},
    // A zero neighbour is never blended: the nearer value is taken.
    {"WeakNeighbourTakesNearer",
     {1, 0, 5, 7},
     CSizeN(2, 2),
     CRectR(0, 0, 1, 1),
     CSizeN(2, 2),
     CRectR(0.4, 0, 0.6, 1),
     {1, 0, 5.8f, 6.2f},
     1e-5f},
    // Past the right edge: the linear trend continues one node, then zeros.
    {"RightEdgeExtrapolation",
     RAMP,
     CSizeN(3, 2),
     CRectR(0, 0, 2, 1),
     CSizeN(5, 2),
     CRectR(0, 0, 4, 1),
     {10, 20, 30, 40, 0, 40, 50, 60, 70, 0},
     2e-2f},
    // Target narrower than the source: each row stops at the target width.
    {"NarrowTarget",
     {1, 2, 3, 4, 5, 6, 7, 8},
     CSizeN(4, 2),
     CRectR(0, 0, 3, 1),
     CSizeN(2, 2),
     CRectR(0, 0, 1, 1),
     {1, 2, 5, 6},
     1e-5f},
    {"NarrowTargetInside",
     {1, 2, 3, 4, 5, 6, 7, 8},
     CSizeN(4, 2),
     CRectR(0, 0, 3, 1),
     CSizeN(3, 2),
     CRectR(1, 0, 2, 1),
     {2, 2.5f, 3, 6, 6.5f, 7},
     1e-5f},
    {"LeftOfSource",
     SQUARE,
     CSizeN(2, 2),
     CRectR(0, 0, 1, 1),
     CSizeN(3, 2),
     CRectR(-1, 0, 1, 1),
     {M, 1, 3, M, 5, 7},
     1e-5f},
    // A row above the source: missing up to the first node past the edge, 0 after.
    {"RowAboveSource",
     SQUARE,
     CSizeN(2, 2),
     CRectR(0, 0, 1, 1),
     CSizeN(4, 3),
     CRectR(0, -1, 3, 1),
     {M, M, M, 0, 1, 3, 5, 0, 5, 7, 9, 0},
     2e-2f},
    // Below the bottom: one extrapolated row, then zero rows.
    {"BottomEdgeExtrapolation",
     SQUARE,
     CSizeN(2, 2),
     CRectR(0, 0, 1, 1),
     CSizeN(2, 4),
     CRectR(0, 0, 1, 3),
     {1, 3, 5, 7, 9, 11, 0, 0},
     2e-2f},
    {"BottomBelowMissingStaysMissing",
     {1, 3, M, 7},
     CSizeN(2, 2),
     CRectR(0, 0, 1, 1),
     CSizeN(2, 3),
     CRectR(0, 0, 1, 2),
     {1, 3, M, 7, M, 11},
     2e-2f},
    {"FirstRowBelowSource",
     SQUARE,
     CSizeN(2, 2),
     CRectR(0, 0, 1, 1),
     CSizeN(2, 2),
     CRectR(0, 2, 1, 3),
     {M, M, 0, 0},
     0},
    // One column: blends along the column only; a tie takes the upper row.
    {"SingleColumn",
     {2, 0, 6},
     CSizeN(1, 3),
     CRectR(0, 0, 1, 2),
     CSizeN(2, 5),
     CRectR(0, 0, 1, 2),
     {2, 2, 2, 2, 0, 0, 0, 0, 6, 6},
     1e-5f},
    {"SingleRow",
     {4, 8},
     CSizeN(2, 1),
     CRectR(0, 0, 1, 1),
     CSizeN(3, 2),
     CRectR(0, 0, 1, 1),
     {4, 6, 8, 4, 6, 8},
     1e-5f},
};

class ReformatGrid : public testing::TestWithParam<GridCase> {};

TEST_P(ReformatGrid, MatchesHandWorkedValues) {
    const GridCase& c = GetParam();
    ASSERT_EQ(c.expected.size(), static_cast<size_t>(c.targetSize.cx * c.targetSize.cy));
    const std::vector<float> before = c.source;
    std::unique_ptr<float[]> out(
        reformat_grid(c.source.data(), c.sourceRect, c.sourceSize, c.targetRect, c.targetSize));
    ASSERT_NE(out, nullptr);
    for (size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "node " << i % c.targetSize.cx << "," << i / c.targetSize.cx);
        if (c.expected[i] == M)
            EXPECT_EQ(out[i], M);
        else
            EXPECT_NEAR(out[i], c.expected[i], c.tolerance);
    }
    EXPECT_EQ(c.source, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReformatGrid, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<GridCase>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
