// SEG-Y files: headers as built (read back byte by byte, big-endian), the
// header checks and byte order, hand-written files of every sample code, and
// the ".inf" header description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TraceTestSupport.h"

namespace {
// Restores the process-wide settings of the trace-file class on scope exit.
struct StaticsGuard {
    // The initialisers take the snapshot when the guard is constructed, so it has to be declared
    // before the first assignment to any of these statics. A guard declared later would save, and
    // put back, values that are already altered.
    int coor = CSdsPC::COOR_SCALER, elev = CSdsPC::ELEV_SCALER, foot = CSdsPC::bFOOTinHeaders;
    bool promax = CSdsPC::PROMAX, along = CSdsPC::LINES_ALONG_Y;
    int is = CSdsPC::INLINE_START, st = CSdsPC::INLINE_STEP, xs = CSdsPC::CROSSLINE_START,
        xt = CSdsPC::CROSSLINE_STEP;
    // The destructor also runs when an ASSERT leaves the test early. Without it a changed scaler
    // or numbering rule would leak into later tests of the same process.
    ~StaticsGuard() {
        CSdsPC::COOR_SCALER = coor;
        CSdsPC::ELEV_SCALER = elev;
        CSdsPC::bFOOTinHeaders = foot;
        CSdsPC::PROMAX = promax;
        CSdsPC::LINES_ALONG_Y = along;
        CSdsPC::INLINE_START = is;
        CSdsPC::INLINE_STEP = st;
        CSdsPC::CROSSLINE_START = xs;
        CSdsPC::CROSSLINE_STEP = xt;
    }
};

std::string TextLine(const SGY_FILEHEADER& h, int line) {
    char buf[81];
    std::memcpy(buf, h.b + 80 * (line - 1), 80);
    buf[80] = 0;
    s_EBCDIC_to_ASCII_n(buf, 80);
    return buf;
}

// One set of arguments for the header builders with the values expected in the file. The axis is
// first, last and step in the given unit, and the sample count follows from it: {10, 1010, 50}
// gives 1000 / 50 + 1 = 21.
struct FileHeaderCase {
    const char* name;
    int traces;
    double axis[3];
    DATAUNIT unit;
    int format;
    int foot;
    // The binary header interval is compared as unsigned and the trace header one as signed. A
    // depth step of 50 m is stored as 50000, which exceeds 32767, so the same two bytes read as
    // 50000 - 65536 = -15536 in traceInterval.
    uint16_t interval; // microseconds (metres x 1000 for depth)
    int16_t samples, code, measure, start;
    int16_t traceInterval;
    const char* line3;
};

// The cases cross time in milliseconds and seconds, depth, both sample formats and the feet flag.
// The start is expected in milliseconds for time, so 0.1 s becomes 100, and in whole metres for
// depth, so 10 m stays 10.
const FileHeaderCase kFileHeaders[] = {
    {"ms_ibm",
     500,
     {0, 2000, 2},
     DATAUNIT_MSEC,
     0,
     0,
     2000,
     1001,
     1,
     1,
     0,
     2000,
     "C 3                 __ Start Time:      0.00msec "},
    {"sec_start",
     70000,
     {0.1, 2.1, 0.002},
     DATAUNIT_SEC,
     0,
     1,
     2000,
     1001,
     1,
     2,
     100,
     2000,
     "C 3                 __ Start Time:      0.10sec "},
    {"depth_int16",
     3,
     {10, 1010, 50},
     DATAUNIT_METRE,
     1,
     0,
     50000,
     21,
     3,
     1,
     10,
     -15536,
     "C 3                __ Start Depth:     10.00m "},
    {"sub_ms",
     7,
     {0, 99.75, 0.25},
     DATAUNIT_MSEC,
     0,
     0,
     250,
     400,
     1,
     1,
     0,
     250,
     "C 3                 __ Start Time:      0.00msec "},
    // Steps that are no whole number of microseconds: 666.67 us rounds to 667.
    {"two_thirds_ms",
     2,
     {0, 100, 2.0 / 3.0},
     DATAUNIT_MSEC,
     0,
     0,
     667,
     151,
     1,
     1,
     0,
     667,
     "C 3                 __ Start Time:      0.00msec "},
    {"two_thirds_ms_in_sec",
     2,
     {0, 0.1, 0.002 / 3.0},
     DATAUNIT_SEC,
     0,
     0,
     667,
     151,
     1,
     1,
     0,
     667,
     "C 3                 __ Start Time:      0.00sec "},
};

class SegyFileHeader : public ::testing::TestWithParam<FileHeaderCase> {};

// Builds a file header and a trace header from the same axis and checks that both carry the same
// sample count and interval. Offsets here count from 0, so b + 3216 is the field at position 3217
// in the 1-based numbering used by other tests.
TEST_P(SegyFileHeader, BinaryFieldsAreBigEndianAndTraceIntervalAgrees) {
    const FileHeaderCase& c = GetParam();
    StaticsGuard guard;
    // The feet flag reaches the builder only through this static, not as an argument, so it must
    // be set before the header is created.
    CSdsPC::bFOOTinHeaders = c.foot;
    const SGY_FILEHEADER h = CSdsPC::CreateSGYHeaderFile(c.traces, c.axis, c.unit, c.format);
    const unsigned char* b = h.b;
    EXPECT_EQ(1, GetBE32(b + 3200));
    EXPECT_EQ(1, GetBE32(b + 3204));
    EXPECT_EQ(1, GetBE32(b + 3208));
    // The trace count is capped at 64000 to fit 16 bits, so 70000 traces give 64000. The cast
    // undoes the sign: read as a signed value, 64000 would be -1536.
    EXPECT_EQ(c.traces > 64000 ? 64000 : c.traces, static_cast<uint16_t>(GetBE16(b + 3212)));
    EXPECT_EQ(c.interval, static_cast<uint16_t>(GetBE16(b + 3216)));
    EXPECT_EQ(c.interval, static_cast<uint16_t>(GetBE16(b + 3218)));
    EXPECT_EQ(c.samples, GetBE16(b + 3220));
    EXPECT_EQ(c.samples, GetBE16(b + 3222));
    EXPECT_EQ(c.code, GetBE16(b + 3224));
    EXPECT_EQ(32, GetBE16(b + 3226));
    EXPECT_EQ(c.measure, GetBE16(b + 3254));
    EXPECT_EQ(c.start, GetBE16(b + 3598));
    EXPECT_EQ(c.line3, TextLine(h, 3).substr(0, std::strlen(c.line3)));
    EXPECT_EQ("C40 ", TextLine(h, 40).substr(0, 4));
    EXPECT_EQ(80u, TextLine(h, 6).size());

    const int counters[2] = {1, 1};
    SDS_TRACEINFO rec{};
    const SGY_TRACEHEADER t = CSdsPC::CreateSGYHeaderTrace(counters, rec, c.axis, c.unit);
    EXPECT_EQ(c.samples, GetBE16(t.b + 114));
    EXPECT_EQ(c.traceInterval, GetBE16(t.b + 116));
}

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SegyFileHeader, ::testing::ValuesIn(kFileHeaders),
                         [](const ::testing::TestParamInfo<FileHeaderCase>& i) {
                             return std::string(i.param.name);
                         });

