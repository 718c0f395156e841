// Grids written with caller-supplied trace headers, SEG-Y files rebuilt from
// a trace-table cache, and grids added into an existing file.
#include <gtest/gtest.h>

#include "GridTestSupport.h"

namespace {
// An 80-byte header record with the axis words and the given format.
SDS_TRACEHEADER Record(int first, int end, int step, const char* format) {
    SDS_TRACEHEADER h;
    h.Clear();
    // SetWord counts in 4-byte words and SetF32At in bytes, so byte 32 is word 8, the format
    // occupies word 9, and word 10 begins at byte 40.
    h.SetWord(2, 5);
    h.SetWord(3, 1);
    h.SetWord(4, 9);
    h.SetWord(5, 120);
    h.SetWord(6, -40);
    h.SetWord(7, 300);
    h.SetF32At(32, 850.5f);
    std::memcpy(h.Format(), format, 4);
    h.SetWord(10, first);
    // The end word lies one step past the last sample: 0, 12 and 4 describe three samples, at 0, 4
    // and 8.
    h.SetWord(11, end);
    h.SetWord(14, step);
    h.SetF32At(68, 10.0f);
    h.SetF32At(72, 20.0f);
    h.SetF32At(76, 30.0f);
    return h;
}

// Sample j of trace i sits at index j * nx + i. The values rise by 0.5 from -3, so each is
// distinct, and the halves and negatives reveal rounding to an integer format.
std::vector<float> Ramp(int nx, int nt) {
    std::vector<float> g(static_cast<size_t>(nx) * nt);
    for (size_t k = 0; k < g.size(); ++k)
        g[k] = 0.5f * static_cast<float>(k) - 3.0f;
    return g;
}

TEST(OnSaveVSP, QvfNameIsRefusedWithBothLines) {
    ScratchDir dir;
    const std::string path = dir.Path("v.qvf");
    SDS_TRACEHEADER recs[2] = {Record(0, 8, 4, "R4  "), Record(0, 8, 4, "R4  ")};
    std::vector<float> g = Ramp(2, 2);
    CSdsPC f;
    StdoutCapture out;
    EXPECT_FALSE(f.OnSaveVSP(path.c_str(), g.data(), CSizeN(2, 2), recs[0].b, 1));
    // Text also puts stdout back, so messages of the checks below reach the console.
    const std::string text = out.Text();
    EXPECT_NE(std::string::npos, text.find("processing output in QVF is not supported"));
    EXPECT_NE(std::string::npos, text.find("VSP output in QVF or SGY is not supported"));
    EXPECT_FALSE(s_FileExists(path.c_str()));
}

TEST(OnSaveVSP, HeaderRecordsDecideTheTraces) {
    ScratchDir dir;
    const std::string path = dir.Path("v.rec");
    // 100 samples; a record without a step is left out; an "I2" record keeps its format.
    SDS_TRACEHEADER recs[3] = {Record(0, 400, 4, "R4  "), Record(0, 400, 0, "R4  "),
                               Record(0, 12, 4, "I2  ")};
    std::vector<float> g = Ramp(3, 100);
    CSdsPC f;
    ASSERT_TRUE(f.OnSaveVSP(path.c_str(), g.data(), CSizeN(3, 100), recs[0].b, 0));
    const Bytes b = ReadFileBytes(path);
    // The first trace takes 80 + 100 * 4 = 480 bytes. The record with step 0 contributes nothing,
    // so the third follows at once, with three 2-byte samples.
    ASSERT_EQ(80u + 400 + 80 + 3 * 2, b.size());
    EXPECT_EQ(g[3 * 7], FieldAt<float>(b, 80 + 4 * 7));
    EXPECT_EQ("I2", TextAt(b, 480 + 36, 2));
    // The grid column follows the record's place in recs, not its place in the file: the second
    // trace written still reads column 2. Its sample 1 is g[5] = -0.5, which rounds half up to 0.
    EXPECT_EQ(static_cast<int16_t>(std::floor(g[3 * 1 + 2] + 0.5)), FieldAt<int16_t>(b, 480 + 80 + 2));
    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(path.c_str()));
    EXPECT_EQ(2, r.GetNumTrace());
    EXPECT_EQ(dir.Path("v.rec"), std::string(f.m_szFileName));
}

