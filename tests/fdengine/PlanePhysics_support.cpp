// Planes of the physics checks: a tilted transversely isotropic medium and a
// visco-acoustic medium, both filled through InitCurrent/Prepare.
#include "PlanePhysics.h"

#include <cmath>
#include <complex>

#include "AcousticPlane.h"
#include "SetupPlane.h"
#include "fdengine/FdGlobals.h"

namespace {

// Runs small simulated planes with a known source and turns the receiver traces into physical
// quantities that tests compare with theory. Both measurements fill a homogeneous plane, run it
// through RunPlane and read the mean normal stress at a near and a far receiver. The tilted case
// divides distance by delay and sets it against QpGroupVelocity; the attenuating case compares
// spectra with those of an elastic twin run.
constexpr double kPi = 3.14159265358979323846;

// qP phase velocity at angle t from the symmetry axis (Tsvankin 1996, exact).
double PhaseVelocity(double vp0, double vs0, double eps, double del, double t) {
    // Needs vs0 different from vp0, since f divides below. Across the axis (t = 90 deg) the root
    // becomes 1 + 2 eps/f and the speed vp0 sqrt(1 + 2 eps): 3000 m/s with eps 0.25 gives about
    // 3674 m/s.
    const double f = 1.0 - (vs0 * vs0) / (vp0 * vp0);
    const double s2 = std::sin(t) * std::sin(t);
    const double sin2t = std::sin(2.0 * t);
    const double root = std::sqrt((1.0 + 2.0 * eps * s2 / f) * (1.0 + 2.0 * eps * s2 / f) -
                                  2.0 * (eps - del) * sin2t * sin2t / f);
    return vp0 * std::sqrt(1.0 + eps * s2 - 0.5 * f + 0.5 * f * root);
}

} // namespace

double QpGroupVelocity(double vp0, double vs0, double eps, double del, double psi) {
    // Scan phase angles; the ray of phase angle t leaves at t + atan(V'/V) with
    // speed sqrt(V^2 + V'^2). Interpolate the speed at the ray angle psi.
    const int n = 20000;
    const double h = 1e-6;
    double prevAngle = 0.0, prevSpeed = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double t = -kPi + 2.0 * kPi * i / n;
        const double v = PhaseVelocity(vp0, vs0, eps, del, t);
        const double dv =
            (PhaseVelocity(vp0, vs0, eps, del, t + h) - PhaseVelocity(vp0, vs0, eps, del, t - h)) / (2.0 * h);
        const double angle = t + std::atan2(dv, v);
        const double speed = std::sqrt(v * v + dv * dv);
        // The product is zero or negative once psi lies between two successive ray angles. Equal
        // angles are skipped because the interpolation divides by their difference.
        if (i > 0 && (prevAngle - psi) * (angle - psi) <= 0.0 && angle != prevAngle)
            return prevSpeed + (speed - prevSpeed) * (psi - prevAngle) / (angle - prevAngle);
        prevAngle = angle;
        prevSpeed = speed;
    }
    // Reached only when no step brackets psi, so psi has to stay within -pi .. pi.
    return 0.0;
}

std::vector<RayVelocity> MeasureTiltedPlane(const TiltedCase& c, bool& ok) {
    const double vp0 = 3000.0, vs0 = 1500.0, eps = 0.25, del = 0.1, tilt = 40.0;
    const double dx = 10.0, dt = 1e-3, fp = 20.0;
    const int hw = c.halfWidth;

    PlaneSetup s;
    s.nx = s.nz = 2 * hw + 1;
    s.dt = static_cast<float>(dt);
    s.dx = static_cast<float>(dx);
    s.threads = c.threads;
    s.usePml = true;
    s.pmlWidth = 20;
    s.f0 = fp;
    s.sourceType = 0;
    s.sources = {{hw, hw}};
    s.configure = [](CCalc25D& calc) { calc.m_bAniso = true; };
    s.fill = FillThroughSetup([=](int, int) {
        CellInputs in;
        in.ro = 2200.0f;
        in.vp = static_cast<float>(vp0);
        in.vs = static_cast<float>(vs0);
        in.eps = static_cast<float>(eps);
        in.del = static_cast<float>(del);
        in.alpha1 = static_cast<float>(tilt);
        return in;
    });
    // Receiver cells along each ray, nearest to the two distances.
    std::vector<double> dist;
    for (double ray : c.rays) {
        const double a = ray * kPi / 180.0;
        for (double r : {c.r1, c.r2}) {
            const int ix = hw + static_cast<int>(std::lround(r * std::sin(a) / dx));
            const int iz = hw + static_cast<int>(std::lround(r * std::cos(a) / dx));
            s.receivers.push_back({ix, iz});
            // The distance is taken to the rounded cell, not the requested point. At 45 deg, 250 m
            // and 600 m land on offsets (18, 18) and (42, 42), or 254.6 m and 594.0 m; using the
            // nominal 350 m spacing would overstate the speed by 3 %, twice the tests' tolerance.
            dist.push_back(dx * std::hypot(ix - hw, iz - hw));
        }
    }
    for (int i = 0; i < c.steps; ++i)
        s.signal.push_back(Ricker(i * dt, fp, 1.2 / fp));

    const PlaneRun run = RunPlane(s, c.steps);
    ok = run.ok;
    std::vector<RayVelocity> out;
    // The result is empty on failure, so callers must check ok: a loop over no rays would pass.
    if (!ok) return out;
    const int receivers = static_cast<int>(s.receivers.size());
    for (size_t k = 0; k < c.rays.size(); ++k) {
        // Mean normal stress: dominated by the qP wave.
        const auto a = TraceOf(run.traces.traces[3], receivers, static_cast<int>(2 * k), c.steps);
        const auto b = TraceOf(run.traces.traces[3], receivers, static_cast<int>(2 * k + 1), c.steps);
        const double delay = CorrelationDelay(a, b, dt);
        // The exact formula counts from the symmetry axis, so a 45 deg ray under a 40 deg tilt is
        // evaluated at 5 deg.
        const double psi = (c.rays[k] - tilt) * kPi / 180.0;
        out.push_back(
            {c.rays[k], (dist[2 * k + 1] - dist[2 * k]) / delay, QpGroupVelocity(vp0, vs0, eps, del, psi)});
    }
    return out;
}

