// An explosion's planes summed over k2 against the 3-D isotropic P wave, with a
// finer wavelet and receivers farther along and across the source plane.
#include <gtest/gtest.h>

#include "Explosion3D.h"

namespace {

// Peak 5 Hz, 60 cells per P wavelength: the dispersion leaves 0.15 % to 0.5 %.
// Images lie 2 pi/dk2 = 2027 m apart along y, beyond reach within the 0.56 s
// record of receivers up to 280 m off the source plane; the 26 planes reach
// k2 = 0.078 1/m, the P wave number at 37 Hz, far above the wavelet's band.
TEST(Explosion3DLong, SummedPlanesGiveTheIsotropicPWave) {
    Explosion3DCase c;
    c.halfWidth = 70;
    c.pmlWidth = 15;
    c.dk2 = 0.0031;
    c.planes = 26;
    c.steps = 560;
    c.threads = 4;
    c.peakFreq = 5.0;
    c.receivers = {{40, 0, 0.0},     {0, -35, 0.0},    {28, 28, 0.0},  {20, 20, 250.0},
                   {-10, 30, 280.0}, {12, -10, 280.0}, {-35, 0, 150.0}};
    ExpectPWaveAtEveryReceiver(c, 0.01);
}

} // namespace
