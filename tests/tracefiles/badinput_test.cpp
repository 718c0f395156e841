// Files that are not usable trace files fail to open with a message, leave a
// cleared object and never read outside a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "TraceTestSupport.h"

namespace {
// One SDS "R4" trace with the given axis words and data bytes.
Bytes SdsTrace(int32_t w10, int32_t w11, int32_t w14, int dataBytes) {
    // The axis gives the builder a consistent header, of which words 10, 11 and 14 are then
    // overwritten. A case can so spoil one word and leave the rest of the header valid.
    const double axis[3] = {0, 8, 2};
    SDS_TRACEINFO rec{};
    const int counters[2] = {1, 1};
    SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, rec, axis, 0);
    h.SetWord(10, w10);
    h.SetWord(11, w11);
    h.SetWord(14, w14);
    Bytes b(h.b, h.b + 80);
    b.resize(b.size() + static_cast<size_t>(dataBytes), 0);
    return b;
}

// A big-endian IBM SEG-Y file of one trace; the sample counts of the binary
// and trace headers and the data bytes are given separately.
Bytes SegyFile(int16_t binSamples, int16_t traceSamples, int dataBytes) {
    // The 3600 bytes are the text and binary file headers, the 240 the trace header; fields not
    // set below stay zero. Offsets count from 0, so 3600 + 114 is bytes 115-116 of the trace
    // header.
    Bytes b(3600 + 240, 0);
    PutBE16(b, 3216, 2000);
    PutBE16(b, 3220, binSamples);
    PutBE16(b, 3224, 1);
    PutBE16(b, 3600 + 114, traceSamples);
    PutBE16(b, 3600 + 28, 1);
    b.resize(b.size() + static_cast<size_t>(dataBytes), 0);
    return b;
}

// The data size is chosen apart from the header. Four by three values of one component need 48
// bytes, so 40 cut the block short. The nine-component case carries its full 4 * 3 * 9 * 4 = 432
// bytes, so its size gives no reason for the refusal.
Bytes QvfFile(int n1, int n2, int ncomp, int dataBytes) {
    QvfBlock blk{};
    blk.n1 = n1;
    blk.n2 = n2;
    blk.n3 = 1;
    blk.ncomp = ncomp;
    blk.nBlocks = 1;
    blk.axis2[2] = 0.002f;
    blk.axis2[1] = 0.002f * (n2 - 1);
    blk.letters = "P";
    blk.axisCode = "XTZY";
    Bytes b = QvfHeaderBytes(blk);
    b.resize(b.size() + static_cast<size_t>(dataBytes), 0);
    return b;
}

// 5000 characters exceed the 80, 296 and 3840 bytes of headers the three formats start with, so
// the open has to refuse the content and not a short read.
Bytes Text() {
    const std::string t(5000, 'x');
    return Bytes(t.begin(), t.end());
}

// make is a plain function pointer, so the lambdas in the table must not capture. The bytes are
// built when a test runs, not while the table is initialized.
struct BadCase {
    const char* name;
    const char* file;
    Bytes (*make)();
    const char* inf;     // ".inf" text, or null
    const char* message; // printed when the open fails
};

// The .inf cases and the wrong extension use otherwise complete files, so just the description or
// the name can cause the failure. Field positions count from 1: a 4-byte long at 238 would end at
// 241, past the 240-byte header.
const BadCase kBad[] = {
    {"empty_sds", "e.rec", [] { return Bytes(); }, nullptr, "!fread(sds) Trace #1"},
    {"empty_segy", "e.sgy", [] { return Bytes(); }, nullptr, "fread(sgy_file) error!"},
    {"empty_qvf", "e.qvf", [] { return Bytes(); }, nullptr, "!fread(&qvf_file)"},
    {"text_as_sds", "t.rec", Text, nullptr, "Trace #1 is not read!"},
    {"text_as_segy", "t.segy", Text, nullptr, "File Header error!"},
    {"text_as_qvf", "t.qvf", Text, nullptr, "is not a QVF grid"},
    {"sds_zero_step", "z.rec", [] { return SdsTrace(0, 10, 0, 20); }, nullptr, "sample step 0"},
    {"sds_negative_step", "n.rec", [] { return SdsTrace(0, 10, -2, 20); }, nullptr, "sample step -2"},
    {"sds_negative_length", "l.rec", [] { return SdsTrace(10, 0, 2, 20); }, nullptr, "Trace #1 is not read!"},
    {"sds_truncated", "c.rec", [] { return SdsTrace(0, 10, 2, 12); }, nullptr, "ends inside its first trace"},
    {"segy_zero_samples", "s.sgy", [] { return SegyFile(0, 5, 20); }, nullptr, "File Header error!"},
    {"segy_negative_trace_length", "s.sgy", [] { return SegyFile(5, -5, 20); }, nullptr, "thace #1 is wrong"},
    {"segy_truncated", "s.sgy", [] { return SegyFile(5, 5, 12); }, nullptr, "ends inside its first trace"},
    {"qvf_zero_samples", "q.qvf", [] { return QvfFile(4, 0, 1, 0); }, nullptr, "is not a QVF grid"},
    {"qvf_nine_components", "q.qvf", [] { return QvfFile(4, 3, 9, 432); }, nullptr, "is not a QVF grid"},
    {"qvf_truncated", "q.qvf", [] { return QvfFile(4, 3, 1, 40); }, nullptr, "ends inside its first block"},
    {"inf_past_segy_header", "i.sgy", [] { return SegyFile(5, 5, 20); }, "RecvX=long,238\n",
     "RecvX position 238 lies outside the 240-byte trace header"},
    {"inf_past_sds_header", "i.rec", [] { return SdsTrace(0, 10, 2, 20); }, "ShotY=short,80\n",
     "ShotY position 80 lies outside the 80-byte trace header"},
    {"inf_scaler_past_header", "i.sgy", [] { return SegyFile(5, 5, 20); }, "CoorScaler=1000\n",
     "CoorScaler position 1000 lies outside"},
    {"wrong_extension", "x.txt", [] { return SdsTrace(0, 10, 2, 20); }, nullptr, "has incorrect extension"},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, OpenFailsWithAMessage) {
    const BadCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Path(c.file);
    WriteFileBytes(path, c.make());
    if (c.inf) WriteFileBytes(path + ".inf", Bytes(c.inf, c.inf + std::strlen(c.inf)));
    CSdsPC f;
    bool ok = false;
    const std::string text = Printed([&] { ok = f.OnOpen(path.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string::npos, text.find(c.message)) << text;
    EXPECT_EQ(nullptr, f.m_fp);
    EXPECT_EQ(0, f.GetNumTrace());
    float out[4];
    EXPECT_FALSE(f.GetTrace(0, out, 4));
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadCase>& i) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // needs each name once, which binds the name column of the table.
                             return std::string(i.param.name);
                         });