// Gives nearly every field a different source value, so that a swapped or shifted field shows up.
// The second half then rebuilds the header under other numbering settings and looks only at the
// two line-number fields.
TEST(SegyTraceHeader, EveryFieldAtItsPosition) {
    StaticsGuard guard;
    CSdsPC::COOR_SCALER = 1;
    CSdsPC::ELEV_SCALER = 1;
    const int counters[2] = {7, 9};
    SDS_TRACEINFO rec{};
    // The fractions test rounding to the nearest whole number, for either sign: 100.4 gives 100,
    // -200.6 gives -201, 400.5 gives 401 and 399.5 gives 400.
    rec.srcX = 100.4f;
    rec.srcY = -200.6f;
    rec.recX = 400.5f;
    rec.recY = 399.5f;
    rec.srcZ = 10.0f;
    rec.recZ = 20.4f;
    rec.nPart = 3;
    rec.nTraceInRecord = 4;
    const double axis[3] = {0, 998, 2};
    SGY_TRACEHEADER t = CSdsPC::CreateSGYHeaderTrace(counters, rec, axis, DATAUNIT_MSEC);
    struct Field {
        int pos, width, value;
    };
    // Positions are 1-based, hence the -1 on reading. The distance at 37 comes from the unrounded
    // coordinates: hypot(300.1, 600.1) is 670.95 and gives 671, while the rounded ones would give
    // 672. Depths at 41 and 45 are stored as elevations, so their sign is reversed.
    const Field fields[] = {{1, 4, 7},      {5, 4, 7},     {9, 4, 3},     {13, 4, 9},  {17, 4, 3},
                            {21, 4, 3},     {25, 4, 4},    {29, 2, 1},    {35, 2, 1},  {37, 4, 671},
                            {41, 4, -20},   {45, 4, -10},  {69, 2, 1},    {71, 2, 1},  {73, 4, 100},
                            {77, 4, -201},  {81, 4, 401},  {85, 4, 400},  {89, 2, 1},  {115, 2, 500},
                            {117, 2, 2000}, {181, 4, 401}, {185, 4, 400}, {189, 4, 9}, {193, 4, 7}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.pos);
        const int got = (f.width == 4) ? GetBE32(t.b + f.pos - 1) : GetBE16(t.b + f.pos - 1);
        EXPECT_EQ(f.value, got);
    }

    CSdsPC::PROMAX = true;
    CSdsPC::INLINE_START = 5;
    CSdsPC::INLINE_STEP = 10;
    CSdsPC::CROSSLINE_START = 3;
    CSdsPC::CROSSLINE_STEP = 2;
    // The numbering settings take effect when a header is created, so the header is built again
    // after each change.
    t = CSdsPC::CreateSGYHeaderTrace(counters, rec, axis, DATAUNIT_MSEC);
    EXPECT_EQ(35, GetBE32(t.b + 188)); // nPart * step + start
    EXPECT_EQ(19, GetBE32(t.b + 192)); // (counter - 1) * step + start
    // This setting swaps the roles of the two numbers. The trace counter now uses the inline rule,
    // (9 - 1) * 10 + 5 = 85, and nPart the crossline rule, 3 * 2 + 3 = 9.
    CSdsPC::LINES_ALONG_Y = true;
    t = CSdsPC::CreateSGYHeaderTrace(counters, rec, axis, DATAUNIT_MSEC);
    EXPECT_EQ(85, GetBE32(t.b + 188));
    EXPECT_EQ(9, GetBE32(t.b + 192));
}

