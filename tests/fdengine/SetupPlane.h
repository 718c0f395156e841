// Trace measurements the physics checks share.
#pragma once

#include <complex>
#include <functional>
#include <vector>

#include "fdengine/PlaneDriver.h"

// Trace r of a buffer recorded as [step * receivers + r].
std::vector<double> TraceOf(const std::vector<float>& buffer, int receivers, int r, int steps);

// Spectrum sum_n x[n] exp(-i 2 pi f n dt) * dt at frequency f (Hz).
std::complex<double> SpectrumAt(const std::vector<double>& x, double dt, double f);

// Delay (s) of b against a that maximises their cross-correlation, refined by a
// parabola through the three best lags.
double CorrelationDelay(const std::vector<double>& a, const std::vector<double>& b, double dt);
