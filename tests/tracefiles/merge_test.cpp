// Shots appended to an open gather file, files split into pieces of bounded
// size, and two files summed.
#include <gtest/gtest.h>

#include "GridTestSupport.h"

namespace {
// Batch of count traces of nt samples, value (sample j, trace k) at j * count + k.
std::vector<float> Batch(int count, int nt) {
    // Samples of one time lie side by side, not those of one trace, so a writer has to transpose
    // them. With 2 traces, sample 3 of trace 1 is at index 3 * 2 + 1 = 7 and holds 7 - 1.5 + 2 =
    // 7.5.
    std::vector<float> v(static_cast<size_t>(count) * nt);
    for (int j = 0; j < nt; ++j)
        for (int k = 0; k < count; ++k)
            v[static_cast<size_t>(j) * count + k] = 7.0f * k - 0.5f * j + 2.0f;
    return v;
}

// With the source at the origin the receivers (30, 40) and (130, 40) give offsets of 50 and
// 136.01, stored as 136. The part and trace numbers, 7 and 11 + k, differ from what continued
// counters would give, so a test can tell which of the two was written.
std::vector<SDS_TRACEINFO> BatchRecords(int count) {
    std::vector<SDS_TRACEINFO> r(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        r[k] = SDS_TRACEINFO{};
        r[k].srcX = 0.0f;
        r[k].srcY = 0.0f;
        r[k].recX = 30.0f + 100.0f * k;
        r[k].recY = 40.0f;
        r[k].recZ = 12.0f;
        r[k].nPart = 7;
        r[k].nTraceInRecord = 11 + k;
    }
    return r;
}

TEST(OnSaveMerge, SegyAppendSeenByAnIndependentReader) {
    ScratchDir dir;
    const std::string path = dir.Path("gath.sgy");
    const int nt = 5;
    ASSERT_TRUE(WriteGridFile(path, 3, nt, 2.0, 1));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str(), 1));
    std::vector<float> data = Batch(2, nt);
    std::vector<SDS_TRACEINFO> recs = BatchRecords(2);
    ASSERT_TRUE(f.OnSaveMerge(2, data.data(), recs.data()));
    EXPECT_EQ(5, f.GetNumTrace());
    // The object's own size must follow the append, as it has not been reopened.
    EXPECT_EQ(static_cast<long long>(ReadFileBytes(path).size()), f.m_nFileSize);
    f.Clear();

    SegyioFile s;
    READ_WITH_SEGYIO(path, s);
    EXPECT_EQ(5, s.traceCount);
    EXPECT_EQ(5, s.binTraces);
    ASSERT_EQ(5u, s.traces.size());
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const SegyioTrace& t = s.traces[3 + k];
        // Numbers within the file go on after the 3 old traces, while the trace number within the
        // shot starts again at 1.
        EXPECT_EQ(4 + k, t.seqLine);
        EXPECT_EQ(4 + k, t.seqFile);
        EXPECT_EQ(k + 1, t.traceNumber);
        EXPECT_EQ(2, t.fieldRecord); // the old shot's number + 1
        EXPECT_EQ(2, t.sourcePoint);
        // In SEG-Y the record's part and trace numbers go to the CDP fields as given; the SDS
        // append below replaces them with continued counters.
        EXPECT_EQ(7, t.cdp);
        EXPECT_EQ(11 + k, t.cdpTrace);
        EXPECT_EQ(0, t.sx);
        EXPECT_EQ(30 + 100 * k, t.gx);
        EXPECT_EQ(40, t.gy);
        EXPECT_EQ(k == 0 ? 50 : 136, t.offset);
        ASSERT_EQ(static_cast<size_t>(nt), t.samples.size());
        for (int j = 0; j < nt; ++j)
            EXPECT_EQ(7.0f * k - 0.5f * j + 2.0f, t.samples[j]) << j;
    }
    // The old traces are untouched.
    EXPECT_EQ(GridValue2D(2, 4) + 100.0f, s.traces[2].samples[4]);

    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(path.c_str()));
    EXPECT_EQ(5, r.GetNumTrace());
    EXPECT_NEAR(-12.0, -r.GetRecZ(4), 1e-6); // elevation -12 read back as depth 12
}

