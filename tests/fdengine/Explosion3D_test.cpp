// An explosion in a homogeneous isotropic elastic medium: planes summed over the
// crossline wave number give the isotropic P wave of a 3-D point moment, with no
// S wave, on and off the source plane.
#include <gtest/gtest.h>

#include "Explosion3D.h"

namespace {

// Peak 8 Hz, 37 cells per P wavelength, receivers 150 m to 250 m away: the
// scheme's dispersion leaves about 1 % (most along the grid axes); 2.5 % is
// allowed. Setting t22 from t11 at the source instead radiates the P wave of
// diag(1, 0.67, 1) and an S wave, 20 % to 80 % off.
// The trapezoidal sum over k2 = n dk2 equals the 3-D field plus images at
// y + m 2 pi/dk2 (1047 m apart), which cannot reach a receiver within the
// 0.28 s record; the 12 planes reach k2 = 0.066 1/m, where the components of the
// band above 25 Hz are evanescent over the 100 m or more that every receiver
// lies from the source line.
TEST(Explosion3D, SummedPlanesGiveTheIsotropicPWave) {
    const Explosion3DCase c{36,
                            10,
                            0.006,
                            12,
                            280,
                            2,
                            8.0,
                            {{25, 0, 0.0},
                             {0, 20, 0.0},
                             {15, -15, 0.0},
                             {10, 10, 150.0},
                             {-20, 5, 100.0},
                             {0, 10, 180.0},
                             {8, -6, 120.0}}};
    bool ok = false;
    const std::vector<Receiver3DTraces> traces = SumExplosionPlanes(c, ok);
    ASSERT_TRUE(ok);
    for (size_t r = 0; r < traces.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "receiver " << r << " at " << traces[r].distance << " m");
        EXPECT_LT(RelativeMisfit(traces[r]), 0.025);
    }
}

} // namespace
