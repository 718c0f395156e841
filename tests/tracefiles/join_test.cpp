// Per-shot files joined into one QVF file of one block per shot, or into one
// SEG-Y file checked with an independent reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include "GridTestSupport.h"

namespace {
// A per-shot snapshot series of 4 x 3 points and two times with source X
// 100 k; values name the shot, time, row and column.
bool WritePartial(const std::string& path, int k) {
    // Each component holds 2 times x 3 rows x 4 columns = 24 values, with the column running
    // fastest, then the row, then the time. Shot 3, time 1, row 2, column 2 lies at index 1 * 12 +
    // 2 * 4 + 2 = 22 and holds 3000 + 100 + 20 + 2 = 3122.
    std::vector<float> a(24), b(24);
    for (int t = 0; t < 2; ++t)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i) {
                a[t * 12 + j * 4 + i] = 1000.0f * k + 100.0f * t + 10.0f * j + i;
                // The second component is the first one negated, so a reader that picks the wrong
                // component shows up by its sign.
                b[t * 12 + j * 4 + i] = -a[t * 12 + j * 4 + i];
            }
    C3DSizeN size(4, 3, 2);
    CCubeR cube(0, 0, 0.5, 30, 20, 1.0);
    CPointR shot(100.0 * k, 0.0);
    CSdsPC f;
    return f.OnAddToQVF_SNAP(path.c_str(), size, cube, "ZXYC", shot, a.data(), b.data(), nullptr, nullptr);
}

TEST(OnSaveNQvf2QVF, BlocksAreThePartialFilesInShotOrder) {
    ScratchDir dir;
    ASSERT_TRUE(WritePartial(dir.Path("s-1.qvf"), 1));
    ASSERT_TRUE(WritePartial(dir.Path("s-3.qvf"), 3));
    // The partial files are read before the join, so the expected bytes do not depend on what the
    // join does to its inputs.
    const Bytes p1 = ReadFileBytes(dir.Path("s-1.qvf")), p3 = ReadFileBytes(dir.Path("s-3.qvf"));
    CSdsPC f;
    // The 3 is the highest shot number to look for, not a count of files: s-2.qvf does not exist
    // and is passed over.
    ASSERT_TRUE(f.OnSaveNQvf2QVF(dir.Path("s.qvf").c_str(), 3));
    const Bytes b = ReadFileBytes(dir.Path("s.qvf"));
    ASSERT_EQ(p1.size() + p3.size(), b.size());
    // Each block is its partial file with the block count and the shot index set.
    Bytes want1 = p1, want3 = p3;
    // The index stored for shot 3 is its number less one, 2, and not its position among the blocks
    // found, which would be 1. The block count is the number of blocks really written, 2.
    const int32_t two = 2, zero = 0, shot3 = 2;
    std::memcpy(want1.data() + 236, &two, 4);
    std::memcpy(want1.data() + 240, &zero, 4);
    std::memcpy(want3.data() + 236, &two, 4);
    std::memcpy(want3.data() + 240, &shot3, 4);
    EXPECT_TRUE(std::equal(want1.begin(), want1.end(), b.begin()));
    // The second block starts right where the first one ends; the joined file has no header or
    // padding of its own.
    EXPECT_TRUE(std::equal(want3.begin(), want3.end(), b.begin() + static_cast<long>(p1.size())));

    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(dir.Path("s.qvf").c_str()));
    // Each block gives 4 traces, one per column, so traces 4 to 7 belong to shot 3. Trace 5
    // therefore has the source at X 300, and trace 6 is column 2.
    EXPECT_EQ(8, r.GetNumTrace());
    EXPECT_EQ(300.0f, r.m_pSR[5].srcX);
    // X is the second letter of "ZXYC" and so selects the negated array; axis index 1 selects the
    // second time. The three samples of a trace are then its rows.
    r.m_cComponent = 'X';
    r.m_nAxis3Index = 1;
    float v[3];
    ASSERT_TRUE(r.GetTrace(6, v, 3));
    EXPECT_EQ(-3122.0f, v[2]); // shot 3, time 1, row 2, column 2, second component
}

TEST(OnSaveNQvf2QVF, NamesAndMissingPartials) {
    ScratchDir dir;
    CSdsPC f;
    // No partial file: no output either.
    WriteFileBytes(dir.Path("none.qvf"), Bytes(10, 1));
    EXPECT_FALSE(f.OnSaveNQvf2QVF(dir.Path("none.qvf").c_str(), 4));
    // The ten bytes put under the output name must be gone, or an old file could be taken for the
    // result of the failed join.
    EXPECT_FALSE(s_FileExists(dir.Path("none.qvf").c_str()));
    {
        StdoutCapture out;
        EXPECT_FALSE(f.OnSaveNQvf2QVF(dir.Path("s.sgy").c_str(), 1));
        EXPECT_NE(std::string::npos,
                  out.Text().find("has incorrect extension. It have to be from the set '.qvf'!"));
    }
    ASSERT_TRUE(WritePartial(dir.Path("S-1.qvf"), 1));
    // The extension check ignores case, and the partial file is found under the lower-case ".qvf"
    // although the output is named ".QVF".
    EXPECT_TRUE(f.OnSaveNQvf2QVF(dir.Path("S.QVF").c_str(), 1));
}