TEST(OnSaveMerge, SdsAppendContinuesTheShotCounters) {
    ScratchDir dir;
    const std::string path = dir.Path("gath.rec");
    const int nt = 4;
    ASSERT_TRUE(WriteGridFile(path, 3, nt, 2.0, 4));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str(), 1));
    ASSERT_EQ(4, f.m_pSR[2].nPart);
    // Only the table in memory is changed, not the file. The append takes its counters from the
    // table's last entry, so the new traces get 121 and 122 instead of the 11 and 12 in their
    // records.
    f.m_pSR[2].nTraceInRecord = 120;
    std::vector<float> data = Batch(2, nt);
    std::vector<SDS_TRACEINFO> recs = BatchRecords(2);
    ASSERT_TRUE(f.OnSaveMerge(2, data.data(), recs.data()));
    ASSERT_EQ(5, f.GetNumTrace());
    EXPECT_EQ(5, f.m_pSR[3].nPart);
    EXPECT_EQ(121, f.m_pSR[3].nTraceInRecord);
    EXPECT_EQ(122, f.m_pSR[4].nTraceInRecord);
    f.Clear();

    const Bytes b = ReadFileBytes(path);
    // A trace takes 80 + 16 = 96 bytes and the file has no header of its own, so the fifth trace
    // starts at byte 384.
    const size_t trace = 80 + 4 * nt;
    ASSERT_EQ(5 * trace, b.size());
    const size_t t4 = 4 * trace;
    // The first word counts within the appended shot, hence 2, while the next two words both hold
    // the running number 122.
    EXPECT_EQ(2, FieldAt<int32_t>(b, t4));
    EXPECT_EQ(122, FieldAt<int32_t>(b, t4 + 4));
    EXPECT_EQ(122, FieldAt<int32_t>(b, t4 + 8));
    EXPECT_EQ(5, FieldAt<int32_t>(b, t4 + 16)); // the shot after the last one
    EXPECT_EQ(130, FieldAt<int32_t>(b, t4 + 28));
    // Byte 24 holds the midpoint between source X 0 and receiver X 130.
    EXPECT_EQ(65, FieldAt<int32_t>(b, t4 + 24));
    EXPECT_EQ(40, FieldAt<int32_t>(b, t4 + 76));
    for (int j = 0; j < nt; ++j)
        EXPECT_EQ(7.0f - 0.5f * j + 2.0f, FieldAt<float>(b, t4 + 80 + 4 * j)) << j;

    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(path.c_str()));
    EXPECT_EQ(5, r.GetNumTrace());
}

TEST(OnSaveMerge, FailedAppendLeavesFileAndTableAsTheyWere) {
    ScratchDir dir;
    // Both formats are tried because SEG-Y also has trace counts in its file header, which a
    // failed append has to leave as they were.
    for (const char* name : {"gath.sgy", "gath.rec"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Path(name);
        // With 300 samples a trace takes 1440 bytes in SEG-Y and 1280 in SDS. The 1500 spare bytes
        // below hold one whole trace but not two, so the append breaks off with part of the shot
        // already written.
        const int nt = 300;
        ASSERT_TRUE(WriteGridFile(path, 3, nt, 2.0, 1));
        const Bytes before = ReadFileBytes(path);
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str(), 1));
        std::vector<float> data = Batch(4, nt);
        std::vector<SDS_TRACEINFO> recs = BatchRecords(4);
        {
            FileSizeLimit limit(static_cast<long long>(before.size()) + 1500);
            EXPECT_FALSE(f.OnSaveMerge(4, data.data(), recs.data()));
        }
        EXPECT_EQ(3, f.GetNumTrace());
        // The whole file is compared, so neither half a shot at the end nor a changed count in the
        // header may remain.
        EXPECT_EQ(before, ReadFileBytes(path));
        // The object is still usable for the next append.
        ASSERT_TRUE(f.OnSaveMerge(4, data.data(), recs.data()));
        EXPECT_EQ(7, f.GetNumTrace());
    }
}

