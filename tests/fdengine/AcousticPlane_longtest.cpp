// An explosion in a homogeneous fluid plane against the closed-form 2.5-D response over larger distances.
#include "AcousticPlane.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AcousticPlaneFar : public testing::TestWithParam<AcousticPlaneCase> {};

TEST_P(AcousticPlaneFar, SpectrumMatchesTheHankelResponse) {
    ExpectHankelResponse(GetParam());
}

// Peak 6 Hz: 1.6 times the peak has 20.8 cells per wavelength; the receivers lie
// one to four peak wavelengths (33 cells) away. Cut-off frequencies of 2.4 Hz
// and 4.8 Hz put 1.8 Hz and 3.6 Hz into the evanescent range.
const AcousticPlaneCase kFarCases[] = {
    {"LineSource",
     170,
     32,
     0.0,
     6.0,
     700,
     8,
     {{33, 0}, {0, -67}, {-70, 70}, {133, 0}, {0, 133}, {94, -94}},
     {0.5, 0.6, 0.8, 1.0, 1.3, 1.6}},
    {"LowCutOff",
     170,
     32,
     2.0 * 3.14159265358979 * 2.4 / kFluidVp,
     6.0,
     800,
     8,
     {{33, 0}, {0, -67}, {-70, 70}, {133, 0}, {94, -94}},
     {0.3, 0.5, 0.6, 0.8, 1.0, 1.3, 1.6}},
    {"HighCutOff",
     170,
     32,
     2.0 * 3.14159265358979 * 4.8 / kFluidVp,
     6.0,
     800,
     8,
     {{33, 0}, {-47, 47}, {0, 100}},
     {0.6, 1.0, 1.3, 1.6}},
};

INSTANTIATE_TEST_SUITE_P(Far, AcousticPlaneFar, testing::ValuesIn(kFarCases),
                         [](const testing::TestParamInfo<AcousticPlaneCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