TEST(OnSaveNQvf2QVF, TruncatedPartialFailsTheJoin) {
    ScratchDir dir;
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(WritePartial(dir.Path("s-" + std::to_string(k) + ".qvf"), k));
    const std::string cut = dir.Path("s-2.qvf");
    const Bytes whole = ReadFileBytes(cut);
    // Eight bytes are two float samples, so only the end of the data is lost. The cut file is the
    // middle one: the join has to fail although its neighbours are whole.
    ASSERT_EQ(0, truncate(cut.c_str(), static_cast<off_t>(whole.size() - 8)));
    CSdsPC f;
    StdoutCapture out;
    EXPECT_FALSE(f.OnSaveNQvf2QVF(dir.Path("s.qvf").c_str(), 3));
    EXPECT_NE(std::string::npos, out.Text().find("s-2.qvf is truncated"));
    // A failed join leaves no output but keeps its inputs: s-1 is still there and s-2 still has
    // its shortened length, so the user can repair one shot and join again.
    EXPECT_FALSE(s_FileExists(dir.Path("s.qvf").c_str()));
    EXPECT_TRUE(s_FileExists(dir.Path("s-1.qvf").c_str()));
    EXPECT_EQ(whole.size() - 8, ReadFileBytes(cut).size());
}

TEST(OnSaveNQvf2QVF, FailedWriteLeavesNoOutput) {
    ScratchDir dir;
    ASSERT_TRUE(WritePartial(dir.Path("s-1.qvf"), 1));
    ASSERT_TRUE(WritePartial(dir.Path("s-2.qvf"), 2));
    CSdsPC f;
    {
        // Two blocks do not fit into 500 bytes: each has 192 bytes of samples (two components of
        // 24 floats) behind a header that reaches at least to byte 244.
        FileSizeLimit limit(500);
        EXPECT_FALSE(f.OnSaveNQvf2QVF(dir.Path("s.qvf").c_str(), 2));
    }
    EXPECT_FALSE(s_FileExists(dir.Path("s.qvf").c_str()));
}

TEST(OnSaveNQvf2Sgy, TracesOfAllShotsInOneSegyFile) {
    ScratchDir dir;
    const int nx = 10, nt = 6;
    ASSERT_TRUE(WriteGridFile(dir.Path("g-1.rec"), nx, nt, 2.0, 1));
    ASSERT_TRUE(WriteGridFile(dir.Path("g-2.rec"), nx, nt, 2.0, 2));
    CSdsPC f;
    const std::string out = dir.Path("g.sgy");
    // The type names the input format, here g-1.rec and so on, while the output format follows
    // from the output name. Shot 3 has no file and is skipped, which leaves 2 x 10 traces.
    ASSERT_TRUE(f.OnSaveNQvf2Sgy(out.c_str(), 3, TYPEFILE_SDS, 50.0f));
    SegyioFile s;
    READ_WITH_SEGYIO(out, s);
    EXPECT_EQ(20, s.traceCount);
    EXPECT_EQ(20, s.binTraces);
    EXPECT_EQ(nt, s.samples);
    // The 2.0 ms step is stored as 2000 microseconds in the SEG-Y header.
    EXPECT_EQ(2000, s.interval);
    ASSERT_EQ(20u, s.traces.size());
    for (int m = 0; m < 20; ++m) {
        SCOPED_TRACE(m);
        // Trace 13, for example, is shot 2, column 3: its number in the file is 14 and its number
        // within the shot is 4.
        const int shot = 1 + m / nx, i = m % nx;
        const SegyioTrace& t = s.traces[m];
        const SDS_TRACEINFO want = GridRecords(nx, shot)[i];
        EXPECT_EQ(m + 1, t.seqFile);
        EXPECT_EQ(i + 1, t.traceNumber);
        EXPECT_EQ(shot, t.fieldRecord);
        EXPECT_EQ(shot, t.sourcePoint);
        EXPECT_EQ(static_cast<int>(want.srcX), t.sx);
        EXPECT_EQ(static_cast<int>(want.recX), t.gx);
        // The step of 50 replaces source and receiver Y alike: shot 1 lies at -200 and shot 2 at
        // -150.
        EXPECT_EQ(-200 + 50 * (shot - 1), t.sy);
        EXPECT_EQ(-200 + 50 * (shot - 1), t.gy);
        ASSERT_EQ(static_cast<size_t>(nt), t.samples.size());
        for (int j = 0; j < nt; ++j)
            EXPECT_EQ(GridValue2D(i, j) + 100.0f * shot, t.samples[j]) << j;
    }
}

TEST(OnSaveNQvf2Sgy, SmallOffsetStepKeepsTheYCoordinates) {
    ScratchDir dir;
    ASSERT_TRUE(WriteGridFile(dir.Path("g-1.sgy"), 3, 4, 4.0, 1));
    CSdsPC f;
    // A step as small as 0.01 counts as no step, so the traces keep their own Y. Source and
    // receiver Y have opposite signs here, which would also reveal an exchange of the two.
    ASSERT_TRUE(f.OnSaveNQvf2Sgy(dir.Path("g.rec").c_str(), 1, TYPEFILE_SEGY, 0.01f));
    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(dir.Path("g.rec").c_str()));
    ASSERT_EQ(3, r.GetNumTrace());
    EXPECT_EQ(-40.0, r.GetRec(2).y);
    EXPECT_EQ(40.0, r.GetSrc(2).y);
    EXPECT_EQ(3, r.m_pSR[2].nPart); // an SDS key word holds the output trace number
    // Nothing to join: no output.
    EXPECT_FALSE(f.OnSaveNQvf2Sgy(dir.Path("h.sgy").c_str(), 2, TYPEFILE_SDS, 0.0f));
    EXPECT_FALSE(s_FileExists(dir.Path("h.sgy").c_str()));
}
} // namespace
