// An explosion in a homogeneous fluid plane against the closed-form 2.5-D response, and the layer's
// absorption.
#include "AcousticPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

class AcousticPlane : public testing::TestWithParam<AcousticPlaneCase> {};

TEST_P(AcousticPlane, SpectrumMatchesTheHankelResponse) {
    ExpectHankelResponse(GetParam());
}

// Peak 8 Hz: the top of the compared band, 1.6 times the peak, has 15.6 cells
// per wavelength; the receivers lie one and two peak wavelengths (25 cells)
// away, along an axis and along the diagonal. The crossline wave number puts
// the plane's cut-off at 4 Hz, so 3.2 Hz is an evanescent component.
const AcousticPlaneCase kQuickCases[] = {
    {"LineSource",
     70,
     20,
     0.0,
     8.0,
     300,
     4,
     {{25, 0}, {0, -45}, {-18, 18}, {32, 32}},
     {0.6, 0.8, 1.0, 1.3, 1.6}},
    {"CrosslineWave",
     70,
     20,
     2.0 * 3.14159265358979 * 4.0 / kFluidVp,
     8.0,
     400,
     3,
     {{25, 0}, {0, -45}, {-18, 18}, {32, 32}},
     {0.4, 0.6, 0.8, 1.0, 1.3, 1.6}},
};

INSTANTIATE_TEST_SUITE_P(Quick, AcousticPlane, testing::ValuesIn(kQuickCases),
                         [](const testing::TestParamInfo<AcousticPlaneCase>& info) {
                             return std::string(info.param.name);
                         });

// Largest magnitude of a trace.
float PeakOf(const std::vector<float>& t, int receivers, int r) {
    float peak = 0.0f;
    for (size_t i = r; i < t.size(); i += receivers)
        peak = std::max(peak, std::fabs(t[i]));
    return peak;
}

TEST(AcousticPlaneLayer, AbsorbsTheWaveReachingTheBoundary) {
    // Receivers 5 cells short of the inner edge of the 20-cell layer of a
    // 101 x 101 plane. The same receivers, relative to the source, in a
    // 201 x 201 plane see no boundary within the record, so the difference of
    // the two records is what the boundary sends back. The layer returns about
    // 0.04 % to 0.07 % of the direct wave's peak; 0.2 % is allowed, while a
    // layer with a tenth of its damping returns 10 % to 60 %.
    const std::vector<std::pair<int, int>> offsets = {{0, 25}, {-25, 0}, {18, -18}, {25, 25}};
    const double peakFreq = 10.0; // 20 cells per wavelength at the peak
    const int steps = 300;
    auto place = [&](int centre) {
        std::vector<std::pair<int, int>> r;
        for (const auto& o : offsets)
            r.push_back({centre + o.first, centre + o.second});
        return r;
    };
    bool okSmall = false, okLarge = false;
    const std::vector<float> small =
        FluidPlaneTraces(101, 101, 20, {50, 50}, place(50), peakFreq, steps, 4, okSmall);
    const std::vector<float> large =
        FluidPlaneTraces(201, 201, 20, {100, 100}, place(100), peakFreq, steps, 4, okLarge);
    ASSERT_TRUE(okSmall && okLarge);
    ASSERT_EQ(small.size(), large.size());
    std::vector<float> reflected(small.size());
    for (size_t i = 0; i < small.size(); ++i)
        reflected[i] = small[i] - large[i];
    const int receivers = static_cast<int>(offsets.size());
    for (int r = 0; r < receivers; ++r) {
        const float direct = PeakOf(large, receivers, r);
        ASSERT_GT(direct, 0.0f);
        EXPECT_LT(PeakOf(reflected, receivers, r) / direct, 2e-3f) << "receiver " << r;
    }
}

} // namespace