std::vector<QPoint> MeasureQ(const QCase& c, bool& ok) {
    const double vp = 2500.0, dx = 10.0, dt = 2e-3, f0 = 20.0;
    const int hw = 32, top = 25;
    const int i1 = static_cast<int>(std::lround(c.r1 / dx)), i2 = static_cast<int>(std::lround(c.r2 / dx));
    // Travel time to the far receiver plus three periods of f0, so the whole pulse passes: 600 m
    // gives about 195 steps.
    const int steps = static_cast<int>((c.r2 / vp + 3.0 / f0) / dt);

    auto traces = [&](int L) {
        PlaneSetup s;
        s.nx = 2 * hw + 1;
        // Leaves 29 rows below the far receiver, which keeps it clear of the 20-cell absorbing
        // layer.
        s.nz = top + i2 + 30;
        s.dt = static_cast<float>(dt);
        s.dx = static_cast<float>(dx);
        s.threads = 2;
        s.usePml = true;
        s.pmlWidth = 20;
        s.f0 = f0;
        s.sources = {{hw, top}};
        s.receivers = {{hw, top + i1}, {hw, top + i2}};
        s.configure = [L](CCalc25D& calc) {
            calc.m_nL = L;
            calc.m_bShear = false;
        };
        const float q = L > 0 ? c.q : 0.0f;
        s.fill = FillThroughSetup([=](int, int) {
            CellInputs in;
            in.ro = 2000.0f;
            in.vp = static_cast<float>(vp);
            in.qp = q;
            in.c56 = c.general ? 1.0f : 0.0f;
            return in;
        });
        for (int i = 0; i < steps; ++i)
            s.signal.push_back(Ricker(i * dt, f0, 1.2 / f0));
        const PlaneRun run = RunPlane(s, steps);
        // Accumulates over both runs, so ok must be set to true before the first call.
        ok = ok && run.ok;
        return std::vector<std::vector<double>>{TraceOf(run.traces.traces[3], 2, 0, steps),
                                                TraceOf(run.traces.traces[3], 2, 1, steps)};
    };
    ok = true;
    const auto elastic = traces(0);
    const auto visco = traces(c.L);
    std::vector<QPoint> out;
    if (!ok) return out;
    CViscoCalc visco0;
    // Room for ten mechanisms at most; c.L must not exceed it.
    float kp[10], ks[10], kd[10], vpc = static_cast<float>(vp), vsc = 0.0f;
    visco0.InitViscoParams(f0, c.L, c.q, 1000.0f, kp, ks, kd, false, vpc, vsc);
    // Phase velocity of the attenuating medium from its own traces.
    const double r = dx * (i2 - i1);
    const double v = r / CorrelationDelay(visco[0], visco[1], dt);
    for (double ratio : c.freqRatios) {
        const double f = ratio * f0;
        // Dividing by the elastic run at the same receiver cancels the source spectrum and
        // geometric spreading, leaving only the loss from attenuation.
        const double a1 = std::abs(SpectrumAt(visco[0], dt, f)) / std::abs(SpectrumAt(elastic[0], dt, f));
        const double a2 = std::abs(SpectrumAt(visco[1], dt, f)) / std::abs(SpectrumAt(elastic[1], dt, f));
        // Quality factor of the records: Re M / Im M of the complex modulus
        // M = 1 + sum kp i w kd / (1 + i w kd) of the mechanisms.
        std::complex<double> m = 1.0;
        for (int l = 0; l < c.L; ++l) {
            const std::complex<double> iwt(0.0, 2.0 * kPi * f * kd[l]);
            m += static_cast<double>(kp[l]) * iwt / (1.0 + iwt);
        }
        // Solves the spectral ratio for Q. With f = 20 Hz, r = 400 m, v = 2500 m/s and Q = 20,
        // a2/a1 is about 0.605, whose logarithm -0.503 gives back 20. Without mechanisms both the
        // logarithm and the imaginary part would vanish, so c.L must be at least 1.
        out.push_back({f, -kPi * f * r / (v * std::log(a2 / a1)), m.real() / m.imag()});
    }
    return out;
}
