// The planes of a run are exactly the |k2| values that the synthesis reads,
// for ranges on one side of zero, touching it or crossing it unevenly, and
// with use flags indexed like the synthesis.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/RunControl.h"

namespace {

// The number text of each plane's gather file name.
std::vector<std::string> PlaneNames(double first, double last, int n, const bool* flags = nullptr) {
    std::vector<std::string> names;
    for (const PlaneK2& p : PlaneK2List(first, last, n, flags)) {
        const std::string name = GetTempGathFileName("reUx", p.k2).GetString();
        names.push_back(name.substr(name.find("k2=") + 3, name.find(')') - name.find("k2=") - 3));
    }
    return names;
}

} // namespace

TEST(K2Sampling, SynthesisValuesRunFromFirstToLast) {
    EXPECT_EQ(SynthesisK2(0, -0.01, 0.02, 7), -0.01);
    EXPECT_EQ(SynthesisK2(6, -0.01, 0.02, 7), 0.02);
    EXPECT_DOUBLE_EQ(SynthesisK2(2, -0.01, 0.02, 7), 0.0);
    EXPECT_EQ(SynthesisK2(0, 0.003, 0.02, 1), 0.003);
}

TEST(K2Sampling, PlanesAreTheMagnitudesOfTheSynthesisValues) {
    CRunGlobalsGuard guard;
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "M");
    g_Doc.m_ExplPoints.SetCurPoint(1);
    struct Case {
        const char* name;
        double first, last;
        int n;
        std::vector<std::string> planes;
    };
    const Case cases[] = {
        // Both on one side of zero: every value is a plane.
        {"positive", 0.002, 0.01, 5, {"0.002", "0.004", "0.006", "0.008", "0.01"}},
        // Crossing zero unevenly: -0.01 .. 0.02 in steps of 0.005; +-0.005 and
        // +-0.01 share their planes.
        {"unevenAcrossZero", -0.01, 0.02, 7, {"0", "0.005", "0.01", "0.015", "0.02"}},
        // Symmetric: each plane serves k and -k.
        {"symmetric", -0.01, 0.01, 5, {"0", "0.005", "0.01"}},
        {"single", 0.003, 0.003, 1, {"0.003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaneNames(c.first, c.last, c.n), c.planes);
    }
}

TEST(K2Sampling, ARangeStartingAtZeroKeepsItsFullSampling) {
    CRunGlobalsGuard guard;
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "M");
    g_Doc.m_ExplPoints.SetCurPoint(1);
    // 0 .. 0.01 with 127 values: 127 planes 0.01/126 apart, not a folded 64.
    const std::vector<std::string> names = PlaneNames(0.0, 0.01, 127);
    ASSERT_EQ(names.size(), 127u);
    EXPECT_EQ(names[1], "0.00007"); // 0.0000794 cut to five decimals
    EXPECT_EQ(names[63], "0.005");
    EXPECT_EQ(names[126], "0.01");
    // -0.01 .. 0.01 with 127 values folds onto 64 planes.
    EXPECT_EQ(PlaneNames(-0.01, 0.01, 127).size(), 64u);
}

TEST(K2Sampling, UseFlagsSelectPlanesByTheSynthesisIndex) {
    CRunGlobalsGuard guard;
    std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "M");
    g_Doc.m_ExplPoints.SetCurPoint(1);
    // -0.01 .. 0.02 in 7 values: indices 0, 3 and 6 are -0.01, 0.005 and 0.02.
    const bool flags[7] = {true, false, false, true, false, false, true};
    EXPECT_EQ(PlaneNames(-0.01, 0.02, 7, flags), (std::vector<std::string>{"0.005", "0.01", "0.02"}));
    const std::vector<PlaneK2> planes = PlaneK2List(-0.01, 0.02, 7, flags);
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(planes[0].index, 3);
    EXPECT_EQ(planes[1].index, 0);
    EXPECT_EQ(planes[2].index, 6);
}
