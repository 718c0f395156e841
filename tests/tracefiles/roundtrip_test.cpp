// Files written through the system's header builders and trace writer and
// read back: the same traces, sample axes and coordinates for every format,
// sample code, sampling and coordinate scaler.
#include <gtest/gtest.h>

#include <cmath>

#include "TraceTestSupport.h"

namespace {
enum Kind { SDS_R4, SDS_I2, SDS_T1, SEGY_IBM, SEGY_I2 };

struct RoundTripCase {
    const char* name;
    Kind kind;
    double axis[3]; // as written, in the unit below
    DATAUNIT unit;
    // Coordinates are stored as whole numbers after scaling: 10 divides by ten, -100 multiplies by
    // a hundred. Rows with 10 therefore use multiples of ten, and rows with -100 can use -1250.25,
    // stored as -125025.
    int scaler;
    float srcX, recX, srcY, recY; // trace i adds 10 i to X
    double readAxis[3];           // as read: milliseconds, or metres for depth
};

const RoundTripCase kCases[] = {
    {"sds_r4_2ms", SDS_R4, {0, 998, 2}, DATAUNIT_MSEC, 1, -1250, 3075, 40, -60, {0, 998, 2}},
    {"sds_r4_1_5ms", SDS_R4, {0, 1498.5, 1.5}, DATAUNIT_MSEC, 1, 100, 200, 0, 0, {0, 1498.5, 1.5}},
    {"sds_r4_short_1ms", SDS_R4, {0, 49, 1}, DATAUNIT_MSEC, 1, -5, 5, 1, 2, {0, 49, 1}},
    {"sds_r4_sec_0_0002", SDS_R4, {0, 0.1998, 0.0002}, DATAUNIT_SEC, 1, 0, 0, 0, 0, {0, 199.8, 0.2}},
    {"sds_r4_sec_0_004", SDS_R4, {0, 1.996, 0.004}, DATAUNIT_SEC, 10, -1230, 4560, 70, -80, {0, 1996, 4}},
    {"sds_r4_scaled",
     SDS_R4,
     {20, 518, 2},
     DATAUNIT_MSEC,
     -100,
     -1250.25f,
     3075.5f,
     0.75f,
     -0.5f,
     {20, 518, 2}},
    {"sds_i2_0_5ms", SDS_I2, {0, 249.5, 0.5}, DATAUNIT_MSEC, 1, 300, -300, 0, 0, {0, 249.5, 0.5}},
    {"sds_t1_4ms", SDS_T1, {0, 396, 4}, DATAUNIT_MSEC, 1, 10, 20, 30, 40, {0, 396, 4}},
    {"segy_ibm_2ms", SEGY_IBM, {0, 1998, 2}, DATAUNIT_MSEC, 1, -1250, 3075, 40, -60, {0, 1998, 2}},
    {"segy_ibm_1_5ms",
     SEGY_IBM,
     {0, 748.5, 1.5},
     DATAUNIT_MSEC,
     -100,
     -1250.25f,
     3075.5f,
     0.75f,
     -0.5f,
     {0, 748.5, 1.5}},
    {"segy_ibm_short_sec", SEGY_IBM, {0, 0.0998, 0.0002}, DATAUNIT_SEC, 1, 5, -5, 0, 0, {0, 99.8, 0.2}},
    {"segy_ibm_sec_start",
     SEGY_IBM,
     {0.1, 2.096, 0.004},
     DATAUNIT_SEC,
     10,
     1230,
     -4560,
     0,
     0,
     {100, 2096, 4}},
    {"segy_i2_short_1ms", SEGY_I2, {0, 63, 1}, DATAUNIT_MSEC, 1, -7, 7, -9, 9, {0, 63, 1}},
    {"segy_ibm_quarter_ms", SEGY_IBM, {0, 24.75, 0.25}, DATAUNIT_MSEC, 1, 0, 100, 0, 0, {0, 24.75, 0.25}},
    {"segy_ibm_depth_5m", SEGY_IBM, {0, 495, 5}, DATAUNIT_METRE, 1, 0, 100, 0, 0, {0, 495, 5}},
    {"segy_ibm_depth_half_m", SEGY_IBM, {10, 59.5, 0.5}, DATAUNIT_METRE, 1, 0, 100, 0, 0, {10, 59.5, 0.5}},
};

const int kTraces = 3;

int SampleCount(const double axis[3]) {
    // Adding 1 counts both ends of the axis, and the further 0.5 rounds a quotient that is
    // slightly off: 0.1998 / 0.0002 is about 999, so about 1000.5 is cut to 1000.
    return static_cast<int>(std::floor((axis[1] - axis[0]) / axis[2] + 1.5));
}

// Sample j of trace i, exact in every format of the kind: whole numbers with
// small steps for the integer and delta codes, quarters for IBM.
float Sample(Kind kind, int i, int j) {
    // The ranges suit each code. I2 values stay between -1000 and 1002. Neighbouring T1 values
    // differ by 7 or by 7 - 61 = -54, which fits a signed byte. R4 is stored as a float, so its
    // fractions need not be round.
    switch (kind) {
    case SDS_I2:
    case SEGY_I2:
        return static_cast<float>(((j * 37) % 2001) - 1000 + i);
    case SDS_T1:
        return static_cast<float>(500 + 3 * i + ((j * 7) % 61) - 30);
    case SEGY_IBM:
        return 0.25f * ((j * 13) % 97) - 3.0f + 10.0f * i;
    default:
        return 0.1f * j - 1e5f * i + 1e-3f;
    }
}

struct StaticScaler {
    // The scaler is static, so a change would carry over to later tests; restoring it in the
    // destructor also covers an early return from a failed ASSERT.
    int saved = CSdsPC::COOR_SCALER;
    ~StaticScaler() { CSdsPC::COOR_SCALER = saved; }
};

// Builds a file of real headers and zero samples, sized so that SetTrace can later fill each trace
// in place. COOR_SCALER has to hold the case's scaler by now, because the header builders use it
// for the coordinates.
bool WriteHeaders(const std::string& path, const RoundTripCase& c) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    const bool segy = (c.kind == SEGY_IBM || c.kind == SEGY_I2);
    const int n = SampleCount(c.axis);
    if (segy) {
        // SEG-Y has one file header before the traces, while an SDS file starts with its first
        // trace header. The last argument picks the sample code, 0 for IBM and 1 for 16-bit
        // integers.
        const SGY_FILEHEADER fh =
            CSdsPC::CreateSGYHeaderFile(kTraces, c.axis, c.unit, c.kind == SEGY_IBM ? 0 : 1);
        std::fwrite(fh.b, 1, sizeof(fh.b), fp);
    }
    for (int i = 0; i < kTraces; ++i) {
        SDS_TRACEINFO rec{};
        rec.srcX = c.srcX + 10.0f * i;
        rec.recX = c.recX + 10.0f * i;
        rec.srcY = c.srcY;
        rec.recY = c.recY;
        rec.nPart = 1;
        const int counters[2] = {i + 1, i + 1};
        size_t bytes;
        if (segy) {
            const SGY_TRACEHEADER th = CSdsPC::CreateSGYHeaderTrace(counters, rec, c.axis, c.unit);
            std::fwrite(th.b, 1, sizeof(th.b), fp);
            bytes = static_cast<size_t>(n) * (c.kind == SEGY_IBM ? 4 : 2);
        } else {
            const int format = (c.kind == SDS_R4) ? 0 : (c.kind == SDS_I2 ? 1 : 2);
            const SDS_TRACEHEADER th = CSdsPC::CreateSDSHeaderTrace(counters, rec, c.axis, format);
            std::fwrite(th.b, 1, sizeof(th.b), fp);
            // The length is taken from the header just built, so the next header lands where that
            // header says this trace ends.
            bytes = static_cast<size_t>(CSdsPC::GetTraceLenSDS(&th));
        }
        const std::vector<unsigned char> zeros(bytes, 0);
        std::fwrite(zeros.data(), 1, bytes, fp);
    }
    std::fclose(fp);
    return true;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, TracesAxesAndCoordinatesSurvive) {
    const RoundTripCase& c = GetParam();
    StaticScaler guard;
    CSdsPC::COOR_SCALER = c.scaler;
    ScratchDir dir;
    const bool segy = (c.kind == SEGY_IBM || c.kind == SEGY_I2);
    const std::string path = dir.Path(segy ? "rt.sgy" : "rt.rec");
    const int bDepth = (c.unit == DATAUNIT_METRE) ? 1 : 0;
    const int n = SampleCount(c.axis);
    ASSERT_TRUE(WriteHeaders(path, c));
    {
        // The inner scope ends the writer's life before the path is opened again, so the reader
        // works on finished traces. The second argument 1 of OnOpen asks for write access.
        CSdsPC w;
        ASSERT_TRUE(w.OnOpen(path.c_str(), 1, bDepth));
        for (int i = 0; i < kTraces; ++i) {
            std::vector<float> v(static_cast<size_t>(n));
            for (int j = 0; j < n; ++j)
                v[j] = Sample(c.kind, i, j);
            ASSERT_TRUE(w.SetTrace(i, v.data(), n));
        }
    }
    CSdsPC::COOR_SCALER = 1; // the reader takes the scaler from each header

    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str(), 0, bDepth));
    ASSERT_EQ(kTraces, f.GetNumTrace());
    ASSERT_EQ(n, f.GetTraceLen());
    double a[3];
    f.GetTraceParam(a);
    // Whatever unit was written, the axis comes back in milliseconds or metres: a start of 0.1 s
    // reads as 100, a step of 0.0002 s as 0.2.
    EXPECT_NEAR(c.readAxis[0], a[0], 1e-9);
    EXPECT_NEAR(c.readAxis[1], a[1], 1e-9);
    EXPECT_NEAR(c.readAxis[2], a[2], 1e-9);
    EXPECT_EQ(bDepth ? DATAUNIT_METRE : DATAUNIT_MSEC, f.m_nUnit);
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < kTraces; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CPointR(c.srcX + 10.0f * i, c.srcY), f.GetSrc(i));
        EXPECT_EQ(CPointR(c.recX + 10.0f * i, c.recY), f.GetRec(i));
        ASSERT_TRUE(f.GetTrace(i, out.data(), n));
        for (int j = 0; j < n; ++j) {
            // A "T1" trace has room for n - 1 values: its last repeats the one before.
            const int source = (c.kind == SDS_T1 && j == n - 1) ? j - 1 : j;
            ASSERT_EQ(Sample(c.kind, i, source), out[j]) << "sample " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& i) {
                             // The name becomes part of the test's name, where googletest accepts
                             // letters, digits and underscores and wants no duplicates; hence
                             // spellings such as sec_0_0002.
                             return std::string(i.param.name);
                         });

