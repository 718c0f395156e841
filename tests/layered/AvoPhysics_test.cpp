// The AVO coefficients of layer stacks against closed forms: the displacement
// Zoeppritz coefficients of two half-spaces, normal incidence, the SH
// coefficient, a thin layer against the two-interface (Airy) sum, and the
// phase that the top layer adds.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"

namespace {

const Medium kUpper{2000, 1000, 2000};
const Medium kLower{3000, 1700, 2300};

// Rounding of the table (0.001) plus the 0.001 the mode adds to epsilon,
// delta and gamma to keep the S modes apart.
const double kAmplitudeTolerance = 0.002;

std::vector<AvoRecord> Tabulate(const CAvoTask& task, std::vector<LayerSpec> layers, float f) {
    auto profile = MakeProfile(layers);
    PrepareAvoProfile(*profile);
    std::vector<AvoRecord> records;
    EXPECT_EQ(haskel_step(f, task, *profile, records), task.Angles());
    return records;
}

double Amplitude(const AvoRecord& r, int k) {
    return r[size_t(2 * k + 2)];
}

// Length of the two S-mode coefficients: the incident wave excites one of
// them, whichever order the split gives the two.
double SAmplitude(const AvoRecord& r, int first) {
    return std::hypot(Amplitude(r, first), Amplitude(r, first + 1));
}

// Rows of the six coefficients: transmitted P, S, S below, reflected P, S, S
// above.
TEST(AvoHalfSpaces, MatchDisplacementZoeppritzBelowCriticalAngle) {
    const CAvoTask task = PTask(0, 35, 5); // critical angle 41.8 degrees
    const std::vector<AvoRecord> records = Tabulate(task, {{kUpper, 300}, {kLower, 300}}, 20);
    ASSERT_EQ(records.size(), 8u);
    for (size_t r = 0; r < records.size(); r++) {
        const double angle = task.Angle(int(r));
        SCOPED_TRACE(angle);
        const PCoefficients z = ZoeppritzP(kUpper, kLower, std::sin(angle * M_PI / 180) / kUpper.vp);
        EXPECT_EQ(records[r][0], float(angle)) << "incidence angle in the upper medium";
        EXPECT_NEAR(Amplitude(records[r], 3), std::abs(z.Rpp), kAmplitudeTolerance);
        EXPECT_NEAR(SAmplitude(records[r], 4), std::abs(z.Rps), kAmplitudeTolerance);
        EXPECT_NEAR(Amplitude(records[r], 0), std::abs(z.Tpp), kAmplitudeTolerance);
        EXPECT_NEAR(SAmplitude(records[r], 1), std::abs(z.Tps), kAmplitudeTolerance);
    }
}

// Fractional angle steps near the critical angle, where the coefficient
// changes fast: every record belongs to its own angle.
TEST(AvoHalfSpaces, FractionalAnglesEachGetTheirOwnSlowness) {
    const CAvoTask task = PTask(36, 39, 0.5f);
    const std::vector<AvoRecord> records = Tabulate(task, {{kUpper, 300}, {kLower, 300}}, 20);
    ASSERT_EQ(records.size(), 7u);
    for (size_t r = 0; r < records.size(); r++) {
        const double angle = task.Angle(int(r));
        SCOPED_TRACE(angle);
        const PCoefficients z = ZoeppritzP(kUpper, kLower, std::sin(angle * M_PI / 180) / kUpper.vp);
        EXPECT_NEAR(Amplitude(records[r], 3), std::abs(z.Rpp), kAmplitudeTolerance);
    }
}

TEST(AvoHalfSpaces, NormalIncidenceIsImpedanceContrast) {
    const struct {
        const char* name;
        Medium upper, lower;
    } cases[] = {{"harder below", kUpper, kLower},
                 {"softer below", kLower, kUpper},
                 {"density contrast only", {2500, 1400, 1800}, {2500, 1400, 2600}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AvoRecord> records = Tabulate(PTask(0, 0, 1), {{c.upper, 200}, {c.lower, 200}}, 15);
        ASSERT_EQ(records.size(), 1u);
        const double z1 = c.upper.rho * c.upper.vp, z2 = c.lower.rho * c.lower.vp;
        EXPECT_NEAR(Amplitude(records[0], 3), std::fabs(z2 - z1) / (z2 + z1), 0.0011);
        EXPECT_NEAR(Amplitude(records[0], 0), 2 * z1 / (z2 + z1), 0.0011);
        EXPECT_EQ(records[0][0], 0.0f);
    }
}

// Without attenuation the half-spaces' coefficients do not depend on
// frequency; with it the transmitted wave weakens as the frequency rises.
TEST(AvoHalfSpaces, FrequencyEntersOnlyThroughAttenuation) {
    const CAvoTask task = PTask(0, 30, 10);
    const std::vector<AvoRecord> low = Tabulate(task, {{kUpper, 300}, {kLower, 300}}, 2);
    const std::vector<AvoRecord> high = Tabulate(task, {{kUpper, 300}, {kLower, 300}}, 61);
    for (size_t r = 0; r < low.size(); r++)
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(Amplitude(low[r], k), Amplitude(high[r], k), 0.0011) << "angle " << r << " row " << k;

    LayerSpec lossyLower{kLower, 300, 20, 10};
    const std::vector<AvoRecord> lossyLow = Tabulate(task, {{kUpper, 300}, lossyLower}, 2);
    const std::vector<AvoRecord> lossyHigh = Tabulate(task, {{kUpper, 300}, lossyLower}, 61);
    EXPECT_LT(Amplitude(lossyHigh[0], 0), Amplitude(lossyLow[0], 0) - 0.1) << "Tpp through 300 m with Q = 20";
}

// SH incidence (type 2, the faster S mode off the vertical): the reflected and
// transmitted S energy stays in the SH modes and no P is made.
TEST(AvoHalfSpaces, ShCoefficientMatchesClosedForm) {
    CAvoTask task = PTask(0, 30, 5);
    task.waveType = 2;
    const std::vector<AvoRecord> records = Tabulate(task, {{kUpper, 300}, {kLower, 300}}, 20);
    for (size_t r = 1; r < records.size(); r++) {
        const double angle = task.Angle(int(r));
        SCOPED_TRACE(angle);
        const double p = std::sin(angle * M_PI / 180) / kUpper.vs;
        EXPECT_NEAR(SAmplitude(records[r], 4), std::abs(ReflectionSH(kUpper, kLower, p)),
                    kAmplitudeTolerance);
        EXPECT_LT(Amplitude(records[r], 3), 0.0011) << "no reflected P";
        EXPECT_LT(Amplitude(records[r], 0), 0.0011) << "no transmitted P";
    }
}

// A 30 m layer between two half-spaces at normal incidence: its
// reverberations make the reflection swing with frequency as the Airy sum.
TEST(AvoThinLayer, MatchesAiryFormulaOverFrequency) {
    const Medium thin{3200, 1800, 2400};
    const Medium base{2600, 1500, 2200};
    auto profile = MakeProfile({{kUpper, 104}, {thin, 30}, {base, 466}});
    PrepareAvoProfile(*profile);
    const CAvoTask task = PTask(0, 0, 1);
    double smallest = 1, largest = 0;
    for (float f = 1; f <= 60; f += 3) {
        SCOPED_TRACE(f);
        std::vector<AvoRecord> records;
        haskel_step(f, task, *profile, records);
        const double expected = std::abs(AiryReflection(kUpper, thin, 30, base, f));
        EXPECT_NEAR(Amplitude(records[0], 3), expected, kAmplitudeTolerance);
        smallest = std::min(smallest, expected);
        largest = std::max(largest, expected);
    }
    EXPECT_GT(largest - smallest, 0.1) << "the frequencies span the layer's resonance";
}

// A tilted anisotropic top layer is faster off the vertical than its fan's
// first half (built from the vertical velocity) reaches: the whole fan gives
// every angle its slowness. Angles beyond the fan (above 90 degrees) get no
// coefficients rather than those of another angle.
TEST(AvoFan, EveryAngleOfAnAnisotropicTopLayer) {
    auto profile = MakeProfile({{kUpper, 300}, {kLower, 300}});
    profile->epsilon[0] = 0.15f;
    profile->tilt[0] = 30;
    PrepareAvoProfile(*profile);
    const CAvoTask task = PTask(30, 40, 2);
    std::vector<AvoRecord> records;
    testing::internal::CaptureStdout();
    haskel_step(8, task, *profile, records);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (size_t r = 0; r < records.size(); r++) {
        EXPECT_EQ(records[r][0], task.Angle(int(r)));
        EXPECT_TRUE(std::isfinite(Amplitude(records[r], 3)));
    }

    testing::internal::CaptureStdout();
    haskel_step(8, PTask(95, 96, 1), *profile, records);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no P wave at incidence angles from 95"),
              std::string::npos);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][0], 96);
    EXPECT_TRUE(std::isnan(Amplitude(records[1], 3)));
}

