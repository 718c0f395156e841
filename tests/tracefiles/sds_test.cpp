// SDS trace files: header words as built, the scan of live and dead traces,
// and reading, writing and coordinate rewrites of SDS traces.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "TraceTestSupport.h"

namespace {
// Restores a process-wide scaler of the trace-file class on scope exit.
struct ScalerGuard {
    int saved = CSdsPC::COOR_SCALER;
    ~ScalerGuard() { CSdsPC::COOR_SCALER = saved; }
};

struct AxisWordsCase {
    const char* name;
    double axis[3];
    // First sample, exclusive end and step, all in the same whole-number unit. In the finite cases
    // w11 = w10 + samples * w14.
    int32_t w10, w11, w14;
    int samples; // (w11 - w10) / w14 as a reader computes it
};

// Header units: whole milliseconds, or microseconds when the step needs them.
const AxisWordsCase kAxisCases[] = {
    {"ms_2", {0, 998, 2}, 0, 1000, 2, 500},
    {"sec_0_002", {0, 0.998, 0.002}, 0, 1000, 2, 500},
    {"sec_0_0005", {0, 0.0995, 0.0005}, 0, 100000, 500, 200},
    {"neg_first", {-10.2, 989.8, 2}, -9, 993, 2, 501},
    {"ms_1_5_exact", {0, 1498.5, 1.5}, 0, 1500000, 1500, 1000},
    {"ms_0_25", {4, 253.75, 0.25}, 4000, 254000, 250, 1000},
    // An axis from a damaged file: the end word stops at the largest int.
    {"infinite_last", {0, INFINITY, 2}, 0, INT_MAX, 2, INT_MAX / 2},
};

class SdsAxisWords : public ::testing::TestWithParam<AxisWordsCase> {};

TEST_P(SdsAxisWords, WordsKeepEverySample) {
    const AxisWordsCase& c = GetParam();
    const int counters[2] = {1, 1};
    SDS_TRACEINFO rec{};
    // The end word follows the rounded start and the sample count, not the given end: -10.2
    // becomes -9, and 501 samples of 2 give -9 + 1002 = 993. A reader that divides the words thus
    // gets the right count even when the start is not a whole number.
    const SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, rec, c.axis, 0);
    EXPECT_EQ(c.w10, h.Word(10));
    EXPECT_EQ(c.w11, h.Word(11));
    EXPECT_EQ(c.w10, h.Word(12));
    EXPECT_EQ(c.w11, h.Word(13));
    EXPECT_EQ(c.w14, h.Word(14));
    EXPECT_EQ(c.samples, (h.Word(11) - h.Word(10)) / h.Word(14));
    // Format code 0 is R4 with 4 bytes a sample. The long long literal matters for the infinite
    // axis, where 4 * (INT_MAX / 2) does not fit an int.
    EXPECT_EQ(4LL * c.samples, CSdsPC::GetTraceLenSDS(&h));
}

INSTANTIATE_TEST_SUITE_P(Axes, SdsAxisWords, ::testing::ValuesIn(kAxisCases),
                         [](const ::testing::TestParamInfo<AxisWordsCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(SdsHeader, CountersCoordinatesAndTags) {
    ScalerGuard guard;
    CSdsPC::COOR_SCALER = 1;
    const int counters[2] = {11, 22};
    SDS_TRACEINFO rec{};
    rec.srcX = 1234.5f;
    rec.recX = -1234.5f;
    rec.srcY = 7.4f;
    rec.recY = -7.6f;
    const double axis[3] = {0, 998, 2};
    SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, rec, axis, 1);
    // Coordinates are rounded with halves going up: 1234.5 gives 1235 and -1234.5 gives -1234,
    // while -7.6 gives -8.
    const int32_t expected[20] = {11, 22,   11, 1,    11, 1235, 0, -1234, 0, 0,
                                  0,  1000, 0,  1000, 2,  100,  0, 0,     7, -8};
    // Words 9, 16 and 17 are left out because they hold text, the format tag at byte 36 and the
    // "SP01" tag at byte 64, which are compared separately.
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 18, 19})
        EXPECT_EQ(expected[k], h.Word(k)) << "word " << k;
    EXPECT_EQ(0, std::memcmp(h.b + 36, "I2  ", 4));
    EXPECT_EQ(0, std::memcmp(h.b + 64, "SP01    ", 8));
    EXPECT_EQ(2, CSdsPC::SizeOfPointSDS(&h));

    h = CSdsPC::CreateSDSHeaderTrace(counters, rec, axis, 5);
    EXPECT_EQ(0, std::memcmp(h.b + 36, "T1  ", 4));

    struct Row {
        int scaler;
        double v;
        int32_t word;
    };
    // A positive scaler divides and a negative one multiplies: 1234.5 / 10 = 123.45 gives 123, and
    // 1234.56 * 100 gives 123456. Scaler 0 acts like 1.
    const Row rows[] = {{10, 1234.5, 123}, {-100, 1234.56, 123456}, {1, -0.5, 0}, {0, 2.5, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scaler);
        EXPECT_EQ(r.word, CSdsPC::ScaleCoordinate(r.v, r.scaler));
    }
}

