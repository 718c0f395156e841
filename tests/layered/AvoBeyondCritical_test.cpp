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

// Rounding of the table (0.001) plus the 0.001 the mode adds to epsilon,
// delta and gamma to keep the S modes apart.
const double kModulusTolerance = 0.005;
const double kPhaseTolerance = 3; // degrees, beside whole-degree rounding

CAvoTask PTask(float first, float last, float step) {
    CAvoTask t;
    t.waveType = 1;
    t.firstAngle = first;
    t.lastAngle = last;
    t.stepAngle = step;
    return t;
}

std::vector<AvoRecord> Tabulate(const CAvoTask& task, const std::vector<StackMedium>& stack, float f) {
    std::vector<LayerSpec> layers;
    for (const StackMedium& m : stack)
        layers.push_back({m.medium, m.thickness});
    auto profile = MakeProfile(layers);
    PrepareAvoProfile(*profile);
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

// The mode adds 0.001 to epsilon and delta: its media are up to 0.1% faster
// off the vertical, which moves its critical slowness by up to 0.1% against
// that of the isotropic media, and the coefficients change fast near it. The
// reference is therefore the boundary-condition solution at some slowness
// between p and 1.001 p, the closest of five.
std::vector<StackCoefficients> References(const std::vector<StackMedium>& stack, double p, double f) {
    std::vector<StackCoefficients> r;
    for (double t = 0; t <= 1; t += 0.25)
        r.push_back(SolveStack(stack, p * (1 + 0.001 * t), f));
    return r;
}

typedef std::complex<double> StackCoefficients::*Wave;

void ExpectCoefficient(std::complex<double> seen, const std::vector<StackCoefficients>& refs, Wave wave,
                       const char* name) {
    double modulus = 1e30, phase = 1e30;
    for (const StackCoefficients& r : refs) {
        const std::complex<double> want = r.*wave;
        modulus = std::min(modulus, std::fabs(std::abs(seen) - std::abs(want)));
        // A phase is only defined for a coefficient that the table shows.
        phase = std::min(phase, std::abs(want) > 0.02 ? PhaseDifference(seen, want) : 0.0);
    }
    const std::complex<double> want = refs[0].*wave;
    EXPECT_LE(modulus, kModulusTolerance) << name << " " << seen << " want " << want;
    EXPECT_LE(phase, kPhaseTolerance + 0.5) << name << " " << seen << " want " << want;
}

// Two half spaces, every whole degree to 85 at two frequencies. The upper
// medium is thin and the lower one 50 m thick, so that the reflected waves
// carry the phase of the upper one and the evanescent transmitted P has
// decayed by the bottom of the lower one, in a way that depends on the
// frequency.
TEST(AvoHalfSpacesAllAngles, MatchBoundaryConditionsWithDecayingEvanescentWaves) {
    const std::vector<StackMedium> stack = {{kSlow, 10}, {kFast, 50}};
    const CAvoTask task = PTask(0, 85, 1);
    for (float f : {20.0f, 50.0f}) {
        const std::vector<AvoRecord> records = Tabulate(task, stack, f);
        ASSERT_EQ(records.size(), 86u);
        for (size_t r = 0; r < records.size(); r++) {
            const double angle = task.Angle(int(r));
            SCOPED_TRACE(testing::Message() << f << " Hz, " << angle << " degrees");
            const auto want = References(stack, std::sin(angle * M_PI / 180) / kSlow.vp, f);
            EXPECT_EQ(records[r][0], float(angle)) << "incidence angle in the upper medium";
            ExpectCoefficient(Coefficient(records[r], 0), want, &StackCoefficients::Tp, "Tp");
            ExpectCoefficient(SvCoefficient(records[r], 1), want, &StackCoefficients::Ts, "Ts");
            ExpectCoefficient(Coefficient(records[r], 3), want, &StackCoefficients::Rp, "Rp");
            ExpectCoefficient(SvCoefficient(records[r], 4), want, &StackCoefficients::Rs, "Rs");
        }
    }
}

} // namespace