TEST(OnSaveVSP, SegyTracesTakeTheVspCoordinates) {
    ScratchDir dir;
    const std::string path = dir.Path("v.sgy");
    SDS_TRACEHEADER recs[2] = {Record(0, 12, 4, "R4  "), Record(0, 12, 4, "R4  ")};
    // Gives the second trace a word 4 of its own, to show that the sequence number in the file
    // comes from the header and is not counted.
    recs[1].SetWord(4, 10);
    std::vector<float> g = Ramp(2, 3);
    CSdsPC f;
    ASSERT_TRUE(f.OnSaveVSP(path.c_str(), g.data(), CSizeN(2, 3), recs[0].b, 1));
    SegyioFile s;
    READ_WITH_SEGYIO(path, s);
    EXPECT_EQ(2, s.traceCount);
    EXPECT_EQ(3, s.samples); // the end word lies one step past the last sample
    EXPECT_EQ(4000, s.interval);
    ASSERT_EQ(2u, s.traces.size());
    EXPECT_EQ(10, s.traces[1].seqFile);
    EXPECT_EQ(5, s.traces[1].traceNumber);
    EXPECT_EQ(10, s.traces[0].sx);
    EXPECT_EQ(20, s.traces[0].sy);
    EXPECT_EQ(120, s.traces[0].gx);
    EXPECT_EQ(-40, s.traces[0].gy);
    EXPECT_EQ(g[2 * 2 + 1], s.traces[1].samples[2]);
    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(path.c_str()));
    EXPECT_EQ(850.0, r.GetRecZ(0)); // elevation -850.5 rounds half up to -850
}

TEST(OnSaveVSP, VspHeaderRecordsOfAnSdsFile) {
    ScratchDir dir;
    SDS_TRACEHEADER_VSP recs[2];
    for (int i = 0; i < 2; ++i) {
        const SDS_TRACEHEADER h = Record(0, 12, 4, "I2  ");
        std::memcpy(recs[i].b, h.b, 80);
        recs[i].b[66] = 'Z';
        // Cleared on purpose, so that the trace count read back proves OnSaveVSP sets it.
        recs[i].SetWord(3, 0);
    }
    std::vector<float> g = Ramp(2, 3);
    CSdsPC f;
    ASSERT_TRUE(f.OnSaveVSP(dir.Path("z.rec").c_str(), g.data(), CSizeN(2, 3), recs));
    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(dir.Path("z.rec").c_str()));
    ASSERT_EQ(2, r.GetNumTrace()); // word 3 set to 1: live traces
    EXPECT_NEAR(850.5, r.GetRecZ(1), 1e-4);
    EXPECT_NEAR(30.0, r.GetSrcZ(1), 1e-4);
    float v[3];
    ASSERT_TRUE(r.GetTrace(1, v, 3));
    // g[5] is -0.5, a value the "I2" format of the given records could not hold.
    EXPECT_EQ(g[2 * 2 + 1], v[2]); // written as "R4"
    // This overload, which takes SDS_TRACEHEADER_VSP records, refuses a SEG-Y name.
    EXPECT_FALSE(f.OnSaveVSP(dir.Path("z.sgy").c_str(), g.data(), CSizeN(2, 3), recs));
}

