// An explosion in a homogeneous isotropic elastic medium: planes summed over the
// crossline wave number give the isotropic P wave of a 3-D point moment, with no
// S wave, on and off the source plane.
#include <gtest/gtest.h>

#include "Explosion3D.h"

namespace {

// Peak 8 Hz, 37 cells per P wavelength, receivers 150 m to 250 m from the
// source, four of them off the source plane: the scheme's dispersion leaves
// about 1 % (most along the grid axes); 2.5 % is allowed. Setting t22 from t11
// at the source instead radiates the P wave of diag(1, 0.67, 1) and an S wave,
// 20 % to 80 % off.
// The trapezoidal sum over k2 = n dk2 is the 3-D field plus images at
// y + m 2 pi/dk2 (1047 m apart), which cannot reach a receiver within the
// 0.28 s record. The 12 planes reach k2 = 0.066 1/m, the P wave number at
// 31 Hz, where the wavelet's spectrum is 1e-5 of its peak: the planes left out
// hold evanescent components only, which decay over the 100 m or more that
// every receiver lies from the source line.
TEST(Explosion3D, SummedPlanesGiveTheIsotropicPWave) {
    Explosion3DCase c;
    c.halfWidth = 36;
    c.pmlWidth = 10;
    c.dk2 = 0.006;
    c.planes = 12;
    c.steps = 280;
    c.threads = 2;
    c.peakFreq = 8.0;
    c.receivers = {{25, 0, 0.0},    {0, 20, 0.0},   {15, -15, 0.0}, {10, 10, 150.0},
                   {-20, 5, 100.0}, {0, 10, 180.0}, {8, -6, 120.0}};
    ExpectPWaveAtEveryReceiver(c, 0.025);
}

} // namespace
