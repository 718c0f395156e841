// Whole grids saved as QVF, SEG-Y and SDS files, and QVF blocks read back as
// grids by source position.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include "GridTestSupport.h"

namespace {
// Two rows of three columns, row by row. Each value is a multiple of a quarter, so it survives
// both IEEE and IBM floats and can be compared exactly.
const float kGrid3x2[6] = {1.5f, -2.25f, 3.0f, 40.0f, 50.5f, -60.0f};

TEST(OnSave, QvfGridKeepsTheCallersOrder) {
    struct Case {
        const char* name;
        // With DATAUNIT_NONE as argument the object's own m_nUnit decides: 1 gives a time axis, 2
        // a depth axis.
        DATAUNIT unit;
        int objectUnit;
        const char* code;
        const char* kind;
        // Times are passed in milliseconds and stored in seconds, hence 0.001; depths are stored
        // as given.
        float axisScale;
    };
    const Case cases[] = {{"milliseconds", DATAUNIT_MSEC, 1, "XTZY", "Gath", 0.001f},
                          {"depth", DATAUNIT_METRE, 1, "XZTY", "Modl", 1.0f},
                          {"object's depth unit", DATAUNIT_NONE, 2, "XZTY", "Modl", 1.0f},
                          {"object's time unit", DATAUNIT_NONE, 1, "XTZY", "Gath", 0.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.Path("a_rather_long_grid_name.QVF");
        CSdsPC f;
        f.m_nUnit = c.objectUnit;
        f.m_cComponent = 'Z';
        std::vector<float> grid(kGrid3x2, kGrid3x2 + 6);
        // The rectangle spans X 10 to 30 for the three columns and 0 to 4 for the two rows. With
        // two rows the step equals the last value, 4 / (2 - 1) = 4.
        ASSERT_TRUE(f.OnSave(path.c_str(), grid.data(), CRectR(10, 0, 30, 4), CSizeN(3, 2), 0, 0, false,
                             nullptr, c.unit));
        const Bytes b = ReadFileBytes(path);
        ASSERT_EQ(320u, b.size());
        EXPECT_FLOAT_EQ(0.0f, FieldAt<float>(b, 148));
        EXPECT_FLOAT_EQ(4.0f * c.axisScale, FieldAt<float>(b, 152));
        EXPECT_FLOAT_EQ(4.0f * c.axisScale, FieldAt<float>(b, 156));
        EXPECT_FLOAT_EQ(10.0f, FieldAt<float>(b, 140));
        EXPECT_EQ(c.code, TextAt(b, 260, 4));
        EXPECT_EQ(c.kind, TextAt(b, 268, 28));
        EXPECT_EQ(3, FieldAt<int32_t>(b, 196));
        EXPECT_EQ(2, FieldAt<int32_t>(b, 200));
        EXPECT_EQ(1, FieldAt<int32_t>(b, 204));
        EXPECT_EQ(1, FieldAt<int32_t>(b, 208));
        EXPECT_EQ(1, FieldAt<int32_t>(b, 244));
        EXPECT_EQ("Z", TextAt(b, 252, 8));
        // The path is cut to 16 characters without a terminator.
        EXPECT_EQ(path.substr(0, 16), std::string(b.begin() + 116, b.begin() + 132));
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(kGrid3x2[k], FieldAt<float>(b, 296 + 4 * k)) << k;
    }
}

TEST(OnSave, RefusesBadNamesAndSizes) {
    ScratchDir dir;
    std::vector<float> grid(kGrid3x2, kGrid3x2 + 6);
    CSdsPC f;
    {
        StdoutCapture out;
        EXPECT_FALSE(f.OnSave(dir.Path("g.txt").c_str(), grid.data(), CRectR(0, 0, 2, 4), CSizeN(3, 2), 0, 0,
                              false, nullptr, DATAUNIT_MSEC));
        EXPECT_NE(std::string::npos, out.Text().find("has incorrect extension"));
    }
    {
        StdoutCapture out;
        // The same six values are now declared as one row of six columns; a single row is refused,
        // although the count fits the buffer.
        EXPECT_FALSE(f.OnSave(dir.Path("g.qvf").c_str(), grid.data(), CRectR(0, 0, 2, 4), CSizeN(6, 1), 0, 0,
                              false, nullptr, DATAUNIT_MSEC));
        EXPECT_EQ("Buffer size error\n", out.Text());
    }
    // The extension is matched without regard to case, and "sec" is accepted besides "rec".
    for (const char* name : {"g.Sgy", "g.REC", "g.sec"})
        EXPECT_TRUE(f.OnSave(dir.Path(name).c_str(), grid.data(), CRectR(0, 0, 2, 4), CSizeN(3, 2), 0, 0,
                             false, nullptr, DATAUNIT_MSEC))
            << name;
}

TEST(OnSave, FailedWriteLeavesNoFile) {
    ScratchDir dir;
    std::vector<float> grid(3000, 1.0f);
    for (const char* name : {"full.qvf", "full.sgy", "full.rec"}) {
        const std::string path = dir.Path(name);
        // On Linux /dev/full can be opened, but writes to it fail for lack of space. Through the
        // link OnSave meets that failure under an ordinary file name with a valid extension.
        ASSERT_EQ(0, symlink("/dev/full", path.c_str()));
        CSdsPC f;
        EXPECT_FALSE(f.OnSave(path.c_str(), grid.data(), CRectR(0, 0, 2, 4), CSizeN(3, 1000), 0, 0, false,
                              nullptr, DATAUNIT_MSEC))
            << name;
        // The link itself must be gone: if it remained, the path would still lead to the existing
        // /dev/full.
        EXPECT_FALSE(s_FileExists(path.c_str())) << name;
    }
}

TEST(OnSave, SdsHeadersCarryScaledPositionsAndAxisWords) {
    struct Case {
        const char* name;
        // top and bottom are the first and last of three samples. Axis words are whole numbers, so
        // a fractional step is scaled first: 0.001 to 0.0014 in steps of 0.0002 becomes 1000, 1400
        // and 200.
        double top, bottom;
        int first, step, lastWord;
    };
    // Steps of 4 ms, 0.004 (factor 1000) and 0.0002 (factor 1000000).
    const Case cases[] = {{"whole", 0, 8, 0, 4, 8},
                          {"thousandths", 0, 0.008, 0, 4, 8},
                          {"millionths", 0.001, 0.0014, 1000, 200, 1400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.Path("g.rec");
        std::vector<float> grid(9);
        for (int k = 0; k < 9; ++k)
            grid[k] = 1.0f + k;
        CSdsPC f;
        ASSERT_TRUE(f.OnSave(path.c_str(), grid.data(), CRectR(-10.5, c.top, 10.5, c.bottom), CSizeN(3, 3), 0,
                             0, false, nullptr, DATAUNIT_MSEC));
        const Bytes b = ReadFileBytes(path);
        ASSERT_EQ(3u * (80 + 12), b.size());
        // A record is an 80-byte header and three floats, 92 bytes, so the third trace starts at
        // 184. The X positions of the three traces are -10.5, 0 and 10.5.
        const size_t t2 = 2 * 92;
        EXPECT_EQ(3, FieldAt<int32_t>(b, t2 + 0));
        EXPECT_EQ(3, FieldAt<int32_t>(b, t2 + 16));
        EXPECT_EQ(11, FieldAt<int32_t>(b, t2 + 20)); // 10.5 rounds half up
        EXPECT_EQ(11, FieldAt<int32_t>(b, t2 + 28));
        EXPECT_EQ(-10, FieldAt<int32_t>(b, 20)); // -10.5 rounds half up
        EXPECT_EQ(0, FieldAt<int32_t>(b, 32));
        EXPECT_EQ("R4  ", TextAt(b, 36, 4));
        EXPECT_EQ(c.first, FieldAt<int32_t>(b, 40));
        // The word at byte 44 is an exclusive end, one step past the last sample: (12 - 0) / 4 = 3
        // samples. The word at byte 52 holds the last sample itself, where CreateSDSHeaderTrace
        // repeats the exclusive end.
        EXPECT_EQ(c.lastWord + c.step, FieldAt<int32_t>(b, 44));
        EXPECT_EQ(c.lastWord, FieldAt<int32_t>(b, 52));
        EXPECT_EQ(c.step, FieldAt<int32_t>(b, 56));
        EXPECT_EQ("SP01", TextAt(b, 64, 4));
        EXPECT_EQ(9.0f, FieldAt<float>(b, t2 + 80 + 8)); // trace 2, sample 2
    }
}

TEST(OnSave, TracesAlongYCarryTheirPositionsInY) {
    ScratchDir dir;
    const std::string path = dir.Path("y.sgy");
    std::vector<float> grid(kGrid3x2, kGrid3x2 + 6);
    CSdsPC f;
    // The argument true lays the traces along Y: the columns at 100, 200 and 300 go to the Y
    // coordinates of source and receiver, and X stays 0.
    ASSERT_TRUE(f.OnSave(path.c_str(), grid.data(), CRectR(100, 0, 300, 2), CSizeN(3, 2), 0, 0, true, nullptr,
                         DATAUNIT_METRE));
    SegyioFile s;
    READ_WITH_SEGYIO(path, s);
    EXPECT_EQ(5, s.sorting);
    EXPECT_EQ(3, s.traceCount);
    EXPECT_EQ(2000, s.interval); // always declared as milliseconds
    ASSERT_EQ(3u, s.traces.size());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SegyioTrace& t = s.traces[i];
        EXPECT_EQ(i + 1, t.seqFile);
        EXPECT_EQ(i + 1, t.traceNumber);
        EXPECT_EQ(0, t.sx);
        EXPECT_EQ(0, t.gx);
        EXPECT_EQ(100 + 100 * i, t.sy);
        EXPECT_EQ(100 + 100 * i, t.gy);
        ASSERT_EQ(2u, t.samples.size());
        // Trace i is column i of the grid: trace 1 holds -2.25 from row 0 and 50.5 from row 1.
        EXPECT_EQ(kGrid3x2[i], t.samples[0]);
        EXPECT_EQ(kGrid3x2[3 + i], t.samples[1]);
    }
}

// Sets the local frame for one test and restores the identity frame after it.
struct FrameGuard {
    // The frame is given by the outer positions of the local origin and of a point on the local X
    // axis. These are static members, so they affect other CSdsPC objects too until they are
    // reset.
    FrameGuard(double x00, double y00, double xx0, double yx0) {
        CSdsPC::bRotate = true;
        CSdsPC::rX00 = x00;
        CSdsPC::rY00 = y00;
        CSdsPC::rXx0 = xx0;
        CSdsPC::rYx0 = yx0;
    }
    ~FrameGuard() {
        CSdsPC::bRotate = false;
        CSdsPC::rX00 = CSdsPC::rY00 = CSdsPC::rYx0 = 0.0;
        // In the identity frame the point on the X axis is (1, 0); setting it to 0 like the others
        // would leave the axis without a direction.
        CSdsPC::rXx0 = 1.0;
    }
};

TEST(OnSave, LocalPositionsAreWrittenInTheOuterFrame) {
    ScratchDir dir;
    const std::string path = dir.Path("r.rec");
    std::vector<float> grid(kGrid3x2, kGrid3x2 + 6);
    {
        // Origin (100, 200), local X axis towards (100, 300): local (x, 0) lies at (100, 200 + x).
        FrameGuard frame(100, 200, 100, 300);
        CSdsPC f;
        // Positions are converted while saving, so the frame must be in force for this call; the
        // bytes are checked after it has been reset.
        ASSERT_TRUE(f.OnSave(path.c_str(), grid.data(), CRectR(0, 0, 50, 2), CSizeN(3, 2), 0, 0, false,
                             nullptr, DATAUNIT_MSEC));
    }
    const Bytes b = ReadFileBytes(path);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // 80 header bytes plus two floats make 88. Local X steps by 50 / 2 = 25, so the outer Y
        // values are 200, 225 and 250.
        const size_t h = 88 * static_cast<size_t>(i);
        EXPECT_EQ(100, FieldAt<int32_t>(b, h + 28));
        EXPECT_EQ(200 + 25 * i, FieldAt<int32_t>(b, h + 76));
    }
}

// A joined QVF file of three blocks, source X 0, 100, 200, two components;
// value of (block b, component c, column i, sample j) = 1000 b + 100 c + 10 j + i.
std::string ThreeBlocks(const ScratchDir& dir) {
    const std::string path = dir.Path("blocks.qvf");
    Bytes file;
    for (int b = 0; b < 3; ++b) {
        QvfBlock blk{};
        blk.n1 = 5;
        blk.n2 = 4;
        blk.n3 = 1;
        blk.ncomp = 2;
        blk.nBlocks = 3;
        blk.index = b;
        blk.axis1[0] = 0;
        blk.axis1[1] = 40;
        blk.axis1[2] = 10;
        blk.axis2[0] = 0;
        blk.axis2[1] = 0.006f;
        blk.axis2[2] = 0.002f;
        blk.srcX = 100.0f * b;
        blk.letters = "ZX";
        blk.axisCode = "XTZY";
        Bytes h = QvfHeaderBytes(blk);
        // The stored value has 1 added, so no sample is 0: block 1, component 1, sample 0, column
        // 0 holds 1101. With the letters "ZX", Z is component 0 and X component 1.
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i)
                for (int c = 0; c < 2; ++c)
                    PutLEF(h, 1000.0f * b + 100.0f * c + 10.0f * j + i + 1.0f);
        file.insert(file.end(), h.begin(), h.end());
    }
    WriteFileBytes(path, file);
    return path;
}