TEST(Resample, LinearBetweenSamplesAndZeroOutside) {
    ScratchDir dir;
    const std::string path = dir.Path("rs.rec");
    // Samples at 0, 2 .. 10 hold the values 0, 2 .. 10. Each value equals its position, so the
    // expected result of resampling can be read from the target axis.
    const double axis[3] = {0, 10, 2};
    SDS_TRACEINFO rec{};
    const int counters[2] = {1, 1};
    const SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, rec, axis, 0);
    Bytes file(h.b, h.b + 80);
    for (int j = 0; j < 6; ++j)
        PutLEF(file, 2.0f * j);
    WriteFileBytes(path, file);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(6, f.GetTraceLen());

    float out[11];
    const double fine[3] = {0, 10, 1};
    // This form of GetTrace reads onto the axis given: 0 to 10 in steps of 1 fills 11 values, and
    // the one at 3 is halfway between 2 and 4. The last argument is a work array, below as long as
    // the file's trace; null is accepted too.
    ASSERT_TRUE(f.GetTrace(0, out, fine, nullptr));
    for (int i = 0; i <= 10; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(i), out[i]) << i;
    const double outside[3] = {12, 20, 2};
    float work[6];
    // Positions 12 to 20 lie beyond the last sample and give five zeros; the last value is not
    // carried on.
    ASSERT_TRUE(f.GetTrace(0, out, outside, work));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0.0f, out[i]) << i;
    const double same[3] = {0, 10, 2};
    ASSERT_TRUE(f.GetTrace(0, out, same, nullptr));
    EXPECT_EQ(10.0f, out[5]);
    const double reversed[3] = {10, 0, 2};
    EXPECT_FALSE(f.GetTrace(0, out, reversed, nullptr));
}
} // namespace