// The check returns 1 for a usable header and works on it in place. It reports through swap
// whether the byte order had to be turned, which a caller needs for reading the rest of the file.
TEST(SegyCheck, ByteOrderDetectionAndRepairs) {
    const double axis[3] = {0, 1998, 2};
    SGY_FILEHEADER h = CSdsPC::CreateSGYHeaderFile(10, axis, DATAUNIT_MSEC, 0);
    // Starts at a value that is neither answer, so a check that leaves swap unset fails the test.
    int swap = -1;
    EXPECT_EQ(1, CSdsPC::ProverkaHederaSEGY(&h, swap));
    EXPECT_EQ(s_HostIsLittleEndian() ? 1 : 0, swap);
    // The builder writes big-endian, so on a little-endian host this reads 1000 only after the
    // check has swapped the header. Unswapped, the bytes 03 E8 would read as -6141.
    EXPECT_EQ(1000, h.I16(3221));
    EXPECT_EQ(2000, h.U16(3217));
    EXPECT_EQ(10, h.U16(3213));

    // A header in host order with code 1 and 1000 samples is left as it is,
    // with measurement system 0 and interval 0 repaired to 1.
    SGY_FILEHEADER host;
    host.Clear();
    host.SetI16(3221, 1000);
    host.SetI16(3225, 1);
    host.SetI16(3255, 0);
    host.SetU16(3217, 0);
    EXPECT_EQ(1, CSdsPC::ProverkaHederaSEGY(&host, swap));
    EXPECT_EQ(0, swap);
    EXPECT_EQ(1000, host.I16(3221));
    EXPECT_EQ(1, host.I16(3255));
    EXPECT_EQ(1, host.U16(3217));

    // The previous call left every other field acceptable, so the sample count alone causes this
    // refusal: a single sample per trace is not enough.
    host.SetI16(3221, 1);
    EXPECT_EQ(0, CSdsPC::ProverkaHederaSEGY(&host, swap));
}

