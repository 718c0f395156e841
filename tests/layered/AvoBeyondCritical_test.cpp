// The AVO coefficients against an independent boundary-condition solve of
// the same stacks, over the whole range of incidence: past the critical
// angle, where the transmitted P wave is evanescent and must decay, and
// through a fast layer in which the P and S waves tunnel.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ElasticStack.h"
#include "LayeredTestSupport.h"

namespace {

const Medium kSlow{3000, 1730, 2200};
const Medium kFast{4000, 2310, 2350}; // critical angle 48.6 degrees from kSlow
const Medium kFastLayer{6000, 3800, 2600};

// Rounding of the table (0.001) and single precision.
const double kModulusTolerance = 0.005;
const double kPhaseTolerance = 3; // degrees, beside whole-degree rounding

// The table of the isotropic media of the stack. The mode makes every layer
// slightly anisotropic (0.001 added to epsilon, delta and gamma) to keep its
// two S modes apart; epsilon and delta are taken back here, so that the P and
// SV waves see exactly the media of the reference, while gamma still parts
// the SH modes, which a P wave does not excite.
std::vector<AvoRecord> Tabulate(const CAvoTask& task, const std::vector<StackMedium>& stack, float f) {
    std::vector<LayerSpec> layers;
    for (const StackMedium& m : stack)
        layers.push_back({m.medium, m.thickness});
    auto profile = MakeProfile(layers);
    PrepareAvoProfile(*profile);
    for (int i = 0; i < profile->n; i++)
        profile->epsilon[i] = profile->delta[i] = 0;
    std::vector<AvoRecord> records;
    EXPECT_EQ(haskel_step(f, task, *profile, records), task.Angles());
    return records;
}

std::complex<double> Coefficient(const AvoRecord& r, int k) {
    return std::polar(double(r[size_t(2 * k + 2)]), double(r[size_t(2 * k + 3)]) * M_PI / 180);
}

// The SV coefficient of a triple: the incident P excites one of its two S
// modes (the SH one stays at 0), whichever order the split gives them.
std::complex<double> SvCoefficient(const AvoRecord& r, int first) {
    const std::complex<double> a = Coefficient(r, first), b = Coefficient(r, first + 1);
    return std::abs(a) >= std::abs(b) ? a : b;
}

double PhaseDifference(std::complex<double> a, std::complex<double> b) {
    return std::fabs(std::arg(a / b)) * 180 / M_PI;
}

typedef std::complex<double> StackCoefficients::*Wave;

void ExpectCoefficient(std::complex<double> seen, const StackCoefficients& reference, Wave wave,
                       const char* name) {
    const std::complex<double> want = reference.*wave;
    EXPECT_NEAR(std::abs(seen), std::abs(want), kModulusTolerance) << name << " " << seen << " want " << want;
    // A phase is only defined for a coefficient that the table shows.
    if (std::abs(want) > 0.02) {
        EXPECT_LT(PhaseDifference(seen, want), kPhaseTolerance + 0.5)
            << name << " " << seen << " want " << want;
    }
}

// Every record of the table at 20 and 50 Hz against the boundary-condition
// solve (solve) at the slowness of its incident wave of velocity incident.
template <class Solve>
void ExpectTablesMatch(const CAvoTask& task, const std::vector<StackMedium>& stack, double incident, Solve solve) {
    for (float f : {20.0f, 50.0f}) {
        const std::vector<AvoRecord> records = Tabulate(task, stack, f);
        ASSERT_EQ(records.size(), 86u);
        for (size_t r = 0; r < records.size(); r++) {
            const double angle = task.Angle(int(r));
            SCOPED_TRACE(testing::Message() << f << " Hz, " << angle << " degrees");
            const StackCoefficients want = solve(stack, std::sin(angle * M_PI / 180) / incident, f);
            EXPECT_EQ(records[r][0], float(angle)) << "incidence angle in the upper medium";
            ExpectCoefficient(Coefficient(records[r], 0), want, &StackCoefficients::Tp, "Tp");
            ExpectCoefficient(SvCoefficient(records[r], 1), want, &StackCoefficients::Ts, "Ts");
            ExpectCoefficient(Coefficient(records[r], 3), want, &StackCoefficients::Rp, "Rp");
            ExpectCoefficient(SvCoefficient(records[r], 4), want, &StackCoefficients::Rs, "Rs");
        }
    }
}

// Two half spaces, every whole degree to 85 at two frequencies. The upper
// medium is thin and the lower one 50 m thick, so that the reflected waves
// carry the phase of the upper one and the evanescent transmitted P has
// decayed by the bottom of the lower one, in a way that depends on the
// frequency.
TEST(AvoHalfSpacesAllAngles, MatchBoundaryConditionsWithDecayingEvanescentWaves) {
    const std::vector<StackMedium> stack = {{kSlow, 10}, {kFast, 50}};
    const CAvoTask task = PTask(0, 85, 1);
    ExpectTablesMatch(task, stack, kSlow.vp, SolveStack);
}

} // namespace

