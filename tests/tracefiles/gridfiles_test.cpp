// Multi-component model grids and snapshot series written as QVF files, read
// back byte by byte at the format's offsets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "GridTestSupport.h"

namespace {
// Offsets of the QVF block header.
constexpr size_t kAxis1 = 132, kSrcX = 144, kAxis2 = 148, kSrcZ = 160, kAxis3 = 164, kSizes = 196;
// The four counts are 4-byte integers and the three texts take 8, 8 and 28 bytes. The last one
// ends at 268 + 28 = 296, where the values begin.
constexpr size_t kBlocks = 236, kIndex = 240, kNComp = 244, kDims = 248, kLetters = 252, kCode = 260,
                 kKind = 268;

// Here i counts floats, not grid points: component c of point k in a file of n components is value
// n * k + c.
float ValueAt(const Bytes& b, long long i) {
    return FieldAt<float>(b, 296 + 4 * static_cast<size_t>(i));
}

// Three 4 x 3 grids whose values name their grid, row and column.
struct Grids {
    // The grids start 1000 apart and k is 4 * row + column, so 3009 can only be q at row 2, column
    // 1.
    std::vector<float> p, q, r;
    Grids() : p(12), q(12), r(12) {
        for (int k = 0; k < 12; ++k) {
            p[k] = 2000.0f + k;
            q[k] = 3000.0f + k;
            r[k] = 4000.0f + k;
        }
    }
};

struct UnitCase {
    const char* name;
    DATAUNIT unit;
    const char* code;
    const char* kind;
    float axis2Scale; // stored axis 2 = rect value * scale
};

// The rect gives the first and last nodes, so the steps are (40 - 10) / 3 = 10 and (8 - 4) / 2 =
// 2. Milliseconds are stored as seconds, which turns the second axis 4, 8, 2 into 0.004, 0.008,
// 0.002; seconds and metres stay as passed.
TEST(OnSaveModel, HeaderFollowsTheUnit) {
    const UnitCase cases[] = {{"seconds", DATAUNIT_SEC, "XTZY", "Gath", 1.0f},
                              {"milliseconds", DATAUNIT_MSEC, "XTZY", "Gath", 0.001f},
                              {"depth", DATAUNIT_METRE, "XZTY", "Time", 1.0f}};
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.Path("m.qvf");
        Grids g;
        CSdsPC f;
        ASSERT_TRUE(f.OnSaveModel(path.c_str(), g.p.data(), g.q.data(), g.r.data(), CRectR(10, 4, 40, 8),
                                  CSizeN(4, 3), nullptr, "PQR", c.unit));
        const Bytes b = ReadFileBytes(path);
        // 12 points of 3 components make 36 floats after the header.
        ASSERT_EQ(296u + 36 * 4, b.size());
        EXPECT_EQ("PQR", TextAt(b, kLetters, 8));
        EXPECT_EQ(3, FieldAt<int32_t>(b, kNComp));
        EXPECT_EQ(c.code, TextAt(b, kCode, 4));
        EXPECT_EQ(c.kind, TextAt(b, kKind, 28));
        EXPECT_FLOAT_EQ(10.0f, FieldAt<float>(b, kAxis1));
        EXPECT_FLOAT_EQ(40.0f, FieldAt<float>(b, kAxis1 + 4));
        EXPECT_FLOAT_EQ(10.0f, FieldAt<float>(b, kAxis1 + 8));
        EXPECT_FLOAT_EQ(4.0f * c.axis2Scale, FieldAt<float>(b, kAxis2));
        EXPECT_FLOAT_EQ(8.0f * c.axis2Scale, FieldAt<float>(b, kAxis2 + 4));
        EXPECT_FLOAT_EQ(2.0f * c.axis2Scale, FieldAt<float>(b, kAxis2 + 8));
        EXPECT_EQ(4, FieldAt<int32_t>(b, kSizes));
        EXPECT_EQ(3, FieldAt<int32_t>(b, kSizes + 4));
        EXPECT_EQ(1, FieldAt<int32_t>(b, kSizes + 8));
        EXPECT_EQ(1, FieldAt<int32_t>(b, kBlocks));
        // The third size is 1, so the grid counts as two-dimensional although it has three
        // components.
        EXPECT_EQ(2, FieldAt<int32_t>(b, kDims));
        // Point (column 1, row 2) = index 9: P, Q, R side by side.
        EXPECT_EQ(2009.0f, ValueAt(b, 27));
        EXPECT_EQ(3009.0f, ValueAt(b, 28));
        EXPECT_EQ(4009.0f, ValueAt(b, 29));
    }
}