TEST(OnSaveMerge, FileEndsWithTheAppendedShot) {
    ScratchDir dir;
    const std::string path = dir.Path("gath.sgy");
    const int nt = 5;
    ASSERT_TRUE(WriteGridFile(path, 3, nt, 2.0, 1));
    const size_t whole = ReadFileBytes(path).size();
    // Bytes of a broken earlier write lie past the last trace.
    Bytes b = ReadFileBytes(path);
    // A trace takes 240 + 20 = 260 bytes, so the 1000 stray bytes are long enough to pass for
    // three more traces. Opening still has to find 3.
    b.resize(whole + 1000, 0x5A);
    WriteFileBytes(path, b);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str(), 1));
    ASSERT_EQ(3, f.GetNumTrace());
    std::vector<float> data = Batch(1, nt);
    std::vector<SDS_TRACEINFO> recs = BatchRecords(1);
    ASSERT_TRUE(f.OnSaveMerge(1, data.data(), recs.data()));
    f.Clear();
    // The new trace covers 260 of the stray bytes. The other 740 must be cut off, or readers that
    // count traces by file size would find too many.
    EXPECT_EQ(whole + 240 + 4 * nt, ReadFileBytes(path).size());
    SegyioFile s;
    READ_WITH_SEGYIO(path, s);
    EXPECT_EQ(4, s.traceCount);
}

TEST(OnSaveMerge, NeedsAnOpenTraceFile) {
    ScratchDir dir;
    std::vector<float> data = Batch(1, 3);
    std::vector<SDS_TRACEINFO> recs = BatchRecords(1);
    CSdsPC cleared;
    // An object without an open file refuses the append instead of failing on its missing table.
    EXPECT_FALSE(cleared.OnSaveMerge(1, data.data(), recs.data()));
    const std::string qvf = dir.Path("g.qvf");
    ASSERT_TRUE(WriteGridFile(qvf, 3, 3, 2.0, 1));
    CSdsPC f;
    // A QVF file opens for writing like the others; it is the append that refuses the format.
    ASSERT_TRUE(f.OnOpen(qvf.c_str(), 1));
    EXPECT_FALSE(f.OnSaveMerge(1, data.data(), recs.data()));
}

TEST(OnSaveSplit, PiecesOfBoundedSize) {
    ScratchDir dir;
    const std::string path = dir.Path("all.rec");
    const int nt = 6;
    ASSERT_TRUE(WriteGridFile(path, 5, nt, 2.0, 1));
    const Bytes all = ReadFileBytes(path);
    const size_t trace = 80 + 4 * nt;
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    const std::string big = dir.Path("big-%d.rec");
    // The file is 5 x 104 = 520 bytes, far below the limit of 1,048,576, so everything goes into
    // one piece. Piece numbers start at 0.
    ASSERT_TRUE(f.OnSaveSplit(1 << 20, big.c_str(), nullptr));
    EXPECT_EQ(all, ReadFileBytes(dir.Path("big-0.rec")));
    EXPECT_FALSE(s_FileExists(dir.Path("big-1.rec").c_str()));

    const std::string small = dir.Path("one-%02d.rec");
    // The limit is smaller than one trace of 104 bytes. A piece still takes one whole trace, so
    // the limit cannot stop the split or cut a trace in two.
    ASSERT_TRUE(f.OnSaveSplit(10, small.c_str(), nullptr));
    for (int n = 0; n < 5; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "one-%02d.rec", n);
        // SDS traces carry no file header, so piece n is exactly bytes 104 n to 104 (n + 1) of the
        // source.
        EXPECT_EQ(Bytes(all.begin() + n * trace, all.begin() + (n + 1) * trace),
                  ReadFileBytes(dir.Path(name)))
            << name;
    }
    // Only one integer conversion is taken as a name format.
    const std::string bad = dir.Path("%s-%d.rec");
    StdoutCapture out;
    // The name is used as a printf format with the piece number as its integer argument; a %s
    // would read that argument as a pointer.
    EXPECT_FALSE(f.OnSaveSplit(10, bad.c_str(), nullptr));
}