namespace {

// Energy of the waves leaving the stack over that of the incident wave, from
// the table's moduli and the fluxes of unit waves of the two half spaces.
double EnergyRatio(const AvoRecord& r, const StackCoefficients& fluxes) {
    auto sv = [&](int first) { return std::norm(SvCoefficient(r, first)); };
    return (std::norm(Coefficient(r, 3)) * std::fabs(fluxes.fluxRp) + sv(4) * std::fabs(fluxes.fluxRs) +
            std::norm(Coefficient(r, 0)) * std::fabs(fluxes.fluxTp) + sv(1) * std::fabs(fluxes.fluxTs)) /
           fluxes.fluxIncident;
}

// A fast layer between two equal half spaces: past 30 degrees its P wave is
// evanescent, past 52 degrees its S wave too, and the waves that reach the
// lower half space tunnel through it. A thick layer at high frequency
// transmits nothing there; nothing may overflow either.
TEST(AvoFastLayer, EnergyIsConservedAndModuliMatchBoundaryConditions) {
    const CAvoTask task = PTask(0, 85, 1);
    for (double thickness : {300.0, 2000.0})
        for (float f : {20.0f, 40.0f, 60.0f, 80.0f, 100.0f}) {
            const std::vector<StackMedium> stack = {{kSlow, 508}, {kFastLayer, thickness}, {kSlow, 100}};
            const std::vector<AvoRecord> records = Tabulate(task, stack, f);
            ASSERT_EQ(records.size(), 86u);
            for (size_t r = 0; r < records.size(); r++) {
                const double angle = task.Angle(int(r));
                SCOPED_TRACE(testing::Message()
                             << thickness << " m, " << f << " Hz, " << angle << " degrees");
                const StackCoefficients want = SolveStack(stack, std::sin(angle * M_PI / 180) / kSlow.vp, f);
                for (int k = 0; k < 6; k++)
                    ASSERT_TRUE(std::isfinite(records[r][size_t(2 * k + 2)])) << "row " << k;
                EXPECT_NEAR(EnergyRatio(records[r], want), 1, 0.005);
                auto modulus = [&](std::complex<double> seen, Wave wave, const char* name) {
                    EXPECT_NEAR(std::abs(seen), std::abs(want.*wave), kModulusTolerance)
                        << name << " " << seen << " want " << want.*wave;
                };
                modulus(Coefficient(records[r], 0), &StackCoefficients::Tp, "Tp");
                modulus(SvCoefficient(records[r], 1), &StackCoefficients::Ts, "Ts");
                modulus(Coefficient(records[r], 3), &StackCoefficients::Rp, "Rp");
                modulus(SvCoefficient(records[r], 4), &StackCoefficients::Rs, "Rs");
            }
        }
}

} // namespace

namespace {

// The mode's own media (0.001 added to epsilon and delta, so slightly faster
// off the vertical) near grazing incidence, where the fan is coarse in angle:
// every angle below 90 degrees is a propagating incident wave with its own
// label and a total reflection no larger than 1; 90 degrees has no incident
// wave and gets no coefficients.
TEST(AvoGrazing, AnglesUpTo89KeepTheirLabelsAnd90HasNoCoefficients) {
    auto profile = MakeProfile({{kSlow, 10}, {kFast, 500}});
    PrepareAvoProfile(*profile);
    const CAvoTask task = PTask(80, 90, 1);
    std::vector<AvoRecord> records;
    testing::internal::CaptureStdout();
    haskel_step(20, task, *profile, records);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(records.size(), 11u);
    for (size_t r = 0; r + 1 < records.size(); r++) {
        SCOPED_TRACE(task.Angle(int(r)));
        EXPECT_EQ(records[r][0], task.Angle(int(r)));
        EXPECT_LE(records[r][8], 1) << "reflected P";
        EXPECT_LT(records[r][2], 0.001) << "the evanescent P has decayed through 500 m";
        for (int k = 0; k < 6; k++)
            EXPECT_TRUE(std::isfinite(records[r][size_t(2 * k + 2)])) << "row " << k;
    }
    const AvoRecord& grazing = records.back();
    EXPECT_EQ(grazing[0], 90);
    for (int k = 0; k < 6; k++) {
        EXPECT_TRUE(std::isnan(grazing[size_t(2 * k + 2)]));
        EXPECT_EQ(grazing[size_t(2 * k + 3)], 0);
    }
    EXPECT_NE(output.find("no P wave at incidence angles from 90"), std::string::npos) << output;
}

} // namespace

namespace {

// An SV wave incident from the slow medium (wave type 3, the slower of the
// two S modes off the vertical: gamma parts the SH mode off as the faster).
// Past 25.6 degrees the transmitted P is evanescent, past 35.2 the reflected
// P too, past 48.5 the transmitted S: all must decay, and the propagating
// coefficients match the boundary-condition solve in modulus and phase.
TEST(AvoHalfSpacesAllAngles, SvIncidenceMatchesBoundaryConditions) {
    const std::vector<StackMedium> stack = {{kSlow, 10}, {kFast, 50}};
    CAvoTask task = PTask(0, 85, 1);
    task.waveType = 3;
    ExpectTablesMatch(task, stack, kSlow.vs, SolveStackSv);
}

} // namespace