TEST(SdsHeader, SizeRules) {
    struct Row {
        const char* fmt;
        int size;
    };
    // Letter and digit are judged together: "R2" has size 0 although "I2" has 2, and an unknown
    // format has size 0 as well.
    const Row rows[] = {{"I2", 2}, {"I4", 4}, {"R4", 4}, {"T1", 1}, {"R2", 0}, {"XX", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fmt);
        EXPECT_EQ(r.size, CSdsPC::SizeOfFormat(r.fmt));
    }
    SDS_TRACEHEADER h;
    h.Clear();
    std::memcpy(h.Format(), "R4  ", 4);
    // Word 11 is an exclusive end, so equal start and end words mean no samples. With 20 as the
    // end and a step of 2 the length is (20 - 10) / 2 * 4 = 20 bytes.
    h.SetWord(10, 10);
    h.SetWord(11, 10);
    h.SetWord(14, 2);
    EXPECT_EQ(0, CSdsPC::GetTraceLenSDS(&h)); // empty axis
    h.SetWord(11, 20);
    h.SetWord(14, 0);
    EXPECT_EQ(0, CSdsPC::GetTraceLenSDS(&h)); // zero step
    h.SetWord(14, -2);
    EXPECT_EQ(0, CSdsPC::GetTraceLenSDS(&h)); // negative step
    h.SetWord(14, 2);
    EXPECT_EQ(20, CSdsPC::GetTraceLenSDS(&h));
    EXPECT_EQ(0, CSdsPC::GetTraceLenSDS(static_cast<const SDS_TRACEHEADER*>(nullptr)));
}

// Three traces of 5 "R4" samples; the middle one is dead (word 3 = 0).
Bytes DeadTraceFile() {
    // Each record takes 80 + 5 * 4 = 100 bytes. First samples of 100, 200 and 300 and source X of
    // 10, 20 and 30 show which record a trace was read from.
    Bytes file;
    const double axis[3] = {0, 8, 2};
    for (int i = 0; i < 3; ++i) {
        SDS_TRACEINFO rec{};
        rec.srcX = 10.0f * (i + 1);
        rec.recX = 1000.0f + i;
        const int counters[2] = {i + 1, 1};
        SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, rec, axis, 0);
        // The builder sets word 3 to 1, so a live trace needs no change here.
        if (i == 1) h.SetWord(3, 0);
        file.insert(file.end(), h.b, h.b + 80);
        for (int j = 0; j < 5; ++j)
            PutLEF(file, 100.0f * (i + 1) + j);
    }
    return file;
}

TEST(SdsScan, DeadTracesAreSkippedAndATruncatedHeaderEndsTheScan) {
    ScratchDir dir;
    const std::string path = dir.Path("dead.rec");
    Bytes file = DeadTraceFile();
    // A partial header after the last trace ends the scan without failing it.
    file.insert(file.end(), 40, 0x11);
    WriteFileBytes(path, file);

    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(2, f.GetNumTrace());
    EXPECT_EQ(0, static_cast<long long>(f.m_pSR[0].nFilePos));
    // Trace numbers count live traces, so trace 1 is the third record, 200 bytes into the file.
    // The skipped record still has to be stepped over by its full length.
    EXPECT_EQ(2 * (80 + 20), static_cast<long long>(f.m_pSR[1].nFilePos));
    EXPECT_EQ(10.0, f.GetSrc(0).x);
    EXPECT_EQ(30.0, f.GetSrc(1).x);
    EXPECT_EQ(1002.0, f.GetRec(1).x);
    EXPECT_EQ(5, f.GetTraceLen());
    EXPECT_EQ(SGYDT_FLOAT, f.m_nDataFormat);

    float out[5];
    ASSERT_TRUE(f.GetTrace(1, out, 5));
    EXPECT_EQ(300.0f, out[0]);
    EXPECT_EQ(304.0f, out[4]);
}