// Covers both ways to name components: with letters, a null grid drops out together with its
// letter; without them, the two missing grids are computed and written.
TEST(OnSaveModel, LettersChooseTheComponents) {
    ScratchDir dir;
    Grids g;
    CSdsPC f;
    // A missing second grid is left out when letters are given; the third
    // keeps its own letter.
    const std::string zc = dir.Path("zc.qvf");
    ASSERT_TRUE(f.OnSaveModel(zc.c_str(), g.p.data(), nullptr, g.r.data(), CRectR(0, 0, 3, 2), CSizeN(4, 3),
                              nullptr, "ZXC", DATAUNIT_SEC));
    Bytes b = ReadFileBytes(zc);
    EXPECT_EQ(2, FieldAt<int32_t>(b, kNComp));
    EXPECT_EQ("ZC", TextAt(b, kLetters, 8));
    // With two components left, point 1 starts at value 2. The third grid moves up to sit right
    // behind the first, with no gap for the missing one.
    EXPECT_EQ(2001.0f, ValueAt(b, 2));
    EXPECT_EQ(4001.0f, ValueAt(b, 3));

    // Without letters, density and S velocity are derived from P velocity.
    const std::string pqr = dir.Path("pqr.qvf");
    std::vector<float> p(12, 2000.0f);
    // One point differs from the rest, so a derived value is also checked at a second velocity.
    p[5] = 1750.0f;
    ASSERT_TRUE(f.OnSaveModel(pqr.c_str(), p.data(), nullptr, nullptr, CRectR(0, 0, 3, 2), CSizeN(4, 3),
                              nullptr, nullptr, DATAUNIT_METRE));
    b = ReadFileBytes(pqr);
    EXPECT_EQ("PQR", TextAt(b, kLetters, 8));
    // The same unit gave the kind "Time" when letters were passed, so the kind depends on the
    // letters as well as on the unit.
    EXPECT_EQ("Modl", TextAt(b, kKind, 28));
    EXPECT_EQ(2000.0f, ValueAt(b, 0));
    // Point 0 holds the triple 2000, 2010, 1150: the given velocity, then the two derived values.
    EXPECT_EQ(2010.0f, ValueAt(b, 1));
    EXPECT_EQ(1150.0f, ValueAt(b, 2));
    // Value 16 is 3 * 5 + 1, the second component of point 5, where the velocity is 1750.
    EXPECT_EQ(1990.0f, ValueAt(b, 16)); // halfway between 1970 and 2010
}