// A big-endian SEG-Y file: binary header with the code, samples and interval,
// one 240-byte header per trace with the given fields, then the sample bytes.
struct HandTrace {
    // The pairs are applied after the default header fields, 32-bit ones first and 16-bit ones
    // second, so a later pair overwrites an earlier value at the same place.
    std::vector<std::pair<int, int>> fields32; // 1-based position, value
    std::vector<std::pair<int, int>> fields16;
    // Appended as they stand. Their length must equal the sample count times the sample width of
    // the file's code, because nothing here checks it.
    Bytes samples;
};

// Builds the file without the class under test, so that reading is not checked against its own
// writer. The first 3200 bytes are EBCDIC blanks, the next 400 the binary header, and each trace
// follows as 240 header bytes plus its samples.
Bytes HandSegy(int code, int samples, int interval, int start, const std::vector<HandTrace>& traces) {
    Bytes file(3600, 0x40);
    std::memset(file.data() + 3200, 0, 400);
    PutBE16(file, 3216, static_cast<int16_t>(interval));
    PutBE16(file, 3220, static_cast<int16_t>(samples));
    PutBE16(file, 3224, static_cast<int16_t>(code));
    PutBE16(file, 3598, static_cast<int16_t>(start));
    for (const HandTrace& t : traces) {
        Bytes h(240, 0);
        PutBE16(h, 114, static_cast<int16_t>(samples));
        // Marks the trace as live. A case can override it with {29, 2}, the SEG-Y value for a dead
        // trace, because the 16-bit pairs are written afterwards.
        PutBE16(h, 28, 1);
        for (auto& f : t.fields32)
            PutBE32(h, f.first - 1, f.second);
        for (auto& f : t.fields16)
            PutBE16(h, f.first - 1, static_cast<int16_t>(f.second));
        file.insert(file.end(), h.begin(), h.end());
        file.insert(file.end(), t.samples.begin(), t.samples.end());
    }
    return file;
}

struct CodeCase {
    const char* name;
    int code;
    Bytes samples; // two samples in file order
    float v0, v1;
};

const CodeCase kCodes[] = {
    {"ibm", 1, {0x42, 0x64, 0x00, 0x00, 0xC2, 0x76, 0xA0, 0x00}, 100.0f, -118.625f},
    {"int32", 2, {0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0x00}, -2.0f, 65536.0f},
    {"int16", 3, {0x80, 0x00, 0x01, 0x02}, -32768.0f, 258.0f},
    {"gain_not_decoded", 4, {0x12, 0x34, 0x56, 0x78, 0x40, 0x00, 0x00, 0x00}, 0.0f, 0.0f},
    {"ieee_be", 5, {0x3F, 0x80, 0x00, 0x00, 0x7F, 0x80, 0x00, 0x00}, 1.0f, 0.0f},
};

class SegyCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(SegyCodes, HandWrittenSamplesDecode) {
    const CodeCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Path("codes.sgy");
    WriteFileBytes(path, HandSegy(c.code, 2, 4000, 0, {{{}, {}, c.samples}}));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    EXPECT_EQ(c.code, f.m_nDataFormat);
    // One element more than the trace has. Asking for three samples of a two-sample trace must
    // still succeed, and only the first two are compared.
    float out[3];
    ASSERT_TRUE(f.GetTrace(0, out, 3));
    EXPECT_EQ(c.v0, out[0]);
    EXPECT_EQ(c.v1, out[1]);
    // Starts at -1, which no case expects, so a call that returns true without storing a value is
    // noticed even where the answer is 0.
    float v = -1;
    ASSERT_TRUE(f.GetValue(0, 1, &v));
    EXPECT_EQ(c.v1, v);
}

INSTANTIATE_TEST_SUITE_P(Codes, SegyCodes, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeCase>& i) {
                             return std::string(i.param.name);
                         });

// Opens a file of one live, one dead and one live trace. A negative scaler divides and a positive
// one multiplies: 123456 with -100 is 1234.56, and 123 with 10 is 1230.
TEST(SegyScan, CoordinatesScalersDeadTracesAndRecords) {
    ScratchDir dir;
    const std::string path = dir.Path("hand.sgy");
    const Bytes s(8, 0);
    std::vector<HandTrace> traces = {
        {{{73, 123456}, {77, -5000}, {81, 250000}, {85, 7}, {41, 1500}, {45, -30}, {9, 41}, {13, 5}, {17, 8}},
         {{71, -100}, {69, -10}},
         s},
        {{{73, 10}, {81, 20}}, {{29, 2}}, s}, // dead trace
        {{{73, 123}, {81, -4}, {9, 42}, {13, 6}}, {{71, 10}}, s},
    };
    WriteFileBytes(path, HandSegy(1, 2, 2000, 0, traces));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    // The dead trace is dropped from the table, so index 1 below is the third trace of the file.
    // This stops the test if the table is shorter, since m_pSR[1] is then read directly.
    ASSERT_EQ(2, f.GetNumTrace());
    EXPECT_FLOAT_EQ(1234.56f, static_cast<float>(f.GetSrc(0).x));
    EXPECT_FLOAT_EQ(-50.0f, static_cast<float>(f.GetSrc(0).y));
    EXPECT_FLOAT_EQ(2500.0f, static_cast<float>(f.GetRec(0).x));
    EXPECT_FLOAT_EQ(0.07f, static_cast<float>(f.GetRec(0).y));
    EXPECT_FLOAT_EQ(-150.0f, static_cast<float>(f.GetRecZ(0))); // elevation 1500 / 10, negated
    EXPECT_FLOAT_EQ(3.0f, static_cast<float>(f.GetSrcZ(0)));
    EXPECT_EQ(8, f.m_pSR[0].nPart);
    EXPECT_EQ(41, f.m_pSR[0].nRecord);
    EXPECT_EQ(5, f.m_pSR[0].nTraceInRecord);
    EXPECT_EQ(1230.0, f.GetSrc(1).x);
    EXPECT_EQ(-40.0, f.GetRec(1).x);
    // The position still counts the skipped trace: two traces of 240 + 8 bytes lie between the
    // 3600-byte file header and this one.
    EXPECT_EQ(3600 + 2 * 248, static_cast<long long>(f.m_pSR[1].nFilePos));
    EXPECT_EQ(42, f.m_pSR[1].nRecord);
}

// Holds the three header values as written and the axis expected in milliseconds. The last value
// is first + (samples - 1) * step, so 11 samples at 4 ms from 100 end at 140.
struct AxisCase {
    const char* name;
    int samples, interval, start;
    double first, last, step;
};

