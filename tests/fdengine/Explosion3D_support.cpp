// Inverse Fourier transform over k2 of explosion planes and the closed-form P
// wave of an isotropic point moment in 3-D.
#include "Explosion3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "AcousticPlane.h"
#include "fdengine/PlaneDriver.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kVp = 3000.0, kVs = 1700.0, kRho = 2200.0; // m/s, m/s, kg/m^3
constexpr double kDx = 10.0, kDt = 1e-3;                    // m, s
// Peak moment rate, N m/s: stored stresses of order one.
constexpr double kMomentRate = 1.5e9;

// d/dt of the Ricker wavelet of peak frequency fp centred at t0.
double RickerRate(double t, double fp, double t0) {
    const double a = kPi * fp * (t - t0);
    return 2.0 * a * (2.0 * a * a - 3.0) * std::exp(-a * a) * kPi * fp;
}

} // namespace

std::vector<Receiver3DTraces> SumExplosionPlanes(const Explosion3DCase& c, bool& ok) {
    const int n = 2 * c.halfWidth + 1, centre = c.halfWidth;
    const double t0 = 1.2 / c.peakFreq; // the moment rate starts at rest
    const size_t count = c.receivers.size();
    std::vector<Receiver3DTraces> out(count);
    for (Receiver3DTraces& r : out)
        for (int k = 0; k < 3; ++k) {
            r.summed[k].assign(c.steps, 0.0);
            r.expected[k].assign(c.steps, 0.0);
        }

    PlaneSetup s;
    s.nx = s.nz = n;
    s.dt = static_cast<float>(kDt);
    s.dx = static_cast<float>(kDx);
    s.threads = c.threads;
    s.usePml = true;
    s.pmlWidth = c.pmlWidth;
    s.f0 = c.peakFreq;
    s.sourceType = 0;
    s.surfaceType = 2;
    s.material = [](int, int) {
        return IsotropicMaterial(static_cast<float>(kVp), static_cast<float>(kVs), static_cast<float>(kRho));
    };
    s.sources = {{centre, centre}};
    // The sample of step i is the moment added over the step, centred at
    // (i + 1/2) dt, as a stored stress (Pa / 15000) spread over one cell.
    for (int i = 0; i < c.steps; ++i)
        s.signal.push_back(kMomentRate * Ricker((i + 0.5) * kDt, c.peakFreq, t0) * kDt /
                           (15000.0 * kDx * kDx));

    ok = true;
    for (int p = 0; p < c.planes && ok; ++p) {
        const double k2 = p * c.dk2;
        s.k2 = static_cast<float>(k2);
        CPlaneDriver plane(s);
        if (!plane.Prepare()) {
            ok = false;
            break;
        }
        // Trapezoidal rule over k2 in (-inf, inf) with U(-k2) = conj U(k2) of a
        // real field: u(y) = dk2/(2 pi) [U(0) + 2 Re sum_{k2 > 0} U(k2) exp(i k2 y)].
        const double weight = c.dk2 / (2.0 * kPi) * (p == 0 ? 1.0 : 2.0);
        std::vector<std::complex<double>> phase(count);
        std::vector<int> cell(count);
        for (size_t r = 0; r < count; ++r) {
            phase[r] = weight * std::exp(std::complex<double>(0.0, k2 * c.receivers[r].y));
            cell[r] = (centre + c.receivers[r].dz) * n + centre + c.receivers[r].dx;
        }
        for (int i = 0; i < c.steps && ok; ++i) {
            ok = plane.Run(1);
            const std::complex<float>* field = plane.Calc().m_pField;
            for (size_t r = 0; r < count; ++r)
                for (int k = 0; k < 3; ++k) {
                    const std::complex<double> u(field[9 * cell[r] + k]);
                    out[r].summed[k][i] += (phase[r] * u).real();
                }
        }
        plane.Finish();
    }

    // Isotropic moment M(t) at the origin: u = grad phi with
    // phi = -M(t - r/a)/(4 pi rho a^2 r), so the radial velocity is
    // v_r = (dM/dt/r^2 + d2M/dt2/(a r)) / (4 pi rho a^2) at the retarded time.
    // Each component sits at its own staggered point: v1 half a cell to the
    // left of the cell centre, v3 half a cell above it, v2 at the centre.
    for (size_t r = 0; r < count; ++r) {
        const Receiver3D& q = c.receivers[r];
        const double at[3][3] = {{(q.dx - 0.5) * kDx, q.y, q.dz * kDx},
                                 {q.dx * kDx, q.y, q.dz * kDx},
                                 {q.dx * kDx, q.y, (q.dz - 0.5) * kDx}};
        out[r].distance = std::sqrt(q.dx * q.dx * kDx * kDx + q.y * q.y + q.dz * q.dz * kDx * kDx);
        for (int k = 0; k < 3; ++k) {
            const double dist = std::sqrt(at[k][0] * at[k][0] + at[k][1] * at[k][1] + at[k][2] * at[k][2]);
            for (int i = 0; i < c.steps; ++i) {
                const double tau = (i + 1.5) * kDt - dist / kVp;
                const double rate = kMomentRate * Ricker(tau, c.peakFreq, t0);
                const double accel = kMomentRate * RickerRate(tau, c.peakFreq, t0);
                const double vr =
                    (rate / (dist * dist) + accel / (kVp * dist)) / (4.0 * kPi * kRho * kVp * kVp);
                out[r].expected[k][i] = vr * at[k][k] / dist;
            }
        }
    }
    return out;
}

double RelativeMisfit(const Receiver3DTraces& r) {
    double diff = 0.0, norm = 0.0;
    for (int k = 0; k < 3; ++k)
        for (size_t i = 0; i < r.expected[k].size(); ++i) {
            const double d = r.summed[k][i] - r.expected[k][i];
            diff += d * d;
            norm += r.expected[k][i] * r.expected[k][i];
        }
    return std::sqrt(diff / norm);
}

void ExpectPWaveAtEveryReceiver(const Explosion3DCase& c, double tolerance) {
    bool ok = false;
    const std::vector<Receiver3DTraces> traces = SumExplosionPlanes(c, ok);
    ASSERT_TRUE(ok);
    for (size_t r = 0; r < traces.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "receiver " << r << " at " << traces[r].distance << " m");
        EXPECT_LT(RelativeMisfit(traces[r]), tolerance);
    }
}
