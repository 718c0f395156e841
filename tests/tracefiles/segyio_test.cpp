// A SEG-Y file written by the system, read by an independent reader (the
// segyio library under the system's Python).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

#include "TraceTestSupport.h"

namespace {
const int kTraces = 4;
// Must agree with the axis used in the test: 500 / 2 + 1 = 251. The zero samples written first and
// the file size depend on it.
const int kSamples = 251;

// Sample j of trace i: a value with no exact IBM form, so that the reader's
// IBM decoding is compared at IBM precision.
float Sample(int i, int j) {
    // The value depends on both indices, so a trace or sample written to the wrong place gives a
    // mismatch. Sample(0, 0) is 0.01 and Sample(1, 0) is -7.29.
    return 0.1f * static_cast<float>(j) - 7.3f * static_cast<float>(i) + 0.01f;
}

struct Geometry {
    int sx, sy, gx, gy;
};

Geometry TraceGeometry(int i) {
    // Whole numbers of both signs that change with the trace, so rounding plays no part in the
    // coordinate check. Trace 0 has a source-receiver distance of hypot(3900, 375), which rounds
    // to 3918.
    return {-1500 + 100 * i, 250 - 7 * i, 2400 - 35 * i, -125 + 11 * i};
}

// Works in three stages: a file with finished headers and zero samples is written, the class fills
// in the samples in place, and a script reads the result and prints it for comparison.
TEST(Segyio, IndependentReaderSeesWhatTheSystemWrote) {
    ScratchDir dir;
    const std::string path = dir.Path("gather.sgy");
    const double axis[3] = {0, 500, 2};
    {
        FILE* fp = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, fp);
        const SGY_FILEHEADER fh = CSdsPC::CreateSGYHeaderFile(kTraces, axis, DATAUNIT_MSEC, 0);
        std::fwrite(fh.b, 1, sizeof(fh.b), fp);
        for (int i = 0; i < kTraces; ++i) {
            const Geometry g = TraceGeometry(i);
            SDS_TRACEINFO rec{};
            rec.srcX = static_cast<float>(g.sx);
            rec.srcY = static_cast<float>(g.sy);
            rec.recX = static_cast<float>(g.gx);
            rec.recY = static_cast<float>(g.gy);
            const int counters[2] = {i + 1, 1};
            const SGY_TRACEHEADER th = CSdsPC::CreateSGYHeaderTrace(counters, rec, axis, DATAUNIT_MSEC);
            std::fwrite(th.b, 1, sizeof(th.b), fp);
            // Each trace needs its full 1004 bytes before the class opens the file, because
            // SetTrace then replaces samples that already have their place.
            const std::vector<unsigned char> zeros(4 * kSamples, 0);
            std::fwrite(zeros.data(), 1, zeros.size(), fp);
        }
        std::fclose(fp);
        CSdsPC w;
        ASSERT_TRUE(w.OnOpen(path.c_str(), 1));
        for (int i = 0; i < kTraces; ++i) {
            std::vector<float> v(kSamples);
            for (int j = 0; j < kSamples; ++j)
                v[j] = Sample(i, j);
            ASSERT_TRUE(w.SetTrace(i, v.data(), kSamples));
        }
    }

    const std::string script = std::string(SIM25D_FIXTURE_DIR) + "/../tracefiles/segyio_check.py";
    // The quotes keep paths with spaces whole. Error output is merged in, so a Python traceback
    // appears in the failure message.
    const std::string cmd = std::string(SIM25D_SYSTEM_PYTHON) + " '" + script + "' '" + path + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string output;
    char buf[512];
    // Reads until the script closes its end. Waiting in pclose first could leave the script stuck
    // on a full pipe.
    while (std::fgets(buf, sizeof(buf), pipe))
        output += buf;
    const int status = pclose(pipe);
    // Exit status 77 is how the script says the library is absent, which skips the test. Any other
    // nonzero status or a signal fails it below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "segyio is not installed for " << SIM25D_SYSTEM_PYTHON;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    std::istringstream in(output);
    std::string key;
    // The -1 values match no expected result, so a line the script does not print is reported as a
    // mismatch.
    int tracecount = -1, samples = -1, interval = -1, format = -1, units = -1, traces = 0;
    while (in >> key) {
        if (key == "tracecount")
            in >> tracecount;
        else if (key == "samples")
            in >> samples;
        else if (key == "interval")
            in >> interval;
        else if (key == "format")
            in >> format;
        else if (key == "units")
            in >> units;
        else if (key == "trace") {
            int i, sx, sy, gx, gy, offset, scaler, dt;
            double v0, v1, vlast;
            in >> i >> sx >> sy >> gx >> gy >> offset >> scaler >> dt >> v0 >> v1 >> vlast;
            SCOPED_TRACE(i);
            const Geometry g = TraceGeometry(i);
            EXPECT_EQ(g.sx, sx);
            EXPECT_EQ(g.sy, sy);
            EXPECT_EQ(g.gx, gx);
            EXPECT_EQ(g.gy, gy);
            // Adding 0.5 before the cast rounds the positive distance to the nearest whole number,
            // as the header field does.
            EXPECT_EQ(static_cast<int>(std::hypot(g.sx - g.gx, g.sy - g.gy) + 0.5), offset);
            EXPECT_EQ(1, scaler);
            EXPECT_EQ(2000, dt);
            // IBM keeps at least 21 significant bits, and truncates.
            const double values[3] = {v0, v1, vlast};
            const int index[3] = {0, 1, kSamples - 1};
            for (int k = 0; k < 3; ++k) {
                const double want = Sample(i, index[k]);
                // With 21 significant bits, truncation loses less than 2^-20 of the value, so the
                // tolerance scales with the value itself.
                EXPECT_NEAR(want, values[k], std::fabs(want) * std::ldexp(1.0, -20)) << index[k];
            }
            ++traces;
        }
    }
    EXPECT_EQ(kTraces, tracecount);
    EXPECT_EQ(kTraces, traces);
    EXPECT_EQ(kSamples, samples);
    EXPECT_EQ(2000, interval);
    EXPECT_EQ(1, format);
    EXPECT_EQ(1, units);
}
} // namespace