// Intervals are microseconds; a short axis in tiny units is a legacy file
// that stored milliseconds in the interval field.
const AxisCase kAxes[] = {
    {"long_2ms", 1001, 2000, 0, 0, 2000, 2},        {"short_2ms", 40, 2000, 0, 0, 78, 2},
    {"start_100", 11, 4000, 100, 100, 140, 4},      {"quarter_ms", 40, 250, 0, 0, 9.75, 0.25},
    {"legacy_ms_interval", 1001, 2, 0, 0, 2000, 2},
};

class SegyAxes : public ::testing::TestWithParam<AxisCase> {};

TEST_P(SegyAxes, SampleAxisInMilliseconds) {
    const AxisCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Path("axis.sgy");
    WriteFileBytes(path, HandSegy(1, c.samples, c.interval, c.start, {{{}, {}, Bytes(4 * c.samples, 0)}}));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    double a[3];
    f.GetTraceParam(a);
    EXPECT_DOUBLE_EQ(c.first, a[0]);
    EXPECT_DOUBLE_EQ(c.last, a[1]);
    EXPECT_NEAR(c.step, a[2], 1e-12);
    EXPECT_EQ(c.samples, f.GetTraceLen());
}

INSTANTIATE_TEST_SUITE_P(Axes, SegyAxes, ::testing::ValuesIn(kAxes),
                         [](const ::testing::TestParamInfo<AxisCase>& i) {
                             return std::string(i.param.name);
                         });

// The text of a description file and the table entries expected with it. Receiver X has two
// different nonzero halves, 2 * 65536 + 3 = 131075, so a read of the wrong width or half cannot
// pass by chance.
struct InfCase {
    const char* name;
    const char* inf;
    double recX, srcX, recY;
    int part, flag;
};

// The hand-written trace: source X 73-76 = 1000, receiver X 81-84 = 0x00020003,
// receiver Y 85-88 = 300, field record 9-12 = 77, source point 17-20 = 5,
// scaler 71-72 = 1, the 16-bit field 89-90 = -100.
const InfCase kInfs[] = {
    {"defaults", "", 131075, 1000, 300, 5, 0},
    {"short_recv", "RecvX=short,89\n", -100, 1000, 300, 5, 0},
    {"zero_position", "RecvX=long,0\n", 131075, 1000, 300, 5, 0},
    {"unknown_type", "RecvX=float,81\n", 131075, 1000, 300, 5, 0},
    {"nouse", "RecvX=nouse\n", 0, 1000, 300, 5, 0},
    {"comment", "ShotX=long,85 ; source X lies where receiver Y is\n", 131075, 300, 300, 5, 0},
    {"part1", "Part1=INT32,9\n", 131075, 1000, 300, 77, 1},
    {"km_crd", "kmCrd=0.5\n", 65537.5, 500, 150, 5, 0},
    {"scaler_pos", "CoorScaler=89\n", 1310.75, 10, 3, 5, 0},
    {"short_line_ignored", "Rec\nShotX=\n", 131075, 1000, 300, 5, 0},
};

class SegyInf : public ::testing::TestWithParam<InfCase> {};

// The fields in the file stay the same in every case, and only the description decides where each
// value is read. A line with position 0, an unknown type or no value leaves the default place in
// use. CoorScaler=89 takes -100 as the scaler, so 1000 becomes 10.
TEST_P(SegyInf, DescriptionMovesTheKeys) {
    const InfCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Path("inf.sgy");
    WriteFileBytes(path, HandSegy(1, 2, 2000, 0,
                                  {{{{73, 1000}, {81, 0x00020003}, {85, 300}, {9, 77}, {17, 5}},
                                    {{71, 1}, {89, -100}},
                                    Bytes(8, 0)}}));
    // The description is written before the open, which picks it up by the full file name with
    // .inf appended. Cases without text run with no such file.
    if (c.inf[0]) {
        const std::string text = c.inf;
        WriteFileBytes(path + ".inf", Bytes(text.begin(), text.end()));
    }
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    EXPECT_DOUBLE_EQ(c.recX, f.GetRec(0).x);
    EXPECT_DOUBLE_EQ(c.srcX, f.GetSrc(0).x);
    EXPECT_DOUBLE_EQ(c.recY, f.GetRec(0).y);
    EXPECT_EQ(c.part, f.m_pSR[0].nPart);
    EXPECT_EQ(c.flag, f.m_spy_info[SPY_PART].nFlag);
}

