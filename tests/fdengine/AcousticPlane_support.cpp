// Runs a homogeneous acoustic plane on the test bed and evaluates the closed-form response of a point
// explosion.
#include "AcousticPlane.h"

#include "fdengine/PlaneDriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Damping of the compared spectra, 1/s: exp(-gamma t) is 1 % at 0.9 s.
constexpr double kDamping = 10.0;
const std::complex<double> kI(0.0, 1.0);

// Hankel function H0(1)(z) for Im z >= 0: power series of J0 and Y0 for
// |z| <= 25 (the largest term is about e^|z|, so double precision keeps seven
// digits), the asymptotic expansion beyond.
std::complex<double> HankelH0(std::complex<double> z) {
    if (std::abs(z) <= 25.0) {
        const std::complex<double> q = 0.25 * z * z;
        std::complex<double> term = 1.0, j0 = 1.0, tail = 0.0;
        double harmonic = 0.0;
        for (int k = 1; k < 200; ++k) {
            term *= -q / (static_cast<double>(k) * k);
            harmonic += 1.0 / k;
            j0 += term;
            tail -= harmonic * term;
            if (std::abs(term) < 1e-18 * std::abs(j0) && std::abs(term) < 1e-18) break;
        }
        const double eulerGamma = 0.57721566490153286;
        const std::complex<double> y0 = 2.0 / kPi * ((std::log(0.5 * z) + eulerGamma) * j0 + tail);
        return j0 + kI * y0;
    }
    std::complex<double> sum = 1.0, term = 1.0;
    for (int k = 1; k <= 12; ++k) {
        const double a = (2.0 * k - 1.0) * (2.0 * k - 1.0) / (8.0 * k);
        term *= kI * a / z;
        sum += term;
    }
    return std::sqrt(2.0 / (kPi * z)) * std::exp(kI * (z - kPi / 4.0)) * sum;
}

// Green's function G of (laplacian + kappa^2) G = -delta in the plane at the
// complex angular frequency w (Im w > 0), kappa^2 = (w/c)^2 - k2^2: (i/4)
// H0(1)(kappa r) with Im kappa > 0. On the real axis this is the outgoing
// Hankel wave above the cut-off c k2 and K0(|kappa| r)/(2 pi) below it.
std::complex<double> PlaneGreen(std::complex<double> w, double c, double k2, double r) {
    const std::complex<double> kappa = std::sqrt((w / c) * (w / c) - k2 * k2);
    return 0.25 * kI * HankelH0(kappa * r);
}

// Phase error over distance r of the second-order staggered scheme for a
// component travelling along a grid axis, the direction of largest error:
// the discrete relation (2/dt sin(w dt/2))^2 / c^2 - k2^2 = (2/dx sin(kx dx/2))^2
// gives kx, against the exact kappa.
double AxisPhaseError(double w, double c, double k2, double r) {
    const double wd = 2.0 / kTimeStep * std::sin(w * kTimeStep / 2.0);
    const double numeric2 = (wd / c) * (wd / c) - k2 * k2;
    const double exact2 = (w / c) * (w / c) - k2 * k2;
    if (numeric2 <= 0.0 || exact2 <= 0.0) return 0.0;
    const double kx = 2.0 / kCellSize * std::asin(kCellSize / 2.0 * std::sqrt(numeric2));
    return std::fabs(kx - std::sqrt(exact2)) * r;
}

} // namespace

double Ricker(double t, double fp, double t0) {
    const double a = kPi * fp * (t - t0);
    return (1.0 - 2.0 * a * a) * std::exp(-a * a);
}

