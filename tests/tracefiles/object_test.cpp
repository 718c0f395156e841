// The trace-file object: file types from names, components, axis checks,
// copies, trace lookup, receiver extent and the local coordinate frame.
#include <gtest/gtest.h>

#include <cstring>

#include "TraceTestSupport.h"

namespace {
// Puts a trace table of the given (srcX, srcY, recX, recY, srcZ, recZ) rows
// into an object, as opening a file would.
void FillTable(CSdsPC& f, const std::vector<std::vector<float>>& rows) {
    // Clear comes before the new table is set because it also resets the trace count. The count
    // must match the array length, since lookups rely on it.
    f.Clear();
    f.m_pSR = new SDS_TRACEINFO[rows.size()]();
    f.m_nTraceCount = static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SDS_TRACEINFO& r = f.m_pSR[i];
        r.srcX = rows[i][0];
        r.srcY = rows[i][1];
        r.recX = rows[i][2];
        r.recY = rows[i][3];
        // Rows need at least the four plane coordinates; missing depths become 0.
        r.srcZ = rows[i].size() > 4 ? rows[i][4] : 0.0f;
        r.recZ = rows[i].size() > 5 ? rows[i][5] : 0.0f;
    }
}

// The frame settings are static and shared by all objects. They are saved when the guard is built
// and put back by its destructor, also when a failed ASSERT leaves the test early, so later tests
// see the old values.
struct RotateGuard {
    bool rot = CSdsPC::bRotate;
    double x0 = CSdsPC::rX00, y0 = CSdsPC::rY00, xx = CSdsPC::rXx0, yx = CSdsPC::rYx0;
    int grid = CSdsPC::nGridStep;
    ~RotateGuard() {
        CSdsPC::bRotate = rot;
        CSdsPC::rX00 = x0;
        CSdsPC::rY00 = y0;
        CSdsPC::rXx0 = xx;
        CSdsPC::rYx0 = yx;
        CSdsPC::nGridStep = grid;
    }
};

TEST(TraceFileObject, TypeFromFileName) {
    struct Row {
        const char* path;
        bool ok;
        TYPEFILE type;
    };
    // Case does not matter, but a name that is only an extension, such as ".sgy", is refused.
    const Row rows[] = {
        {"a.rec", true, TYPEFILE_SDS},   {"dir/B.SEC", true, TYPEFILE_SDS}, {"shot.SGY", true, TYPEFILE_SEGY},
        {"x.SeGy", true, TYPEFILE_SEGY}, {".segy", false, TYPEFILE_QVF},    {"m.qvf", true, TYPEFILE_QVF},
        {"m.dat", false, TYPEFILE_QVF},  {".sgy", false, TYPEFILE_QVF},     {"", false, TYPEFILE_QVF}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        // The start value is one that no row expects, which shows that the type is set even when
        // the call fails: it then becomes QVF.
        TYPEFILE t = TYPEFILE_STREAM;
        EXPECT_EQ(r.ok, CSdsPC::GetTypeFromFileName(r.path, t));
        EXPECT_EQ(r.type, t);
    }
}

TEST(TraceFileObject, Components) {
    EXPECT_EQ('P', CSdsPC::GetComponentC(0));
    EXPECT_EQ('X', CSdsPC::GetComponentC(4));
    // Indexes 0 to 13 have a letter; on either side of that range the answer is a question mark.
    EXPECT_EQ('N', CSdsPC::GetComponentC(13));
    EXPECT_EQ('?', CSdsPC::GetComponentC(14));
    EXPECT_EQ('?', CSdsPC::GetComponentC(-1));
    EXPECT_STREQ("Vertical Particle Velocity", CSdsPC::GetComponentString('Z'));
    EXPECT_STREQ("Anisotropy Delta", CSdsPC::GetComponentString('L'));
    EXPECT_STREQ("?", CSdsPC::GetComponentString('W'));

    CSdsPC f;
    EXPECT_EQ(1, f.EnableComponent(' '));
    f.m_cComponent = 'C';
    EXPECT_EQ(1, f.EnableComponent('C')); // list unset: the current letter counts
    EXPECT_EQ(0, f.EnableComponent('X'));
    // The eight letters leave no room for a terminating zero, so a search has to stop at the
    // array's length. T, in the last place, must still be found.
    std::memcpy(f.m_szComponents, "XZCPQRST", 8); // all eight places used
    EXPECT_EQ(1, f.SetComponent('T'));
    EXPECT_EQ('T', f.m_cComponent);
    EXPECT_EQ(0, f.SetComponent('V'));
    // A refused letter does not leave the earlier T in force: the current component becomes blank.
    EXPECT_EQ(' ', f.m_cComponent);
    EXPECT_EQ(0, f.EnableComponent('V'));
    EXPECT_EQ(1, f.EnableComponent('S'));
    EXPECT_EQ(0, f.SetComponentToDAT('A')); // no open file
}