TEST(OnSaveSplit, SegyPiecesWithTheirOwnTraceCounts) {
    ScratchDir dir;
    const std::string path = dir.Path("all.sgy");
    const int nt = 4;
    ASSERT_TRUE(WriteGridFile(path, 5, nt, 2.0, 1));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    // Reverse order, each copied trace taking new receiver coordinates.
    std::vector<SDS_TRACEINFO> order = GridRecords(5, 1);
    for (int k = 0; k < 5; ++k) {
        // nTraceInRecord is the zero-based number of the trace to copy, and the position in the
        // array is its place in the output. Entry 2 copies trace 2, entry 3 copies trace 1.
        order[k].nTraceInRecord = 4 - k;
        order[k].recX = 1000.0f + k;
    }
    const std::string pieces = dir.Path("p%d.sgy");
    // The limit is 3600 bytes of SEG-Y file headers and two traces of 256 bytes, plus one: 4113. A
    // third trace does not fit, so five traces are split 2, 2, 1, and each piece needs its own
    // headers and count.
    ASSERT_TRUE(f.OnSaveSplit(3600 + 2 * (240 + 4 * nt) + 1, pieces.c_str(), order.data()));
    SegyioFile s;
    READ_WITH_SEGYIO(dir.Path("p1.sgy"), s);
    EXPECT_EQ(2, s.traceCount);
    EXPECT_EQ(2, s.binTraces);
    ASSERT_EQ(2u, s.traces.size());
    // Piece 1 starts with entry 2, which gives receiver X 1002 with the samples of trace 2. The
    // coordinates come from the order table, the samples from the source file.
    EXPECT_EQ(1002, s.traces[0].gx);
    EXPECT_EQ(GridValue2D(2, 3) + 100.0f, s.traces[0].samples[3]);
    EXPECT_EQ(GridValue2D(1, 0) + 100.0f, s.traces[1].samples[0]);
    SegyioFile last;
    READ_WITH_SEGYIO(dir.Path("p2.sgy"), last);
    EXPECT_EQ(1, last.traceCount);
    EXPECT_EQ(1, last.binTraces);
}

TEST(OnSave2, SumsTwoFilesOnACommonGrid) {
    ScratchDir dir;
    ASSERT_TRUE(WriteGridFile(dir.Path("a.rec"), 4, 5, 2.0, 0));
    ASSERT_TRUE(WriteGridFile(dir.Path("b.rec"), 4, 5, 4.0, 0));
    CSdsPC f;
    const std::string sum = dir.Path("sum.qvf");
    // The same file is given twice, so each value of the sum must be double the input.
    ASSERT_TRUE(f.OnSave2(sum.c_str(), dir.Path("a.rec").c_str(), dir.Path("a.rec").c_str()));
    CSdsPC a, s;
    ASSERT_TRUE(a.OnOpen(dir.Path("a.rec").c_str()));
    ASSERT_TRUE(s.OnOpen(sum.c_str()));
    CSizeN sa, ss;
    CRectR ra, rs;
    // The caller owns both arrays. One is read from SDS and the other from QVF, but both have the
    // same order of values, so they can be compared index by index.
    std::unique_ptr<float[]> pa(a.GetDataBufer(sa, ra)), ps(s.GetDataBuferSimple(ss, rs));
    ASSERT_NE(nullptr, pa);
    ASSERT_NE(nullptr, ps);
    ASSERT_TRUE(sa == ss);
    for (int k = 0; k < sa.cx * sa.cy; ++k)
        EXPECT_FLOAT_EQ(2 * pa[k], ps[k]) << k;
    // Different sample intervals cannot be summed.
    EXPECT_FALSE(f.OnSave2(dir.Path("no.qvf").c_str(), dir.Path("a.rec").c_str(), dir.Path("b.rec").c_str()));
    // The steps are checked before any output is left behind.
    EXPECT_FALSE(s_FileExists(dir.Path("no.qvf").c_str()));
}
} // namespace