std::vector<SpectrumPoint> CompareAcousticPlane(const AcousticPlaneCase& c, bool& ok) {
    const int n = 2 * c.halfWidth + 1;
    const int centre = c.halfWidth;
    const double t0 = 1.2 / c.peakFreq; // the wavelet starts at rest
    PlaneSetup setup;
    setup.nx = n;
    setup.nz = n;
    setup.dt = static_cast<float>(kTimeStep);
    setup.dx = static_cast<float>(kCellSize);
    setup.k2 = static_cast<float>(c.k2);
    setup.threads = c.threads;
    setup.usePml = true;
    setup.pmlWidth = c.pmlWidth;
    setup.f0 = c.peakFreq;
    setup.sourceType = 0;  // explosion
    setup.surfaceType = 2; // no free surface
    setup.material = [](int, int) {
        return IsotropicMaterial(static_cast<float>(kFluidVp), 0.0f, static_cast<float>(kFluidRho));
    };
    setup.sources = {{centre, centre}};
    for (const auto& o : c.offsets)
        setup.receivers.push_back({centre + o.first, centre + o.second});
    for (int i = 0; i < c.steps; ++i)
        setup.signal.push_back(Ricker((i + 0.5) * kTimeStep, c.peakFreq, t0));

    const PlaneRun run = RunPlane(setup, c.steps);
    ok = run.ok && run.traces.steps == c.steps;
    std::vector<SpectrumPoint> points;
    if (!ok) return points;

    // Real part of the mean normal stress, 0.01 times the stored stress; the
    // stored stress is the stress in Pa divided by 15000.
    const std::vector<float>& trace = run.traces.traces[3];
    const int receivers = run.traces.receivers;
    for (size_t r = 0; r < c.offsets.size(); ++r) {
        const double distance = kCellSize * std::hypot(c.offsets[r].first, c.offsets[r].second);
        for (double ratio : c.freqRatios) {
            const double f = ratio * c.peakFreq;
            const double w = 2.0 * kPi * f;
            // Spectra at the complex frequency w + i gamma, time dependence
            // exp(-i w t): the damping exp(-gamma t) makes what the record leaves
            // out negligible, also the slow ringing of a component near the
            // cut-off frequency c k2 of the plane. The stress after step i
            // belongs to t = (i + 1) dt; the sample injected in step i is the
            // integral of the source rate over step i, centred at (i + 1/2) dt.
            const std::complex<double> wc(w, kDamping);
            std::complex<double> measured = 0.0, source = 0.0;
            for (int i = 0; i < c.steps; ++i) {
                measured += static_cast<double>(trace[static_cast<size_t>(i) * receivers + r]) *
                            std::exp(kI * wc * ((i + 1) * kTimeStep)) * kTimeStep;
                source += setup.signal[i] * std::exp(kI * wc * ((i + 0.5) * kTimeStep)) * kTimeStep;
            }
            // Pressure P = -stress obeys P_tt = c^2 (laplacian - k2^2) P + q_t delta,
            // q = 15000 dx^2 s/dt being the injected stress rate in Pa m^2/s; so
            // P(w) = -(i w q(w)/c^2) G, and the trace holds -0.01 P/15000:
            // trace(w) = i w dx^2 s(w) G / (100 c^2 dt).
            const std::complex<double> expected = kI * wc * kCellSize * kCellSize * source *
                                                  PlaneGreen(wc, kFluidVp, c.k2, distance) /
                                                  (100.0 * kFluidVp * kFluidVp * kTimeStep);
            SpectrumPoint p;
            p.freq = f;
            p.distance = distance;
            p.measured = measured;
            p.expected = expected;
            // The dispersion phase error plus 3 % for what the closed form leaves
            // out: the source spread over one cell, the end of the record and the
            // layer's residual reflection.
            p.tolerance = AxisPhaseError(w, kFluidVp, c.k2, distance) + 0.03;
            points.push_back(p);
        }
    }
    return points;
}

void ExpectHankelResponse(const AcousticPlaneCase& c) {
    bool ok = false;
    const std::vector<SpectrumPoint> points = CompareAcousticPlane(c, ok);
    ASSERT_TRUE(ok);
    for (const SpectrumPoint& p : points) {
        SCOPED_TRACE(testing::Message() << p.freq << " Hz at " << p.distance << " m: measured " << p.measured
                                        << " expected " << p.expected);
        EXPECT_LE(std::abs(p.measured / p.expected - 1.0), p.tolerance);
    }
}

std::vector<float> FluidPlaneTraces(int nx, int nz, int pmlWidth, std::pair<int, int> source,
                                    const std::vector<std::pair<int, int>>& receivers, double peakFreq,
                                    int steps, int threads, bool& ok) {
    PlaneSetup setup;
    setup.nx = nx;
    setup.nz = nz;
    setup.dt = static_cast<float>(kTimeStep);
    setup.dx = static_cast<float>(kCellSize);
    setup.threads = threads;
    setup.usePml = true;
    setup.pmlWidth = pmlWidth;
    setup.f0 = peakFreq;
    setup.sourceType = 0;
    setup.surfaceType = 2;
    setup.material = [](int, int) {
        return IsotropicMaterial(static_cast<float>(kFluidVp), 0.0f, static_cast<float>(kFluidRho));
    };
    setup.sources = {source};
    setup.receivers = receivers;
    for (int i = 0; i < steps; ++i)
        setup.signal.push_back(Ricker((i + 0.5) * kTimeStep, peakFreq, 1.2 / peakFreq));
    const PlaneRun run = RunPlane(setup, steps);
    ok = run.ok && run.traces.steps == steps;
    return run.traces.traces[3];
}