TEST(GetPartitionQVF_quick, PicksTheNearestBlockAndTheComponent) {
    ScratchDir dir;
    const std::string path = ThreeBlocks(dir);
    struct Case {
        const char* name;
        double value;
        char component;
        float expectFirst;
    };
    // Sources lie at 0, 100 and 200. 180 is 20 away from the last, so block 2 is taken; 60 is
    // nearer to 100 than to 0. An empty value takes the first block, and a letter that is not
    // listed takes component 0.
    const Case cases[] = {{"empty value", GEO_EMPTY_R, ' ', 1.0f},
                          {"nearest block", 180.0, 'Z', 2001.0f},
                          {"second component", 60.0, 'X', 1101.0f},
                          {"unlisted letter", 60.0, 'Q', 1001.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str()));
        f.m_cComponent = c.component;
        CSizeN size;
        CRectR rect;
        std::unique_ptr<float[]> g(f.GetPartitionQVF_quick(c.value, size, rect));
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(5, size.cx);
        EXPECT_EQ(4, size.cy);
        EXPECT_DOUBLE_EQ(40.0, rect.right);
        // The rectangle is returned in the file's own seconds, while the grid passed to
        // GetPartitionQVF below is in milliseconds.
        EXPECT_FLOAT_EQ(0.006f, static_cast<float>(rect.bottom));
        EXPECT_EQ(c.expectFirst, g[0]);
        EXPECT_EQ(c.expectFirst + 34.0f, g[3 * 5 + 4]); // sample 3, column 4
    }
}

