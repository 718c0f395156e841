// Grid step of the snapshot files a run writes: the finer plane step, made
// coarser for large planes.
#include <gtest/gtest.h>

#include "run/RunDriverInternal.h"

TEST(SnapshotOutputStep, LargePlanesAreWrittenTwiceOrThreeTimesCoarser) {
    struct Case {
        int nx, nz;
        float dx, dz;
        float step;
    };
    const Case cases[] = {
        {800, 1000, 10, 10, 10},    // 800,000 cells exactly: the plane step
        {1000, 900, 10, 10, 20},    // 900,000 cells
        {1000, 1200, 10, 10, 20},   // 1,200,000 cells exactly
        {1000, 1300, 10, 10, 30},   // 1,300,000 cells
        {1000, 1300, 12.5f, 5, 15}, // the finer of the two steps, tripled
        {200, 100, 4, 7, 4},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SnapshotOutputStep(c.nx, c.nz, c.dx, c.dz), c.step)
            << c.nx << " x " << c.nz << " cells of " << c.dx << " x " << c.dz << " m";
}