TEST(SdsScan, DepthAndVspViewsOfTheHeader) {
    ScratchDir dir;
    const std::string path = dir.Path("vsp.rec");
    Bytes file = DeadTraceFile();
    SDS_TRACEHEADER h0;
    std::memcpy(h0.b, file.data(), 80);
    // -100 in word 15, where the builder puts 100, makes words 12 and 13 source and receiver depth
    // instead of a second copy of the axis words. The 35 is read as 35 and not divided by 100.
    h0.SetWord(15, -100); // depths in words 12 and 13
    h0.SetWord(12, 35);
    h0.SetWord(13, 0);
    std::memcpy(file.data(), h0.b, 80);
    SDS_TRACEHEADER h2;
    std::memcpy(h2.b, file.data() + 200, 80);
    // 'Z' at byte 66, inside the "SP01" tag, changes the meaning of the words: 5 and 6 become the
    // receiver's X and Y, and the floats from byte 68 on the source's X, Y and Z. SetWord counts
    // words but SetF32At counts bytes, so 32 is word 8, here the receiver depth.
    h2.b[66] = 'Z';
    h2.SetWord(5, 501);
    h2.SetWord(6, -602);
    h2.SetF32At(32, 1250.5f);
    h2.SetF32At(68, 70.0f);
    h2.SetF32At(72, 80.0f);
    h2.SetF32At(76, 12.25f);
    std::memcpy(file.data() + 200, h2.b, 80);
    WriteFileBytes(path, file);

    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(2, f.GetNumTrace());
    EXPECT_EQ(35.0, f.GetSrcZ(0));
    EXPECT_EQ(0.0, f.GetRecZ(0));
    EXPECT_EQ(CPointR(70, 80), f.GetSrc(1));
    EXPECT_EQ(CPointR(501, -602), f.GetRec(1));
    EXPECT_EQ(12.25, f.GetSrcZ(1));
    EXPECT_EQ(1250.5, f.GetRecZ(1));
}

TEST(SdsRead, CapacityShortLongAndScale) {
    ScratchDir dir;
    const std::string path = dir.Path("r4.rec");
    const SdsFileLayout layout = {{0, 998, 2}, 0, 2, 0, 0, 0, 0};
    std::vector<std::vector<float>> written;
    ASSERT_TRUE(WriteSdsFile(path, layout, &written));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(500, f.GetTraceLen());

    // With room for more samples than the trace has, the last value is repeated; with less room
    // the read stops early and still succeeds.
    std::vector<float> out(600);
    ASSERT_TRUE(f.GetTrace(1, out.data(), 600));
    for (int j = 0; j < 500; ++j)
        ASSERT_EQ(written[1][j], out[j]) << j;
    for (int j = 500; j < 600; ++j)
        ASSERT_EQ(written[1][499], out[j]) << j;

    std::vector<float> shortOut(300);
    ASSERT_TRUE(f.GetTrace(0, shortOut.data(), 300));
    EXPECT_EQ(written[0][299], shortOut[299]);

    // The scale multiplies what is read. The refused calls below ask for sample 500 of 500, trace
    // 2 of 2 and a negative trace.
    f.m_dScale = 2.0;
    float v = 0;
    ASSERT_TRUE(f.GetValue(1, 7, &v));
    EXPECT_EQ(2.0f * written[1][7], v);
    EXPECT_FALSE(f.GetValue(1, 500, &v));
    EXPECT_FALSE(f.GetValue(2, 0, &v));
    EXPECT_FALSE(f.GetTrace(-1, out.data(), 600));
}

TEST(SdsWrite, SixteenBitRoundingScaleAndT1Values) {
    ScratchDir dir;
    const std::string i2 = dir.Path("i2.rec");
    const SdsFileLayout layout = {{0, 8, 2}, 1, 1, 0, 0, 0, 0};
    ASSERT_TRUE(WriteSdsFile(i2, layout, nullptr));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(i2.c_str(), 1));
    float samples[5] = {2.5f, -2.5f, 40000.0f, -40000.0f, 7.0f};
    // The count of 99 is larger than the trace; SetTrace has to stop at the trace's 5 samples,
    // since the array holds no more.
    ASSERT_TRUE(f.SetTrace(0, samples, 99));
    float out[5];
    ASSERT_TRUE(f.GetTrace(0, out, 5));
    // Halves round up, so -2.5 becomes -2, and values beyond the 16-bit range stop at its limits.
    const float expected[5] = {3, -2, 32767, -32768, 7};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(expected[j], out[j]) << j;

    // The value scale divides what is written, in the caller's array too.
    f.m_dScale = 2.0;
    float scaled[5] = {10, 20, 30, 40, 50};
    ASSERT_TRUE(f.SetTrace(0, scaled, 5));
    EXPECT_EQ(5.0f, scaled[0]);
    // Set back to 1 so that the read shows the stored numbers: 50 / 2 = 25 in the file.
    f.m_dScale = 1.0;
    ASSERT_TRUE(f.GetTrace(0, out, 5));
    EXPECT_EQ(25.0f, out[4]);

    const std::string t1 = dir.Path("t1.rec");
    const SdsFileLayout layout1 = {{0, 8, 2}, 2, 1, 0, 0, 0, 0};
    ASSERT_TRUE(WriteSdsFile(t1, layout1, nullptr));
    CSdsPC g;
    ASSERT_TRUE(g.OnOpen(t1.c_str(), 1));
    EXPECT_EQ(SGYDT_T1, g.m_nDataFormat);
    // T1 stores differences between neighbours: 3, -2, then 199, which is held at 127, so the
    // fourth value reads as 1001 + 127 = 1128.
    float t1in[5] = {1000, 1003, 1001, 1200, 9};
    ASSERT_TRUE(g.SetTrace(0, t1in, 5));
    ASSERT_TRUE(g.GetTrace(0, out, 5));
    // The last sample repeats the one before; the jump of 199 saturates at 127.
    const float t1expected[5] = {1000, 1003, 1001, 1128, 1128};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(t1expected[j], out[j]) << j;
    float v;
    EXPECT_FALSE(g.GetValue(0, 1, &v)); // T1 samples are not addressable one by one
}

