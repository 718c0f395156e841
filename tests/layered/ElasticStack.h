// Plane P-SV waves in a stack of isotropic elastic media, solved from the
// boundary conditions alone (continuity of displacement and traction at every
// interface) in double precision: the independent reference of the layered
// numerics. Time dependence exp(-i omega t), a mode varying as
// exp(i omega (p x + q z)) with z down; beyond its critical slowness a mode
// takes the vertical slowness that decays in its direction of travel.
#pragma once

#include <complex>
#include <vector>

#include "LayeredTestSupport.h"

// A medium of the stack and its thickness (m); the first and the last are
// the half spaces around the stack, their thicknesses only shift the
// reference depths of the waves leaving them (below).
struct StackMedium {
    Medium medium;
    double thickness;
};

// Displacement coefficients of a down-going P wave of unit amplitude at the
// top of the first medium (SolveStack), at horizontal slowness p (s/m) and frequency f
// (Hz): the reflected P and SV waves at the top of the first medium and the
// transmitted P and SV waves at the bottom of the last one. Each wave's
// displacement is a unit vector (sum of |u_i|^2 = 1) along its direction
// (p, q) (P) or across it (SV), with the sign that makes the vertical
// component's real part positive (or, where that is 0, the horizontal one's).
// The fluxes are the vertical energy fluxes of those unit waves (down
// positive, 0 for an evanescent wave), in one common unit.
struct StackCoefficients {
    std::complex<double> Rp, Rs, Tp, Ts;
    double fluxIncident, fluxRp, fluxRs, fluxTp, fluxTs;

    // Reflected plus transmitted energy over the incident one.
    double EnergyRatio() const;
};

StackCoefficients SolveStack(const std::vector<StackMedium>& stack, double p, double f);
// The same for a down-going SV wave of unit amplitude leaving the top.
StackCoefficients SolveStackSv(const std::vector<StackMedium>& stack, double p, double f);