// The trace formats hold one grid per file: the first grid takes the given name, the others get _Q
// and _R before an upper-case extension. The other names either give a single grid file or are
// refused.
TEST(OnSaveModel, NameDecidesTheFormat) {
    ScratchDir dir;
    Grids g;
    CSdsPC f;
    const std::string sgy = dir.Path("m.sgy");
    ASSERT_TRUE(f.OnSaveModel(sgy.c_str(), g.p.data(), g.q.data(), g.r.data(), CRectR(0, 0, 30, 4),
                              CSizeN(4, 3), nullptr, nullptr, DATAUNIT_MSEC));
    // The case matters where file names are case-sensitive: the first name is kept as passed,
    // while the derived ones end in .SGY.
    for (const char* name : {"m.sgy", "m_Q.SGY", "m_R.SGY"}) {
        CSdsPC r;
        ASSERT_TRUE(r.OnOpen(dir.Path(name).c_str())) << name;
        EXPECT_EQ(4, r.GetNumTrace()) << name;
    }
    CSdsPC q;
    ASSERT_TRUE(q.OnOpen(dir.Path("m_Q.SGY").c_str()));
    float v[3];
    ASSERT_TRUE(q.GetTrace(2, v, 3));
    // Trace 2 is column 2, so its last sample is q[2 * 4 + 2] = 3010.
    EXPECT_NEAR(3010.0f, v[2], 0.01f); // row 2, column 2 of the Q grid

    ASSERT_TRUE(f.OnSaveModel(dir.Path("m.rec").c_str(), g.p.data(), g.q.data(), nullptr, CRectR(0, 0, 30, 4),
                              CSizeN(4, 3), nullptr, nullptr, DATAUNIT_MSEC));
    EXPECT_TRUE(s_FileExists(dir.Path("m_Q.REC").c_str()));
    // A null third grid leaves no file behind, not even an empty one.
    EXPECT_FALSE(s_FileExists(dir.Path("m_R.REC").c_str()));

    EXPECT_FALSE(f.OnSaveModel(dir.Path("m.dat").c_str(), g.p.data(), nullptr, nullptr, CRectR(0, 0, 3, 2),
                               CSizeN(4, 3), nullptr, nullptr, DATAUNIT_METRE));
    // The refusal must come before the file is created.
    EXPECT_FALSE(s_FileExists(dir.Path("m.dat").c_str()));
    // A missing extension and .segy both lead to the grid format; of the names tried here, only
    // .sgy gives SEG-Y.
    for (const char* name : {"m", "m.segy"}) {
        ASSERT_TRUE(f.OnSaveModel(dir.Path(name).c_str(), g.p.data(), nullptr, nullptr, CRectR(0, 0, 3, 2),
                                  CSizeN(4, 3), nullptr, nullptr, DATAUNIT_METRE))
            << name;
        EXPECT_EQ("Binary. FD-Grid ____", TextAt(ReadFileBytes(dir.Path(name)), 0, 20)) << name;
    }
}

// The first axis is built from the receiver depths and not from the rect, whose x range of 0 to 3
// appears nowhere in the header. The source position comes from the trace records too.
TEST(OnSaveModelVSP, ColumnsLieAlongDepth) {
    ScratchDir dir;
    Grids g;
    SDS_TRACEINFO info[4] = {};
    // The depths are out of order on purpose: the axis must run from the smallest to the largest,
    // not from the first to the last.
    const float depths[4] = {300, 100, 250, 175};
    for (int i = 0; i < 4; ++i) {
        info[i].recZ = depths[i];
        info[i].srcX = 55.0f;
        info[i].srcZ = 7.0f;
    }
    CSdsPC f;
    const std::string path = dir.Path("v.qvf");
    ASSERT_TRUE(f.OnSaveModelVSP(path.c_str(), g.p.data(), g.q.data(), nullptr, CRectR(0, 0, 3, 20),
                                 CSizeN(4, 3), info, "ZX", DATAUNIT_MSEC));
    const Bytes b = ReadFileBytes(path);
    EXPECT_EQ("ZTXY", TextAt(b, kCode, 4));
    EXPECT_FLOAT_EQ(100.0f, FieldAt<float>(b, kAxis1));
    EXPECT_FLOAT_EQ(300.0f, FieldAt<float>(b, kAxis1 + 4));
    // The step is even, (300 - 100) / (4 - 1), even though the receivers are not evenly spaced.
    EXPECT_FLOAT_EQ(200.0f / 3.0f, FieldAt<float>(b, kAxis1 + 8));
    EXPECT_FLOAT_EQ(55.0f, FieldAt<float>(b, kSrcX));
    EXPECT_FLOAT_EQ(7.0f, FieldAt<float>(b, kSrcZ));
    // The rect ends at 20 ms, stored as 0.02 s.
    EXPECT_FLOAT_EQ(0.02f, FieldAt<float>(b, kAxis2 + 4));
    EXPECT_EQ("ZX", TextAt(b, kLetters, 8));
    EXPECT_FALSE(f.OnSaveModelVSP(dir.Path("v.sgy").c_str(), g.p.data(), nullptr, nullptr,
                                  CRectR(0, 0, 3, 20), CSizeN(4, 3), nullptr, nullptr, DATAUNIT_MSEC));
}