TEST(SdsWrite, CoordinatesWithAndWithoutDepths) {
    ScratchDir dir;
    const std::string path = dir.Path("coord.rec");
    const SdsFileLayout layout = {{0, 8, 2}, 0, 2, 0, 0, 0, 0};
    ASSERT_TRUE(WriteSdsFile(path, layout, nullptr));
    {
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str(), 1));
        ASSERT_TRUE(f.SaveCoordToHeader(0, CPointR(-150.4, 20.6), CPointR(400.5, -300.2)));
        ASSERT_TRUE(f.SaveCoordToHeader(1, C3DPointR(100.2, 200.7, 5.5), C3DPointR(-301.4, 402.6, 1500.25)));
        // The object's own trace table already shows the new depth, without reopening the file.
        EXPECT_EQ(1500.25, f.GetRecZ(1));
    }
    // A second object reads after the first is gone, so these values must come from the file. Plan
    // coordinates are rounded to whole numbers, -150.4 to -150 and 400.5 to 401, while depths keep
    // their fraction.
    CSdsPC g;
    ASSERT_TRUE(g.OnOpen(path.c_str()));
    ASSERT_EQ(2, g.GetNumTrace());
    EXPECT_EQ(CPointR(-150, 21), g.GetSrc(0));
    EXPECT_EQ(CPointR(401, -300), g.GetRec(0));
    EXPECT_EQ(CPointR(100, 201), g.GetSrc(1));
    EXPECT_EQ(CPointR(-301, 403), g.GetRec(1));
    EXPECT_EQ(5.5, g.GetSrcZ(1));
    EXPECT_EQ(1500.25, g.GetRecZ(1));
    // The samples are untouched by the header rewrite.
    float out[5];
    ASSERT_TRUE(g.GetTrace(1, out, 5));
    EXPECT_EQ(110.0f, out[0]);
}
} // namespace

namespace {
TEST(SdsScan, SingleTraceOfOneSample) {
    // One trace, one sample, source and receiver at the same X: the X step
    // becomes 1 and the sample step stays as the header gives it.
    ScratchDir dir;
    const std::string path = dir.Path("one.rec");
    const double axis[3] = {8, 8, 4};
    SDS_TRACEINFO rec{};
    rec.srcX = rec.recX = 250.0f;
    const int counters[2] = {1, 1};
    // First and last sample coincide at 8. The exclusive end word is one step further, 12, which
    // leaves (12 - 8) / 4 = 1 sample.
    const SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, rec, axis, 0);
    Bytes file(h.b, h.b + 80);
    PutLEF(file, 6.5f);
    WriteFileBytes(path, file);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(1, f.GetTraceLen());
    double a[3];
    f.GetTraceParam(a);
    EXPECT_EQ(8.0, a[0]);
    EXPECT_EQ(8.0, a[1]);
    EXPECT_EQ(4.0, a[2]);
    EXPECT_EQ(250.0, f.m_traseXY[0]);
    EXPECT_EQ(250.0, f.m_traseXY[1]);
    EXPECT_EQ(1.0, f.m_traseXY[2]);
    // Filling with -1 shows that the reader does write the places past the trace. With a single
    // sample they become 0, where the 500-sample trace in CapacityShortLongAndScale repeats its
    // last value.
    float out[3] = {-1, -1, -1};
    ASSERT_TRUE(f.GetTrace(0, out, 3));
    EXPECT_EQ(6.5f, out[0]);
    EXPECT_EQ(0.0f, out[1]);
    EXPECT_EQ(0.0f, out[2]);
}
} // namespace
