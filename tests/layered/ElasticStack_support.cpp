// Boundary-condition solve of plane P-SV waves in a stack of isotropic media.
#include "ElasticStack.h"

#include <cmath>
#include <stdexcept>

namespace {

typedef std::complex<double> cd;

// One plane wave of a medium: vertical slowness q, unit displacement u (x, z)
// and traction t on horizontal planes (both over i omega).
struct Wave {
    cd q;
    cd u[2];
    cd t[2];
};

enum WaveKind { kP, kS };

// The vertical slowness of velocity v at p that decays downwards (Im >= 0)
// or, for a propagating wave, is positive; -that for an up-going wave.
cd VerticalSlowness(double v, double p, bool down) {
    const cd q = std::sqrt(cd(1 / (v * v) - p * p, 0));
    return down ? q : -q;
}

Wave MakeWave(const Medium& m, double p, WaveKind kind, bool down) {
    Wave w;
    w.q = VerticalSlowness(kind == kP ? m.vp : m.vs, p, down);
    if (kind == kP) {
        w.u[0] = p;
        w.u[1] = w.q;
    } else {
        w.u[0] = w.q;
        w.u[1] = -p;
    }
    const double norm = std::sqrt(std::norm(w.u[0]) + std::norm(w.u[1]));
    double sign = 1;
    const double tol = 1e-12 / m.vs;
    if (w.u[1].real() < -tol || (std::fabs(w.u[1].real()) <= tol && w.u[0].real() < -tol)) sign = -1;
    for (cd& c : w.u)
        c *= sign / norm;
    const double mu = m.rho * m.vs * m.vs, lambda = m.rho * m.vp * m.vp - 2 * mu;
    w.t[0] = mu * (w.q * w.u[0] + p * w.u[1]);
    w.t[1] = (lambda + 2 * mu) * w.q * w.u[1] + lambda * p * w.u[0];
    return w;
}

// Time-averaged vertical energy flux of a unit wave, down positive (up to the
// common factor omega^2 / 2).
double Flux(const Wave& w) {
    return (std::conj(w.u[0]) * w.t[0] + std::conj(w.u[1]) * w.t[1]).real();
}

// Solves M x = b by Gaussian elimination with partial pivoting.
std::vector<cd> Solve(std::vector<std::vector<cd>> M, std::vector<cd> b) {
    const size_t n = b.size();
    for (size_t c = 0; c < n; c++) {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; r++)
            if (std::abs(M[r][c]) > std::abs(M[pivot][c])) pivot = r;
        if (std::abs(M[pivot][c]) == 0) throw std::runtime_error("singular boundary conditions");
        std::swap(M[c], M[pivot]);
        std::swap(b[c], b[pivot]);
        for (size_t r = c + 1; r < n; r++) {
            const cd f = M[r][c] / M[c][c];
            for (size_t k = c; k < n; k++)
                M[r][k] -= f * M[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<cd> x(n);
    for (size_t r = n; r-- > 0;) {
        cd s = b[r];
        for (size_t k = r + 1; k < n; k++)
            s -= M[r][k] * x[k];
        x[r] = s / M[r][r];
    }
    return x;
}

} // namespace

double StackCoefficients::EnergyRatio() const {
    return (std::norm(Rp) * std::fabs(fluxRp) + std::norm(Rs) * std::fabs(fluxRs) +
            std::norm(Tp) * std::fabs(fluxTp) + std::norm(Ts) * std::fabs(fluxTs)) /
           fluxIncident;
}

namespace {

StackCoefficients Solve(const std::vector<StackMedium>& stack, double p, double f, WaveKind incidentKind) {
    const size_t N = stack.size();
    if (N < 2) throw std::invalid_argument("a stack needs two media");
    const double omega = 2 * M_PI * f;
    // A wave grazing a medium (q = 0) makes its two waves one, and the
    // boundary conditions singular; the coefficients are continuous there,
    // so a slowness a billionth below gives them.
    for (const StackMedium& m : stack)
        for (double v : {m.medium.vp, m.medium.vs})
            if (std::fabs(p * v - 1) < 1e-10) p *= 1 - 1e-9;
    // Unknowns: the up-going P and SV of medium 0, the four waves of every
    // inner medium, the down-going P and SV of the last medium. Down-going
    // waves are referred to the top of their medium, up-going ones to its
    // bottom, so that every factor carried across a medium is at most 1.
    // Column of wave (medium, kind, down):
    auto column = [N](size_t m, WaveKind kind, bool down) -> int {
        if (m == 0) return kind == kP ? 0 : 1;
        if (m == N - 1) return int(2 + 4 * (N - 2)) + (kind == kP ? 0 : 1);
        return int(2 + 4 * (m - 1)) + (down ? 0 : 2) + (kind == kP ? 0 : 1);
    };
    const size_t n = 4 * (N - 1);
    std::vector<std::vector<cd>> M(n, std::vector<cd>(n, 0.0));
    std::vector<cd> b(n, 0.0);
    const Wave incident = MakeWave(stack[0].medium, p, incidentKind, true);

    for (size_t j = 0; j + 1 < N; j++) {
        // Interface j: the bottom of medium j against the top of medium j+1;
        // rows ux, uz, tx, tz.
        const size_t row = 4 * j;
        auto add = [&](size_t m, WaveKind kind, bool down, double side, cd factor) {
            const Wave w = MakeWave(stack[m].medium, p, kind, down);
            const int c = column(m, kind, down);
            for (int k = 0; k < 2; k++) {
                M[row + size_t(k)][size_t(c)] += side * factor * w.u[k];
                M[row + 2 + size_t(k)][size_t(c)] += side * factor * w.t[k];
            }
        };
        const double hAbove = stack[j].thickness, hBelow = stack[j + 1].thickness;
        for (WaveKind kind : {kP, kS}) {
            // Medium j at its bottom.
            if (j > 0)
                add(j, kind, true, 1,
                    std::exp(cd(0, omega) * MakeWave(stack[j].medium, p, kind, true).q * hAbove));
            add(j, kind, false, 1, 1.0);
            // Medium j+1 at its top.
            add(j + 1, kind, true, -1, 1.0);
            if (j + 1 < N - 1)
                add(j + 1, kind, false, -1,
                    std::exp(cd(0, -omega) * MakeWave(stack[j + 1].medium, p, kind, false).q * hBelow));
        }
        if (j == 0) {
            const cd e = std::exp(cd(0, omega) * incident.q * hAbove);
            for (int k = 0; k < 2; k++) {
                b[row + size_t(k)] -= e * incident.u[k];
                b[row + 2 + size_t(k)] -= e * incident.t[k];
            }
        }
    }
    const std::vector<cd> x = Solve(M, b);

    const Medium& top = stack[0].medium;
    const Medium& bottom = stack[N - 1].medium;
    const Wave rp = MakeWave(top, p, kP, false), rs = MakeWave(top, p, kS, false);
    const Wave tp = MakeWave(bottom, p, kP, true), ts = MakeWave(bottom, p, kS, true);
    const double h0 = stack[0].thickness, hN = stack[N - 1].thickness;
    StackCoefficients c;
    // Up-going waves carried from the bottom of medium 0 to its top, the
    // transmitted ones from the top of the last medium to its bottom.
    c.Rp = x[size_t(column(0, kP, false))] * std::exp(cd(0, -omega) * rp.q * h0);
    c.Rs = x[size_t(column(0, kS, false))] * std::exp(cd(0, -omega) * rs.q * h0);
    c.Tp = x[size_t(column(N - 1, kP, true))] * std::exp(cd(0, omega) * tp.q * hN);
    c.Ts = x[size_t(column(N - 1, kS, true))] * std::exp(cd(0, omega) * ts.q * hN);
    c.fluxIncident = Flux(incident);
    c.fluxRp = Flux(rp);
    c.fluxRs = Flux(rs);
    c.fluxTp = Flux(tp);
    c.fluxTs = Flux(ts);
    return c;
}

} // namespace

StackCoefficients SolveStack(const std::vector<StackMedium>& stack, double p, double f) {
    return Solve(stack, p, f, kP);
}

StackCoefficients SolveStackSv(const std::vector<StackMedium>& stack, double p, double f) {
    return Solve(stack, p, f, kS);
}