TEST(TraceFileObject, AxisReplacementNeedsAConsistentAxis) {
    CSdsPC f;
    const double axis[3] = {0, 10, 1};
    EXPECT_EQ(0, f.SetTraceParam(axis)); // cleared: step 0
    f.m_traseParam[0] = 0;
    f.m_traseParam[1] = 998;
    f.m_traseParam[2] = 2;
    // The axis 0 to 998 by 2 has 998 / 2 + 1 = 500 samples, so a trace length of 499 contradicts
    // it and the replacement is refused. With 500 it is accepted, although the new axis has only
    // 11 samples: the old axis is what gets checked.
    f.m_nTraceLen = 499;
    EXPECT_EQ(0, f.SetTraceParam(axis));
    f.m_nTraceLen = 500;
    EXPECT_EQ(1, f.SetTraceParam(axis));
    double got[3];
    f.GetTraceParam(got);
    EXPECT_EQ(10.0, got[1]);
}

TEST(TraceFileObject, CopyOpensItsOwnStreamAndClearKeepsTheSize) {
    ScratchDir dir;
    const std::string path = dir.Path("copy.rec");
    const SdsFileLayout layout = {{0, 18, 2}, 0, 2, 1, 2, 3, 4};
    ASSERT_TRUE(WriteSdsFile(path, layout, nullptr));
    CSdsPC a;
    ASSERT_TRUE(a.OnOpen(path.c_str()));
    CSdsPC b(a);
    ASSERT_NE(nullptr, b.m_fp);
    // The copy has its own stream and its own table. With shared ones, clearing the first object
    // would take them away from the second, which is read after that.
    EXPECT_NE(a.m_fp, b.m_fp);
    EXPECT_NE(a.m_pSR, b.m_pSR);
    EXPECT_EQ(-1, b.m_nfp);
    const long long size = a.m_nFileSize;
    a.Clear();
    // The trace count drops to 0 while the file size stays, so a nonzero size does not mean that a
    // file is open.
    EXPECT_EQ(size, a.m_nFileSize);
    EXPECT_EQ(0, a.GetNumTrace());
    float out[10];
    ASSERT_TRUE(b.GetTrace(1, out, 10));
    EXPECT_EQ(110.0f, out[0]);
    EXPECT_EQ(CPointR(101, 3), b.GetSrc(1));
    // Index 2 reads as the origin and refuses a write with 0. A returned (0, 0) alone therefore
    // does not prove that the trace exists.
    EXPECT_EQ(CPointR(0, 0), b.GetSrc(2));
    EXPECT_EQ(0, b.SetSrc(2, CPointR(1, 1)));
    EXPECT_EQ(1, b.SetRecZ(1, 7.5));
    EXPECT_EQ(7.5, b.GetRecZ(1));
}

TEST(TraceLookup, ExactNearestAndMissing) {
    CSdsPC f;
    // With no table there is no nearest trace to fall back on, so even the forgiving lookups
    // answer -1.
    EXPECT_EQ(-1, f.FindTraceXY(CPointR(0, 0), CPointR(0, 0), 1));
    EXPECT_EQ(-1, f.FindTrace(C3DPointR(0, 0, 0), C3DPointR(0, 0, 0), 1));
    FillTable(f,
              {{0, 0, 100, 0, 5, 50}, {0, 0, 200, 0, 5, 60}, {10, 0, 200, 0, 5, 70}, {0, 0, 300, 20, 5, 80}});
    struct Row {
        const char* name;
        int got, expected;
    };
    // The lookups differ when nothing is within the tolerance. XY and XYr fall back to the nearest
    // trace, so (290, 19) finds the receiver at (300, 20); XZ answers -1. The 3D lookup falls back
    // for a positive tolerance, while a negative one demands a match within its absolute value:
    // depth 80.5 matches 80, depth 99 finds nothing. Source X 5 is equally far from 0 and 10, and
    // the first trace wins.
    const Row rows[] = {
        {"xy_exact", f.FindTraceXY(CPointR(10, 0), CPointR(200.5, 0), 1), 2},
        {"xy_nearest_tie_first", f.FindTraceXY(CPointR(5, 0), CPointR(200, 0), 0), 1},
        {"xy_tolerance_zero_nearest", f.FindTraceXY(CPointR(0, 0), CPointR(100, 0), 0), 0},
        {"xyr_nearest", f.FindTraceXYr(CPointR(290, 19), 0.5), 3},
        {"xz_found", f.FindTraceXZ(CPointR(0, 5), CPointR(200, 60), 0.5), 1},
        {"xz_zero_tolerance", f.FindTraceXZ(CPointR(0, 5), CPointR(200, 60), 0), -1},
        {"3d_found", f.FindTrace(C3DPointR(10, 0, 5), C3DPointR(200, 0, 70), 1), 2},
        {"3d_nearest", f.FindTrace(C3DPointR(10, 0, 5), C3DPointR(200, 0, 99), 1), 2},
        {"3d_negative_within", f.FindTrace(C3DPointR(0, 0, 5), C3DPointR(300, 20, 80.5), -1), 3},
        {"3d_negative_missing", f.FindTrace(C3DPointR(0, 0, 5), C3DPointR(300, 20, 99), -1), -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.expected, r.got);
    }
}

