// Traces of one shot from a response table with markers: each receiver's
// spectrum is the weighted slowness sum of the in-band slots at its signed
// offsets from the source, its trace the full-length inverse transform, read
// back from the written gather files.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "LayeredTestSupport.h"
#include "tracefiles/SdsPC.h"

namespace {

const int kSlots = 32, kLength = 64, kSamples = 24;
const float kF0 = 10, kDf = 1, kT = 96;

CSlownessGrid Grid() {
    CSlownessGrid g;
    g.p1max = 0.25f;
    g.n1 = 5; // -0.25 to 0.25; the outer two weigh 0 but still have records
    return g;
}

bool IsMarked(int k, int i) {
    return (k + i) % 4 == 0;
}

complex_f ResponseValue(int k, int i, int c) {
    return complex_f(0.01f * k + 0.1f * i - 0.2f * c, 0.03f * i * c - 0.01f * k);
}

// Records of the in-band slots (f0/3 <= k df <= 3 f0: slots 4 to 30).
std::vector<complex_f> Table() {
    std::vector<complex_f> table;
    for (int k = 4; k <= 30; k++)
        for (int i = 0; i < 5; i++) {
            if (IsMarked(k, i)) {
                table.push_back(complex_f(kNoResponseMarker, 0));
                continue;
            }
            for (int c = 0; c < 3; c++)
                table.push_back(ResponseValue(k, i, c));
        }
    return table;
}

CShotGatherLayout Layout() {
    CShotGatherLayout g;
    g.receivers = {100, 0, 300, 0};
    g.sourceX = 50;
    g.shot = 2;
    g.lines = 2;
    g.ybeg = -30;
    g.dy = 40;
    g.samples = kSamples;
    g.dt = 4;
    g.T = kT;
    g.N = kLength;
    return g;
}

// Trace of component c at receiver offset x and line offset y, from the
// values the table was made of, by the transform's definition.
std::vector<double> ExpectedTrace(int c, int x, int y) {
    const CSlownessGrid grid = Grid();
    std::vector<cdouble> spectrum(kSlots, 0);
    for (int k = 4; k <= 30; k++)
        for (int i = 0; i < 5; i++) {
            if (IsMarked(k, i)) continue;
            const complex_f U[3] = {ResponseValue(k, i, 0), ResponseValue(k, i, 1), ResponseValue(k, i, 2)};
            complex_f out[3];
            const float f = k * kDf;
            Ricker2D(3.1415927f * f / 500, U, RickerWeight(f, kF0, kT), grid.P1(i), 0, grid.p1max, x, y,
                     out[0], out[1], out[2]);
            spectrum[size_t(k)] += cdouble(out[c]);
        }
    std::vector<double> trace(kSamples, 0);
    for (int t = 0; t < kSamples; t++) {
        cdouble sum = 0;
        for (int k = 0; k < kLength / 2; k++)
            sum += spectrum[size_t(k)] * std::exp(cdouble(0, 2 * M_PI * k * t / kLength));
        trace[size_t(t)] = sum.real();
    }
    return trace;
}

TEST(FormTrace, TracesOfEveryReceiverAndLine) {
    CScratchDir dir;
    testing::internal::CaptureStdout();
    const bool ok = formTrace(Table(), Layout(), Grid(), kF0, kSlots, kDf, 0, 2, 2);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);

    const char* names[3] = {"X-2.sgy", "Y-2.sgy", "Z-2.sgy"};
    const int xs[2] = {100 - 50, 300 - 50};
    const int ys[2] = {-30, 10}; // ybeg + l dy
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(names[c]);
        CSdsPC file;
        ASSERT_TRUE(file.OnOpen(names[c], 0, 0, 1.0));
        ASSERT_EQ(file.GetNumTrace(), 4);
        ASSERT_EQ(file.GetTraceLen(), kSamples);
        for (int l = 0; l < 2; l++)
            for (int r = 0; r < 2; r++) {
                SCOPED_TRACE(testing::Message() << "line " << l << " receiver " << r);
                std::vector<float> trace(kSamples);
                ASSERT_TRUE(file.GetTrace(l * 2 + r, trace.data(), kSamples));
                const std::vector<double> expected = ExpectedTrace(c, xs[r], ys[l]);
                double peak = 0;
                for (double v : expected)
                    peak = std::max(peak, std::fabs(v));
                ASSERT_GT(peak, 1e-4);
                // The last sample too: it is as much a part of the record as any other.
                ASSERT_GT(std::fabs(expected[kSamples - 1]), 1e-3 * peak);
                for (int t = 0; t < kSamples; t++)
                    EXPECT_NEAR(trace[size_t(t)], expected[size_t(t)], 1e-4 * peak) << "sample " << t;
            }
    }
}

TEST(FormTrace, RefusesShortTableAndBadLength) {
    CScratchDir dir;
    std::vector<complex_f> shortTable = Table();
    shortTable.pop_back();
    CShotGatherLayout shortTransform = Layout();
    shortTransform.N = 32; // below 2 * 24 samples
    CShotGatherLayout noInterval = Layout();
    noInterval.dt = 0;
    // A value that is not a number at slot 7 (7 Hz), third sample (p1 = 0),
    // and values so large that their sums overflow.
    std::vector<complex_f> notFinite = Table(), overflowing = Table();
    size_t at = 0;
    for (int k = 4; k < 7; k++)
        for (int i = 0; i < 5; i++)
            at += IsMarked(k, i) ? 1 : 3;
    at += (IsMarked(7, 0) ? 1 : 3) + (IsMarked(7, 1) ? 1 : 3);
    ASSERT_FALSE(IsMarked(7, 2));
    notFinite[at + 1] = complex_f(NAN, 0);
    for (complex_f& v : overflowing)
        if (v.real() != kNoResponseMarker) v = complex_f(3e38f, 3e38f);
    const struct {
        const char* name;
        const std::vector<complex_f>& table;
        CShotGatherLayout layout;
        const char* message;
    } cases[] = {
        {"short table", shortTable, Layout(), "fewer than"},
        {"short transform", Table(), shortTransform, "Transform length 32"},
        {"no sample interval", Table(), noInterval, "sample interval above 0 ms"},
        {"value not finite", notFinite, Layout(),
         "shot 2 at 7 Hz is not finite at the slowness p1=0, p2=0 s/km: X-2.sgy, Y-2.sgy and Z-2.sgy "
         "are not written"},
        {"trace not finite", overflowing, Layout(), "-2.sgy (receiver x=100 m, line y=-30 m) is not finite"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(formTrace(c.table, c.layout, Grid(), kF0, kSlots, kDf, 0, 2, 2));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        for (const char* c : {"X", "Y", "Z"})
            EXPECT_TRUE(ReadTextFile(dir.Path(std::string(c) + "-2.sgy")).empty()) << c << ": no file left";
    }
}

} // namespace
