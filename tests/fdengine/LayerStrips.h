// Plane waves run into one absorbing strip of the layer on a plane that holds
// a one-dimensional problem: the field does not vary along the strip.
#pragma once

#include "AnisoMedium.h"

namespace layerstrips {

constexpr double kRho = 2300.0; // kg/m^3
constexpr double kH = 10.0;     // cell size, m

// Layer width, time step and the Ricker-shaped pulses (all three plane modes
// travelling into the strip) of one set of runs. The pulses start 6 sigma in
// front of the strip; the record lasts until the slowest qS pulse has gone into
// the strip and what it returns has passed the compared cells; a reference run
// moves the strip `reference` cells farther, beyond reach of the fastest qP
// within the record.
struct StripSetup {
    int width;    // cells
    double dt;    // s
    double sigma; // m
    int steps;
    int reference; // cells
    int threads;
    int Across() const { return 2 * width + 5; } // the centre line lies outside the side strips
    int Interior() const { return static_cast<int>(12.0 * sigma / kH) + 6; }
    double Start() const { return 6.0 * sigma; }
};

// Limits of what each strip returns.
struct StripLimits {
    double oneD;                 // the reference run against the exact plane wave
    double convolutional, split; // returned by the strip, in multiples of the orthorhombic figure
};

// The orthorhombic figure is the largest reflection of the orthorhombic
// stencil's layer, relative to the incident peak, for the pulses of ss in a
// transversely isotropic medium (fastest qP 3.7 km/s, slowest qS 1.8 km/s)
// standing upright. The same medium turned by a tilt of 40 deg and an azimuth
// of 30 deg, where every coupling is nonzero, runs the general stencil into each
// strip in either scheme; its figures must stay within the limits.
void ExpectEveryStripWithin(const StripSetup& ss, const StripLimits& limits);

} // namespace layerstrips
