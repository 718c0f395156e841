// The shot-gather mode run as the program over a fast layer, in which the P
// and S waves of most slownesses are evanescent and tunnel through: the
// gathers are finite, and the same when the frequency step is halved (a
// record twice as long), as they are for a response that is a smooth function
// of frequency.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"

namespace {

constexpr int kShotGatherDone = 998 % 256; // exit status after the mode's code 998

SegyFile RunFastLayer(double recordEnd) {
    ShotModelSetup model;
    model.upper = model.lower = {3000, 1730, 2200};
    model.middle = {6000, 3800, 2600};
    model.middleThickness = 300;
    model.recordEnd = recordEnd;
    WriteTextFile("two1.vek", ShotModelText(model));
    // Slownesses up to ten times the slowest P slowness: all but the
    // steepest waves are evanescent in the fast layer.
    WriteTextFile("runtask.ini", ShotGatherTaskText(1, 1, "down wave = 1\ncoeff P1 = 10\nnumber P1 = 201\n"));
    std::string output;
    EXPECT_EQ(RunSim25d(0, &output), kShotGatherDone) << output;
    const SegyFile z = ReadSegyWithSegyio("two+GathHZ.sgy");
    EXPECT_TRUE(z.read) << z.error;
    return z;
}

TEST(ShotGatherFastLayer, FiniteAndUnchangedWhenTheFrequencyStepIsHalved) {
    CScratchDir dir;
    const SegyFile coarse = RunFastLayer(0.5); // 251 samples: 0.488 Hz steps
    const SegyFile fine = RunFastLayer(1.0);   // 501 samples: 0.244 Hz steps
    ASSERT_EQ(coarse.samples, 251);
    ASSERT_EQ(fine.samples, 501);
    ASSERT_EQ(coarse.traces.size(), 9u);
    ASSERT_EQ(fine.traces.size(), coarse.traces.size());
    double peak = 0;
    for (const SegyTrace& t : coarse.traces)
        for (float v : t.samples) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, double(std::fabs(v)));
        }
    for (const SegyTrace& t : fine.traces)
        for (float v : t.samples)
            ASSERT_TRUE(std::isfinite(v));
    ASSERT_GT(peak, 0);
    // The last sample of a trace is always 0, so the comparison stops before.
    double worst = 0;
    for (size_t i = 0; i < coarse.traces.size(); i++)
        for (size_t s = 0; s + 1 < size_t(coarse.samples); s++)
            worst =
                std::max(worst, double(std::fabs(coarse.traces[i].samples[s] - fine.traces[i].samples[s])));
    EXPECT_LT(worst, 0.01 * peak) << "largest difference over the peak " << worst / peak;
    std::printf("halved frequency step: largest difference %.3g of the peak %.3g\n", worst / peak, peak);
}

} // namespace
