// The shot-gather mode run as the program on a layer over a half space: the
// P reflection arrives at every receiver at sqrt(x^2 + y^2 + 4 h^2) / V1,
// spreads as 1/R from the point source, follows the AVO mode's reflection
// coefficient in sign and size, and has the symmetries of a laterally
// homogeneous medium. The joined gathers are read with segyio.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"

namespace {

constexpr int kShotGatherDone = 998 % 256; // exit status after the mode's code 998

// The sampler puts the interface at the first 2 m sample below the body's
// boundary (301 m) plus one sampling step: 304 m below the top.
constexpr double kInterfaceDepth = 304;

// Two-way path of the reflection to a receiver at offsets x, y from the source.
double PathLength(double x, double y) {
    return std::sqrt(x * x + y * y + 4 * kInterfaceDepth * kInterfaceDepth);
}

// The envelope (modulus of the analytic signal) of a trace.
std::vector<double> Envelope(const std::vector<float>& trace) {
    const size_t n = trace.size();
    std::vector<std::complex<double>> spectrum(n);
    for (size_t k = 0; k < n; k++)
        for (size_t t = 0; t < n; t++)
            spectrum[k] += double(trace[t]) * std::polar(1.0, -2 * M_PI * double(k * t % n) / double(n));
    for (size_t k = 1; k < n; k++)
        spectrum[k] *= 2 * k < n ? 2.0 : (2 * k == n ? 1.0 : 0.0);
    std::vector<double> envelope(n);
    for (size_t t = 0; t < n; t++) {
        std::complex<double> z = 0;
        for (size_t k = 0; k < n; k++)
            z += spectrum[k] * std::polar(1.0, 2 * M_PI * double(k * t % n) / double(n));
        envelope[t] = std::abs(z) / double(n);
    }
    return envelope;
}

// Peak of the envelope: time (ms, from a parabola through the largest sample
// and its neighbours) and height.
struct Peak {
    double time, height;
};
Peak EnvelopePeak(const std::vector<float>& trace, double dt) {
    const std::vector<double> e = Envelope(trace);
    size_t k = 1;
    for (size_t i = 1; i + 1 < e.size(); i++)
        if (e[i] > e[k]) k = i;
    const double shift = 0.5 * (e[k - 1] - e[k + 1]) / (e[k - 1] - 2 * e[k] + e[k + 1]);
    return {(double(k) + shift) * dt, e[k]};
}

// The AVO mode's P-P reflection coefficient of the upper over the lower
// medium at the incidence angle (degrees) and 10 Hz. The mode's coefficient
// carries the two-way phase of the upper layer, which is taken out here; what
// remains is real, its sign the sign of the reflection.
double AvoReflection(const Medium& upper, const Medium& lower, double angle) {
    const double f = 10;
    CAvoTask task;
    task.firstAngle = task.lastAngle = float(angle);
    task.firstFreq = task.lastFreq = float(f);
    auto profile = MakeProfile({{upper, kInterfaceDepth}, {lower, 496}});
    PrepareAvoProfile(*profile);
    std::vector<AvoRecord> records;
    haskel_step(float(f), task, *profile, records);
    const AvoRecord& r = records.at(0);
    const double twoWay = 2 * M_PI * f * 2 * kInterfaceDepth * std::cos(angle * M_PI / 180) / upper.vp;
    const std::complex<double> R = std::polar(double(r[8]), (r[9] * M_PI / 180) - twoWay); // reflected P
    EXPECT_LT(std::fabs(R.imag()), 0.02 * std::fabs(R.real()) + 0.002) << "at " << angle << " degrees";
    return R.real();
}

double IncidenceAngle(double x, double y) {
    return std::atan(std::hypot(x, y) / (2 * kInterfaceDepth)) * 180 / M_PI;
}

// Writes the model of shot 1 and the task, runs the program as one process
// and reads the joined gather of component c.
SegyFile RunShot(const ShotModelSetup& model, const std::string& haskelModel, const char* c) {
    WriteTextFile("two1.vek", ShotModelText(model));
    WriteTextFile("runtask.ini", ShotGatherTaskText(1, 1, haskelModel));
    std::string output;
    const int code = RunSim25d(0, &output);
    EXPECT_EQ(code, kShotGatherDone) << output;
    const SegyFile file = ReadSegyWithSegyio(std::string("two+GathH") + c + ".sgy");
    EXPECT_TRUE(file.read) << file.error;
    return file;
}

// Only the up-going P (type 1); the slowness limit twice the slowest P
// slowness reaches beyond every S slowness of the upper layer (Vp/Vs = 1.5),
// so that the taper cuts only decaying waves.
const char* const kPOnly = "down wave = 1\ncoeff P1 = 2\ncoeff P2 = 2\ntype = 1\n";

TEST(ShotGatherPhysics, PointSourceReflectionAtEveryReceiver) {
    CScratchDir dir;
    const ShotModelSetup model; // source at 1000 m, receivers 600 to 1400 m, 10 Hz
    const std::string keys = std::string(kPOnly) +
                             "number P1 = 61\nnumber P2 = 61\nYbeg reciever = -100\ndy reciever = 200\n"
                             "KolY reciever = 2\n";
    SegyFile z = RunShot(model, keys, "Z");
    const SegyFile x = ReadSegyWithSegyio("two+GathHX.sgy");
    const SegyFile y = ReadSegyWithSegyio("two+GathHY.sgy");
    ASSERT_TRUE(x.read && y.read) << x.error << y.error;
    ASSERT_EQ(z.traces.size(), 18u);
    ASSERT_EQ(z.samples, 251);
    ASSERT_EQ(z.intervalMs, 2.0);

    // Amplitude times path length over the coefficient and the two
    // obliquities (the vertical part of the reflected P and the directivity
    // of a plane-wave sum without obliquity weights): the same at every
    // receiver for 1/R spreading.
    std::vector<double> spread;
    std::vector<bool> polarity;
    for (const SegyTrace& t : z.traces) {
        const double ox = t.receiverX - t.sourceX, oy = t.receiverY - t.sourceY;
        SCOPED_TRACE(testing::Message() << "offsets " << ox << ", " << oy);
        const double L = PathLength(ox, oy);
        const Peak peak = EnvelopePeak(t.samples, z.intervalMs);
        EXPECT_NEAR(peak.time, 1000 * L / model.upper.vp, 2 * z.intervalMs);
        const double cosine = 2 * kInterfaceDepth / L;
        const double R = AvoReflection(model.upper, model.lower, IncidenceAngle(ox, oy));
        spread.push_back(peak.height * L / (std::fabs(R) * cosine * cosine));
        // At the arrival the vertical displacement has one sign relative to
        // the coefficient's at every receiver.
        const size_t arrival = size_t(std::lround(1000 * L / model.upper.vp / z.intervalMs));
        polarity.push_back(t.samples[arrival] * R > 0);
    }
    const double mean = std::accumulate(spread.begin(), spread.end(), 0.0) / double(spread.size());
    for (double s : spread)
        EXPECT_NEAR(s / mean, 1, 0.04);
    EXPECT_EQ(std::count(polarity.begin(), polarity.end(), polarity[0]), long(polarity.size()));

    // Traces mirrored across the source (x) and across the profile (y): the
    // vertical component is even in both, the inline one odd in x, the
    // crossline one odd in y.
    auto find = [&](double ox, double oy) -> size_t {
        for (size_t i = 0; i < z.traces.size(); i++)
            if (z.traces[i].receiverX - z.traces[i].sourceX == ox && z.traces[i].receiverY == oy) return i;
        ADD_FAILURE() << "no trace at " << ox << ", " << oy;
        return 0;
    };
    for (double ox : {100.0, 300.0}) {
        SCOPED_TRACE(testing::Message() << "offset " << ox);
        const size_t a = find(ox, 100), mx = find(-ox, 100), my = find(ox, -100);
        double peak = 0, crossline = 0;
        for (int s = 0; s < z.samples; s++) {
            peak = std::max(peak, double(std::fabs(z.traces[a].samples[size_t(s)])));
            crossline = std::max(crossline, double(std::fabs(y.traces[a].samples[size_t(s)])));
        }
        ASSERT_GT(crossline, 0.1 * peak);
        for (int s = 0; s < z.samples; s++) {
            const size_t k = size_t(s);
            EXPECT_NEAR(z.traces[a].samples[k], z.traces[mx].samples[k], 1e-3 * peak);
            EXPECT_NEAR(z.traces[a].samples[k], z.traces[my].samples[k], 1e-3 * peak);
            EXPECT_NEAR(x.traces[a].samples[k], -x.traces[mx].samples[k], 1e-3 * peak);
            EXPECT_NEAR(x.traces[a].samples[k], x.traces[my].samples[k], 1e-3 * peak);
            EXPECT_NEAR(y.traces[a].samples[k], -y.traces[my].samples[k], 1e-3 * peak);
        }
    }
}

// Two runs that differ only in the density of the lower medium, one with a
// positive and one with a negative coefficient, on the single line through the shot (the
// two-dimensional sum from mode tables): at every receiver the reflections
// differ by the ratio of the AVO mode's coefficients, in sign and size.
TEST(ShotGatherPhysics, ReflectionFollowsTheCoefficient) {
    CScratchDir dir;
    // Density contrasts alone: the coefficients vary alike with angle, so the
    // averaging of a finite frequency over neighbouring angles cancels in
    // their ratio.
    ShotModelSetup harder, softer;
    harder.lower = {2000, 1333, 2500};
    softer.lower = {2000, 1333, 1700};
    const std::string keys = std::string(kPOnly) + "number P1 = 61\n";
    const SegyFile a = RunShot(harder, keys, "Z");
    const SegyFile b = RunShot(softer, keys, "Z");
    ASSERT_EQ(a.traces.size(), 9u);
    ASSERT_EQ(b.traces.size(), 9u);
    for (size_t i = 0; i < a.traces.size(); i++) {
        const double x = a.traces[i].receiverX - a.traces[i].sourceX;
        SCOPED_TRACE(testing::Message() << "offset " << x);
        const double angle = IncidenceAngle(x, 0);
        const double expected = AvoReflection(harder.upper, harder.lower, angle) /
                                AvoReflection(softer.upper, softer.lower, angle);
        // Least-squares ratio of the two reflections within 60 ms of the arrival.
        const double arrival = 1000 * PathLength(x, 0) / harder.upper.vp;
        double ab = 0, bb = 0;
        for (int s = 0; s < a.samples; s++)
            if (std::fabs(s * a.intervalMs - arrival) <= 60) {
                ab += double(a.traces[i].samples[size_t(s)]) * b.traces[i].samples[size_t(s)];
                bb += double(b.traces[i].samples[size_t(s)]) * b.traces[i].samples[size_t(s)];
            }
        ASSERT_GT(bb, 0);
        EXPECT_NEAR(ab / bb / expected, 1, 0.03) << "ratio " << ab / bb << ", coefficients " << expected;
    }
}

} // namespace