// Snapshot k of a 10 x 5 series: value of (component c, x i, depth j).
std::vector<float> Snapshot(int k, int c) {
    // Each index has its own decimal digit, since i stays below 10 and j below 5: snapshot 2,
    // component 1, depth 3, x 7 gives 2137.
    std::vector<float> v(50);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 10; ++i)
            v[j * 10 + i] = 1000.0f * k + 100.0f * c + 10.0f * j + i;
    return v;
}

// Writes snapshots first to first + count - 1 in one call, 0.1 apart on the third axis. The call
// creates the file if there is none and otherwise appends to it, so first should equal the number
// of snapshots already stored.
bool AddSnapshots(const std::string& path, int first, int count) {
    C3DSizeN size(10, 5, count);
    CCubeR cube(0, 0, 0.1 * first, 90, 40, 0.1 * (first + count - 1));
    std::vector<float> a, b;
    for (int k = first; k < first + count; ++k) {
        const std::vector<float> sa = Snapshot(k, 0), sb = Snapshot(k, 1);
        // Whole planes follow one another, so each component array holds count * 50 values with
        // the snapshot as the slowest index.
        a.insert(a.end(), sa.begin(), sa.end());
        b.insert(b.end(), sb.begin(), sb.end());
    }
    CPointR shot(250.0, 0.0);
    CSdsPC f;
    return f.OnAddToQVF_SNAP(path.c_str(), size, cube, "ZXYC", shot, a.data(), b.data(), nullptr, nullptr);
}

// Two calls of 2 and 1 snapshots must match one call of 3. An append therefore has to update the
// plane count and the end of the third axis in the header, besides adding values.
TEST(OnAddToQVF_SNAP, AppendsGiveTheFileWrittenAtOnce) {
    ScratchDir dir;
    const std::string appended = dir.Path("a.qvf"), whole = dir.Path("w.qvf");
    ASSERT_TRUE(AddSnapshots(appended, 0, 2));
    ASSERT_TRUE(AddSnapshots(appended, 2, 1));
    ASSERT_TRUE(AddSnapshots(whole, 0, 3));
    const Bytes b = ReadFileBytes(appended);
    ASSERT_EQ(296u + 4 * 2 * 50 * 3, b.size());
    EXPECT_EQ(3, FieldAt<int32_t>(b, kSizes + 8));
    EXPECT_FLOAT_EQ(0.0f, FieldAt<float>(b, kAxis3));
    // The end moves from 0.1 to 0.2 with the append, while the start and the step stay.
    EXPECT_FLOAT_EQ(0.2f, FieldAt<float>(b, kAxis3 + 4));
    EXPECT_FLOAT_EQ(0.1f, FieldAt<float>(b, kAxis3 + 8));
    EXPECT_FLOAT_EQ(250.0f, FieldAt<float>(b, kSrcX));
    EXPECT_EQ("XZTY", TextAt(b, kCode, 4));
    EXPECT_EQ("Snap", TextAt(b, kKind, 28));
    EXPECT_EQ(3, FieldAt<int32_t>(b, kDims));
    // Snapshot 2, component X, depth 3, x 7 lies in the third plane.
    EXPECT_EQ(2137.0f, ValueAt(b, 2 * (2 * 50 + 3 * 10 + 7) + 1));
    // Comparing all bytes also covers the header fields that have no check of their own here.
    EXPECT_EQ(ReadFileBytes(whole), b);
}

// A letter belongs to an array's place in the call. With the first array null, the second still
// takes X, the second letter of "ZXYC", and does not move up to Z.
TEST(OnAddToQVF_SNAP, LettersFollowTheArrayPositions) {
    ScratchDir dir;
    const std::string path = dir.Path("x.qvf");
    C3DSizeN size(10, 5, 1);
    CCubeR cube(0, 0, 0, 90, 40, 0);
    CPointR shot(0.0, 0.0);
    std::vector<float> b = Snapshot(0, 1);
    CSdsPC f;
    ASSERT_TRUE(
        f.OnAddToQVF_SNAP(path.c_str(), size, cube, "ZXYC", shot, nullptr, b.data(), nullptr, nullptr));
    const Bytes bytes = ReadFileBytes(path);
    EXPECT_EQ(1, FieldAt<int32_t>(bytes, kNComp));
    EXPECT_EQ("X", TextAt(bytes, kLetters, 8));
    // d alone is no snapshot.
    EXPECT_FALSE(f.OnAddToQVF_SNAP(dir.Path("d.qvf").c_str(), size, cube, "ZXYC", shot, nullptr, nullptr,
                                   nullptr, b.data()));
}