TEST(CreateSGYfile_fromDAT, RebuildsAMissingFileFromItsCache) {
    ScratchDir dir;
    const std::string path = dir.Path("line.sgy");
    ASSERT_TRUE(WriteGridFile(path, 4, 5, 2.0, 3));
    {
        // The inner block destroys this object, and the cache is read after that.
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str()));
        ASSERT_TRUE(f.SetInfoHeaderFromFile(path.c_str(), 1));
    }
    const std::string side = path + ".cr2";
    const Bytes before = ReadFileBytes(path);
    CSdsPC f;
    {
        StdoutCapture out;
        // The target name is the cache name without .cr2. That file still exists, so the call must
        // refuse and leave its bytes unchanged.
        EXPECT_FALSE(f.CreateSGYfile_fromDAT(side.c_str()));
        EXPECT_NE(std::string::npos, out.Text().find("already exist"));
    }
    EXPECT_EQ(before, ReadFileBytes(path));
    std::remove(path.c_str());
    {
        StdoutCapture out;
        ASSERT_TRUE(f.CreateSGYfile_fromDAT(side.c_str()));
    }
    // Size and headers can be rebuilt from the cache, but it has no samples. The contents are
    // therefore not compared, and the samples are expected to be zero.
    EXPECT_EQ(before.size(), ReadFileBytes(path).size());
    SegyioFile s;
    READ_WITH_SEGYIO(path, s);
    EXPECT_EQ(4, s.traceCount);
    ASSERT_EQ(4u, s.traces.size());
    EXPECT_EQ(575, s.traces[3].gx);
    for (double v : s.traces[2].samples)
        EXPECT_EQ(0.0, v);

    // A cached axis of more samples than a SEG-Y trace can count writes nothing.
    std::remove(path.c_str());
    Bytes cache = ReadFileBytes(side);
    const double tiny = 1e-6;
    // Byte 44 of the cache holds the sample step as a double; memcpy avoids an unaligned access.
    // The axis still runs from 0 to 8, so a step of 1e-6 asks for 8000001 samples, far beyond a
    // 16-bit count.
    std::memcpy(cache.data() + 44, &tiny, sizeof(tiny));
    WriteFileBytes(side, cache);
    {
        StdoutCapture out;
        EXPECT_FALSE(f.CreateSGYfile_fromDAT(side.c_str()));
        EXPECT_NE(std::string::npos,
                  out.Text().find(side + ": its axis 0 .. 8 step 1e-06 gives 8000001 samples"));
    }
    EXPECT_TRUE(ReadFileBytes(path).empty());
    StdoutCapture out;
    // Neither name leads to a SEG-Y file: the first does not end in .cr2, and the second is the
    // cache of a .qvf grid.
    EXPECT_FALSE(f.CreateSGYfile_fromDAT("a.cr"));
    EXPECT_FALSE(f.CreateSGYfile_fromDAT(dir.Path("x.qvf.cr2").c_str()));
}

TEST(OnAddToFile2D, AddsIntoAMatchingFileOnly) {
    ScratchDir dir;
    const std::string path = dir.Path("sum.qvf");
    std::vector<float> g = Ramp(3, 4);
    const CRectR rect(0, 0, 20, 6);
    CSdsPC f;
    // The first call finds no file and creates it, and the second adds the same grid, so each
    // sample ends up doubled.
    ASSERT_TRUE(f.OnAddToFile2D(path.c_str(), g.data(), rect, CSizeN(3, 4)));
    ASSERT_TRUE(f.OnAddToFile2D(path.c_str(), g.data(), rect, CSizeN(3, 4)));
    Bytes b = ReadFileBytes(path);
    // The samples follow the 296-byte header in the same order as the grid in memory.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(2 * g[k], FieldAt<float>(b, 296 + 4 * k)) << k;

    // Another size or another area: refused, the file kept.
    std::vector<float> other = Ramp(4, 4);
    {
        // The first grid has four columns instead of three. The second has the right size but lies
        // 5 further along X, so a check of the counts alone would let it through.
        StdoutCapture out;
        EXPECT_FALSE(f.OnAddToFile2D(path.c_str(), other.data(), CRectR(0, 0, 30, 6), CSizeN(4, 4)));
        EXPECT_FALSE(f.OnAddToFile2D(path.c_str(), g.data(), CRectR(5, 0, 25, 6), CSizeN(3, 4)));
    }
    EXPECT_EQ(b, ReadFileBytes(path));
    // A target that cannot be read is not overwritten either.
    const std::string junk = dir.Path("junk.qvf");
    // 100 bytes are fewer than a QVF header, so the target cannot be opened as a grid. It must be
    // refused, not treated as missing and created anew.
    WriteFileBytes(junk, Bytes(100, 7));
    StdoutCapture out;
    EXPECT_FALSE(f.OnAddToFile2D(junk.c_str(), g.data(), rect, CSizeN(3, 4)));
    EXPECT_EQ(Bytes(100, 7), ReadFileBytes(junk));
}

TEST(AddToFile2D, AddsTheOpenFile) {
    ScratchDir dir;
    const std::string src = dir.Path("src.rec"), dst = dir.Path("dst.rec");
    ASSERT_TRUE(WriteGridFile(src, 3, 4, 2.0, 0));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(src.c_str()));
    // The grid comes from the file open in f. The first call creates the target and the second
    // adds to it, so the values read back are twice those of the source.
    ASSERT_TRUE(f.AddToFile2D(dst.c_str()));
    ASSERT_TRUE(f.AddToFile2D(dst.c_str()));
    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(dst.c_str()));
    float v[4];
    ASSERT_TRUE(r.GetTrace(2, v, 4));
    EXPECT_EQ(2 * GridValue2D(2, 3), v[3]);
}
} // namespace