INSTANTIATE_TEST_SUITE_P(Lines, SegyInf, ::testing::ValuesIn(kInfs),
                         [](const ::testing::TestParamInfo<InfCase>& i) {
                             return std::string(i.param.name);
                         });

// Writes one trace and its coordinates into an existing file, then checks the raw bytes and a
// fresh open. The header must change only where coordinates lie, and the file must keep its size.
TEST(SegyWrite, SamplesAndCoordinatesInPlace) {
    ScratchDir dir;
    const std::string path = dir.Path("w.sgy");
    WriteFileBytes(path, HandSegy(1, 500, 2000, 0, {{{}, {}, Bytes(2000, 0)}}));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str(), 1));
    std::vector<float> v(500);
    for (int j = 0; j < 500; ++j)
        v[j] = 0.5f * j - 100.0f;
    // SetTrace converts the caller's array in place, so the original values are kept in v for the
    // comparisons further down.
    std::vector<float> copy = v;
    // The requested length is far beyond both the trace and this array. The call must limit it to
    // the 500 samples of the trace, or it would run past the end of copy.
    ASSERT_TRUE(f.SetTrace(0, copy.data(), 9999));
    // The caller's array now holds IBM bit patterns.
    unsigned char ibm[4];
    std::memcpy(ibm, &copy[0], 4);
    const unsigned char minus100[4] = {0xC2, 0x64, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(ibm, minus100, 4));
    ASSERT_TRUE(f.SaveCoordToHeader(0, CPointR(100, 0), CPointR(400, 400)));
    // Repeats the same X and Y and adds depths, source first. The bytes checked below are the
    // state after both calls: distance hypot(300, 400) = 500, and depths 12 and 30 stored as -12
    // and -30.
    ASSERT_TRUE(f.SaveCoordToHeader(0, C3DPointR(100, 0, 12), C3DPointR(400, 400, 30)));
    // Comes before the file is read again, so that the comparison sees what is on disk.
    f.Clear();

    const Bytes raw = ReadFileBytes(path);
    ASSERT_EQ(3600u + 240 + 2000, raw.size());
    const unsigned char* th = raw.data() + 3600;
    EXPECT_EQ(500, GetBE32(th + 36));
    EXPECT_EQ(100, GetBE32(th + 72));
    EXPECT_EQ(400, GetBE32(th + 80));
    EXPECT_EQ(400, GetBE32(th + 84));
    EXPECT_EQ(-30, GetBE32(th + 40));
    EXPECT_EQ(-12, GetBE32(th + 44));
    EXPECT_EQ(500, GetBE16(th + 114)); // the trace length is kept

    CSdsPC g;
    ASSERT_TRUE(g.OnOpen(path.c_str()));
    EXPECT_EQ(30.0, g.GetRecZ(0));
    float v499 = 0;
    ASSERT_TRUE(g.GetValue(0, 499, &v499));
    EXPECT_EQ(v[499], v499);
    // Valid sample numbers run from 0 to 499; the number equal to the length is refused.
    EXPECT_FALSE(g.GetValue(0, 500, &v499));
    std::vector<float> back(500);
    ASSERT_TRUE(g.GetTrace(0, back.data(), 500));
    for (int j = 0; j < 500; ++j)
        ASSERT_EQ(v[j], back[j]) << j; // halves are exact in IBM
    float more[2] = {1, 2};
    EXPECT_FALSE(g.SetTrace(0, more, 2)); // opened read-only
}
} // namespace