TEST(ReceiverExtent, RectangleAndGridSize) {
    CSdsPC f;
    EXPECT_TRUE(f.GetXYRect(1, CPointR()).IsEmpty());
    // Shot at (0, 0) with receivers on a 3 x 2 grid of 50 m by 20 m; another shot elsewhere.
    FillTable(f, {{0, 0, 100, 10, 0, 0},
                  {0, 0, 150, 10, 0, 0},
                  {0, 0, 200, 10, 0, 0},
                  {0, 0, 100, 30, 0, 0},
                  {0, 0, 150, 30, 0, 0},
                  {0, 0, 200, 30, 0, 0},
                  {900, 5, -50, -70, 0, 0}});
    // The shot is matched with a tolerance: (0.5, 1) still selects the traces of the source at (0,
    // 0).
    const CRectR shot = f.GetXYRect(1, CPointR(0.5, 1));
    EXPECT_EQ(CRectR(100, 10, 200, 30), shot);
    // A default point chooses no shot, so the receiver of the other shot widens the rectangle to
    // (-50, -70).
    EXPECT_EQ(CRectR(-50, -70, 200, 30), f.GetXYRect(1, CPointR()));
    // With 0 as the first argument the sources count too, and the one at X 900 moves the right
    // edge.
    EXPECT_EQ(CRectR(-50, -70, 900, 30), f.GetXYRect(0, CPointR()));
    EXPECT_EQ(CRectR(-50, -70, 200, 30), f.GetXYRect(1, CPointR(5000, 5000))); // no match: all traces

    // The extent of 100 by 20 with spacings of 50 and 20 gives 100 / 50 + 1 = 3 columns and 20 /
    // 20 + 1 = 2 rows.
    const CSizeN size = f.GetXYSize(CPointR(0, 0));
    EXPECT_EQ(3, size.cx);
    EXPECT_EQ(2, size.cy);
    EXPECT_EQ(6, size.cxy);

    CSdsPC one;
    FillTable(one, {{0, 0, 100, 10, 0, 0}});
    // A single receiver has no spacing to divide by and still counts as a 1 x 1 grid.
    const CSizeN single = one.GetXYSize(CPointR());
    EXPECT_EQ(1, single.cx);
    EXPECT_EQ(1, single.cy);
    EXPECT_EQ(1, single.cxy);
}

TEST(LocalFrame, RotationAndGridSnapping) {
    RotateGuard guard;
    CSdsPC f;
    FillTable(f, {{100, 250, 90, 200, 3, 4}});
    CSdsPC::bRotate = true;
    CSdsPC::rX00 = 100;
    CSdsPC::rY00 = 200;
    // The frame runs from (100, 200) towards (100, 300), so local X points along global Y. The
    // source, 50 further along Y, becomes (50, 0); the receiver, 10 lower in X, becomes (0, 10).
    CSdsPC::rXx0 = 100;
    CSdsPC::rYx0 = 300;
    CSdsPC::nGridStep = 0;
    f.Rotate();
    EXPECT_NEAR(50.0, f.GetSrc(0).x, 1e-5);
    EXPECT_NEAR(0.0, f.GetSrc(0).y, 1e-5);
    EXPECT_NEAR(0.0, f.GetRec(0).x, 1e-5);
    EXPECT_NEAR(10.0, f.GetRec(0).y, 1e-5);
    EXPECT_EQ(3.0, f.GetSrcZ(0));
    // UnRotate must undo the rotation: local (0, 10) leads back to (90, 200).
    const CPointR back = CSdsPC::UnRotate(f.GetRec(0).x, f.GetRec(0).y);
    EXPECT_NEAR(90.0, back.x, 1e-5);
    EXPECT_NEAR(200.0, back.y, 1e-5);

    // Coincident frame points: nothing changes, not even snapping.
    FillTable(f, {{12.4f, 12.5f, -12.5f, 37.5f}});
    // Both frame points are now (100, 200), which gives no direction for local X.
    CSdsPC::rYx0 = 200;
    CSdsPC::rXx0 = 100;
    CSdsPC::nGridStep = 25;
    {
        StdoutCapture capture;
        f.Rotate();
        EXPECT_NE(std::string::npos, capture.Text().find("too small"));
    }
    EXPECT_FLOAT_EQ(12.4f, static_cast<float>(f.GetSrc(0).x));

    CSdsPC::bRotate = false;
    f.Rotate();
    // Without rotation the snapping works alone, and halves go up: 12.4 / 25 is just below one
    // half and gives 0, 12.5 gives 25, -12.5 gives 0 and not -25, and 37.5 gives 50.
    EXPECT_EQ(CPointR(0, 25), f.GetSrc(0));
    EXPECT_EQ(CPointR(0, 50), f.GetRec(0));
    // A grid step of 1 does not round to whole metres; it leaves the coordinates alone.
    CSdsPC::nGridStep = 1;
    FillTable(f, {{12.4f, 0, 0, 0}});
    f.Rotate();
    EXPECT_FLOAT_EQ(12.4f, static_cast<float>(f.GetSrc(0).x));
}
} // namespace
