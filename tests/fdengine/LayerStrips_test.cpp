// Each absorbing strip of the layer, in both schemes of the general stencil,
// against the one-dimensional solution of a plane wave that runs into it: the
// pulses pass the cells in front of the strip as in an unbounded medium, and
// what comes back is compared with what the orthorhombic stencil's layer
// returns.
#include <gtest/gtest.h>

#include "LayerStrips.h"

namespace {

using namespace layerstrips;

// Strips of 20 cells and pulses of about 18 cells per dominant wavelength. The
// orthorhombic stencil's layer returns 7.5e-4 of the incident peak. The
// convolutional scheme of the general stencil returns 1.5 to 2.9 times that:
// the averaged coupling terms take plain differences at their neighbour points.
// The split scheme returns 12 to 16 times that at this width (3 times at the
// default width of 32 cells, see the long suite): it filters the velocities
// and stresses before differencing them, which adds a term proportional to the
// gradient of the damping profile. A reversed or missing correction, or a
// stress memory fed with the wrong stress or not at all, returns 40 to 130
// times the figure. The one-dimensional solution itself is met within the
// dispersion of pulses this short over 30 cells, about 6 %.
TEST(LayerStrips, PlaneWaveLeavesThroughEachStripInBothSchemes) {
    ExpectEveryStripWithin({20, 1.4e-3, 5.0 * kH, 360, 95, 2}, {0.08, 4.0, 20.0});
}

} // namespace