TEST(GetPartitionQVF_quick, ShortBlockGivesNoGrid) {
    ScratchDir dir;
    const std::string path = ThreeBlocks(dir);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    // The last block loses its last values after the file was opened.
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(ReadFileBytes(path).size() - 12)));
    std::fflush(f.m_fp); // drop what the stream had buffered before the cut
    CSizeN size;
    CRectR rect;
    StdoutCapture out;
    std::unique_ptr<float[]> g(f.GetPartitionQVF_quick(200.0, size, rect));
    EXPECT_EQ(nullptr, g);
    const std::string text = out.Text();
    EXPECT_NE(std::string::npos, text.find("Error!")) << text;
}

TEST(GetPartitionQVF, InterpolatesBetweenBracketingBlocks) {
    ScratchDir dir;
    const std::string path = ThreeBlocks(dir);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    // On the file's own grid (milliseconds): 5 columns over X 0..40, 4 rows over 0..6 ms.
    const CSizeN size(5, 4);
    // Here the caller chooses the grid; the quick form instead returns the block's own size and
    // rectangle.
    const CRectR rect(0, 0, 40, 6);
    struct Case {
        const char* name;
        double value;
        float expect; // value of column 2, row 1
    };
    // The checked cell holds 13, 1013 and 2013 in the three blocks. 25 lies a quarter of the way
    // from 0 to 100 and gives 263. 100.5 takes block 1 unblended, where interpolation would give
    // 1018; past the last source the last block is used.
    const Case cases[] = {{"a quarter of the way", 25.0, 0.75f * 13.0f + 0.25f * 1013.0f},
                          {"within a metre", 100.5, 1013.0f},
                          {"beyond the last", 300.0, 2013.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<float[]> g(f.GetPartitionQVF(c.value, size, rect));
        ASSERT_NE(nullptr, g);
        EXPECT_FLOAT_EQ(c.expect, g[1 * 5 + 2]);
    }
}
} // namespace