// The reflection at the top of a 300 m layer carries the two-way phase
// 2 omega h / vp: the phase difference between frequencies (atan2 degrees,
// whole) follows it with one sign.
TEST(AvoPhase, TwoWayPhaseOfTopLayer) {
    const CAvoTask task = PTask(0, 0, 1);
    auto profile = MakeProfile({{kUpper, 300}, {kLower, 300}});
    PrepareAvoProfile(*profile);
    auto phaseAt = [&](float f) {
        std::vector<AvoRecord> records;
        haskel_step(f, task, *profile, records);
        const float reflected = records[0][9]; // phase of row 3
        EXPECT_GE(reflected, -180.0f);
        EXPECT_LE(reflected, 180.0f);
        return double(reflected);
    };
    auto wrap = [](double d) { return d - 360 * std::floor((d + 180) / 360); };
    const double base = phaseAt(1);
    int sign = 0;
    for (float f = 1.5f; f <= 9; f += 1.25f) {
        SCOPED_TRACE(f);
        const double travel = 2 * 2 * 180.0 * (f - 1) * 300 / kUpper.vp; // degrees
        const double seen = wrap(phaseAt(f) - base);
        const double plus = std::fabs(wrap(seen - travel)), minus = std::fabs(wrap(seen + travel));
        if (sign == 0) sign = plus < minus ? 1 : -1;
        EXPECT_LT(sign > 0 ? plus : minus, 1.01) << "seen " << seen << ", travel " << travel;
    }
}

TEST(AvoPhase, WholeDegreesInAtan2Convention) {
    const struct {
        complex_f z;
        int degrees;
    } cases[] = {{{1, 0}, 0},      {{0, 2}, 90},       {{-3, 0}, 180},       {{0, -1}, -90},
                 {{-1, -1}, -135}, {{0.5f, 0.5f}, 45}, {{-2, 1.1547f}, 150}, {{0, 0}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(AvoPhaseDegrees(c.z), c.degrees) << c.z;
    EXPECT_EQ(AvoPhaseDegrees(complex_f(NAN, 1)), 0);
}

} // namespace