// Each refused call is followed by a comparison of the whole file, because a header changed before
// the refusal would spoil the series even with no values added.
TEST(OnAddToQVF_SNAP, RefusedAppendsLeaveTheSeriesAsItWas) {
    ScratchDir dir;
    const std::string path = dir.Path("s.qvf");
    ASSERT_TRUE(AddSnapshots(path, 0, 2));
    const Bytes before = ReadFileBytes(path);
    CPointR shot(250.0, 0.0);
    CSdsPC f;

    // Another width, another component count.
    {
        // 12 x 5 = 60 values, so the arrays fit the size passed and only the mismatch with the
        // file's width of 10 is left to refuse.
        std::vector<float> a(60, 1.0f);
        C3DSizeN size(12, 5, 1);
        CCubeR cube(0, 0, 0.2, 110, 40, 0.2);
        StdoutCapture out;
        EXPECT_FALSE(
            f.OnAddToQVF_SNAP(path.c_str(), size, cube, "ZXYC", shot, a.data(), a.data(), nullptr, nullptr));
        // The capture lives only in this block, so output is back to normal for the cases below.
        EXPECT_NE(std::string::npos, out.Text().find("File header is not supported addition new data\n"));
    }
    {
        // The width and height match the file here; one component against the stored two is the
        // only difference.
        std::vector<float> a = Snapshot(2, 0);
        C3DSizeN size(10, 5, 1);
        CCubeR cube(0, 0, 0.2, 90, 40, 0.2);
        EXPECT_FALSE(
            f.OnAddToQVF_SNAP(path.c_str(), size, cube, "ZXYC", shot, a.data(), nullptr, nullptr, nullptr));
    }
    EXPECT_EQ(before, ReadFileBytes(path));

    // A joined file (two blocks) takes no more snapshots.
    Bytes joined = before;
    // Sets the block count to 2 in little-endian order. No second block is added, so the count
    // alone must cause the refusal.
    std::memcpy(joined.data() + kBlocks, "\x02\0\0\0", 4);
    WriteFileBytes(path, joined);
    EXPECT_FALSE(AddSnapshots(path, 2, 1));
    EXPECT_EQ(joined, ReadFileBytes(path));

    // A series cut short would put the new snapshot at the wrong time.
    Bytes cut(before.begin(), before.end() - 40);
    // 40 bytes are 5 points of two components, so the last plane is incomplete while the header
    // still counts two.
    WriteFileBytes(path, cut);
    EXPECT_FALSE(AddSnapshots(path, 2, 1));
    EXPECT_EQ(cut, ReadFileBytes(path));
}

// The series has 296 + 800 = 1096 bytes and a new snapshot needs 400 more. The limit leaves room
// for 100, so the write fails partway and the file must be brought back to its old length and
// header.
TEST(OnAddToQVF_SNAP, FailedWriteLeavesTheSeriesAsItWas) {
    ScratchDir dir;
    const std::string path = dir.Path("s.qvf");
    ASSERT_TRUE(AddSnapshots(path, 0, 2));
    const Bytes before = ReadFileBytes(path);
    {
        // Room for part of the new snapshot only.
        FileSizeLimit limit(static_cast<long long>(before.size()) + 100);
        EXPECT_FALSE(AddSnapshots(path, 2, 1));
    }
    // The limit ends with the block above, so this check and the retry run without it.
    EXPECT_EQ(before, ReadFileBytes(path));
    ASSERT_TRUE(AddSnapshots(path, 2, 1));
    // A count of 3 shows that the failed attempt was not counted and that the series can still
    // grow.
    EXPECT_EQ(3, FieldAt<int32_t>(ReadFileBytes(path), kSizes + 8));
}
} // namespace