TEST(BadInput, DescriptionAtTheHeaderEndIsAccepted) {
    // A 16-bit value at 239-240 is the last that fits the SEG-Y trace header.
    ScratchDir dir;
    const std::string path = dir.Path("edge.sgy");
    Bytes file = SegyFile(5, 5, 20);
    PutBE16(file, 3600 + 238, 0);
    WriteFileBytes(path, file);
    const std::string inf = "RecvX=short,239\nShotY=nouse\n";
    WriteFileBytes(path + ".inf", Bytes(inf.begin(), inf.end()));
    CSdsPC f;
    EXPECT_TRUE(f.OnOpen(path.c_str()));
}

TEST(BadInput, SecondTraceCutShortKeepsTheFirst) {
    ScratchDir dir;
    const std::string path = dir.Path("cut.sgy");
    Bytes file = SegyFile(5, 5, 20);
    // Copying from 3600 leaves out the file headers. Cut to 240 + 8 bytes, the second trace has
    // its whole header but two of its five samples; unlike a cut first trace, this does not fail
    // the open.
    Bytes second(file.begin() + 3600, file.end());
    second.resize(240 + 8);
    file.insert(file.end(), second.begin(), second.end());
    WriteFileBytes(path, file);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    EXPECT_EQ(1, f.GetNumTrace());
}

TEST(BadInput, SymbolicLinkToATraceFileOpens) {
    ScratchDir dir;
    const std::string target = dir.Path("target.sgy");
    const std::string link = dir.Path("link.sgy");
    Bytes file = SegyFile(5, 5, 20);
    Bytes second(file.begin() + 3600, file.end());
    file.insert(file.end(), second.begin(), second.end());
    WriteFileBytes(target, file);
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(link.c_str()));
    EXPECT_EQ(2, f.GetNumTrace());
    // The size is that of the target, 3600 + 2 * 260 = 4120 bytes, not that of the link itself.
    EXPECT_EQ(static_cast<long long>(file.size()), f.m_nFileSize);
}

TEST(BadInput, OverlongPathsAreCutNotOverrun) {
    // The lengths include the extension. 4095 characters and the terminator just fill 4096 bytes;
    // 4096 and 9000 have to be cut.
    for (size_t length : {4094u, 4095u, 4096u, 9000u}) {
        SCOPED_TRACE(length);
        std::string path(length - 4, 'a');
        path += ".rec";
        CSdsPC f;
        EXPECT_FALSE(f.OnOpen(path.c_str()));
        EXPECT_LT(std::strlen(f.m_szFileName), 4096u);
    }
    // A prefix substitution that would make the path too long is passed over.
    std::vector<CString> saved = CSdsPC::arPathSubst;
    // arPathSubst is static and so shared by all readers. It is put back at the end, and the
    // checks in between are EXPECTs, which do not leave the test early. The replacement would give
    // 4090 + 13 = 4103 characters, so the name must stay as passed.
    CSdsPC::arPathSubst = {CString("/p/"), CString(std::string(4090, 'b').c_str())};
    CSdsPC g;
    EXPECT_FALSE(g.OnOpen("/p/some/file.rec"));
    EXPECT_STREQ("/p/some/file.rec", g.m_szFileName);
    CSdsPC::arPathSubst = saved;
}

TEST(BadInput, ReadersRefuseBadTraceNumbers) {
    CSdsPC f;
    // Nonzero start values make it visible that a refused GetTrace clears the output.
    float out[2] = {5, 5};
    float v = 0;
    StdoutCapture capture;
    EXPECT_FALSE(f.GetTrace(0, out, 2));
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_FALSE(f.GetValue(0, 0, &v));
    EXPECT_FALSE(f.SetTrace(0, out, 2));
    EXPECT_FALSE(f.SaveCoordToHeader(0, CPointR(0, 0), CPointR(1, 1)));
    EXPECT_NE(std::string::npos, capture.Text().find("~~m_pSR==NULL || nNumTr<0"));
}
} // namespace
