// Trace measurements of the physics checks.
#include "SetupPlane.h"

#include <cmath>

// With 2 receivers, sample 3 of trace 1 is buffer[3 * 2 + 1]. The buffer must hold steps *
// receivers values.
std::vector<double> TraceOf(const std::vector<float>& buffer, int receivers, int r, int steps) {
    std::vector<double> x(steps);
    for (int n = 0; n < steps; ++n)
        x[n] = buffer[static_cast<size_t>(n) * receivers + r];
    return x;
}

std::complex<double> SpectrumAt(const std::vector<double>& x, double dt, double f) {
    const double pi = 3.14159265358979323846;
    std::complex<double> s = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        s += x[n] * std::exp(std::complex<double>(0.0, -2.0 * pi * f * dt * static_cast<double>(n)));
    return s * dt;
}

double CorrelationDelay(const std::vector<double>& a, const std::vector<double>& b, double dt) {
    const int n = static_cast<int>(a.size());
    auto corr = [&](int lag) {
        double s = 0.0;
        // Negative indices are skipped because the refinement asks for lag -1 when the best lag is
        // 0.
        for (int i = 0; i + lag < n; ++i)
            if (i + lag >= 0) s += a[i] * b[i + lag];
        return s;
    };
    int best = 0;
    double bestValue = corr(0);
    // Only lags from 0 to below n / 2 are tried, and a tie keeps the smaller one.
    for (int lag = 1; lag < n / 2; ++lag) {
        const double v = corr(lag);
        if (v > bestValue) {
            bestValue = v;
            best = lag;
        }
    }
    const double cm = corr(best - 1), c0 = bestValue, cp = corr(best + 1);
    const double denom = cm - 2.0 * c0 + cp;
    // Correlations 2, 4, 3 give 0.5 * (2 - 3) / -3, about 0.17 of a step later; three equal
    // values, as from zero traces, give no shift.
    const double shift = denom != 0.0 ? 0.5 * (cm - cp) / denom : 0.0;
    return (best + shift) * dt;
}
