// Planes filled through the engine's own cell set-up (InitCurrent and Prepare),
// and the trace measurements the physics checks share.
#pragma once

#include <complex>
#include <functional>
#include <vector>

#include "fdengine/PlaneDriver.h"

// Model values of one cell as the plane set-up passes them to InitCurrent.
struct CellInputs {
    float ro = 0.0f, vp = 0.0f, vs = 0.0f;  // kg/m^3, m/s
    float eps = 0.0f, del = 0.0f, gam = 0.0f; // Thomsen parameters
    float alpha1 = 0.0f, phi1 = 0.0f;        // tilt and azimuth of the symmetry axis, degrees
    float qp = 0.0f, qs = 0.0f;              // quality factors, 0 = none
};

// A PlaneSetup::fill that fills every cell in row order with SetPos and
// InitCurrent, points VM and VG at the relaxation arrays, calls Prepare and sets
// g_bUsePML_N and the surface rows, as the plane set-up does.
std::function<bool(CCalc25D&)> FillThroughSetup(std::function<CellInputs(int ix, int iz)> cell);

// Trace r of a buffer recorded as [step * receivers + r].
std::vector<double> TraceOf(const std::vector<float>& buffer, int receivers, int r, int steps);

// Spectrum sum_n x[n] exp(-i 2 pi f n dt) * dt at frequency f (Hz).
std::complex<double> SpectrumAt(const std::vector<double>& x, double dt, double f);

// Delay (s) of b against a that maximises their cross-correlation, refined by a
// parabola through the three best lags.
double CorrelationDelay(const std::vector<double>& a, const std::vector<double>& b, double dt);
