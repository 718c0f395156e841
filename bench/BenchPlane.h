// Pieces the benchmark planes share: the source wavelet and the window of a
// plane stepped whole.
#pragma once

#include <cmath>
#include <vector>

#include "fdengine/FdGlobals.h"

class CCalc25D;

// n samples of a Ricker wavelet of peak frequency f (Hz), dt (s) apart, its
// peak delay (s) after the first sample.
inline std::vector<double> RickerSamples(double f, double dt, double delay, int n) {
    const double pi = 3.14159265358979323846;
    std::vector<double> samples;
    for (int i = 0; i < n; ++i) {
        const double a = pi * f * (i * dt - delay);
        samples.push_back((1.0 - 2.0 * a * a) * std::exp(-a * a));
    }
    return samples;
}

// Steps the whole plane from the start, as in the later steps of a run.
inline void StepWholePlane(CCalc25D&) {
    ix1 = 1;
    iz1 = 1;
    ix2 = nx - 2;
    iz2 = nz - 2;
}
