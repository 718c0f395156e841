// QVF grid files seen as traces: blocks, components, planes of the third
// axis, time and depth axes, and failures while reading.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "TraceTestSupport.h"

namespace {
// Value of component c, column i, sample j, plane p: distinct for every
// position so that a transposed or shifted read fails.
float GridValue(int p, int c, int j, int i) {
    // Decimal places keep the indexes apart while i stays below 100 and c and j below 10: plane 2,
    // component 1, sample 1, column 7 gives 21107.
    return static_cast<float>(10000 * p + 1000 * c + 100 * j + i);
}

// One block: n1 columns, n2 samples, n3 planes, ncomp interleaved components.
Bytes QvfBlockBytes(const QvfBlock& blk) {
    // The header takes 296 bytes, and the loops fix the order after it: planes outermost, then
    // rows of samples, columns, and components innermost. Component c of column i, sample j, plane
    // p thus lies at 296 + 4 * (ncomp * (n1 * (n2 * p + j) + i) + c).
    Bytes b = QvfHeaderBytes(blk);
    for (int p = 0; p < blk.n3; ++p)
        for (int j = 0; j < blk.n2; ++j)
            for (int i = 0; i < blk.n1; ++i)
                for (int c = 0; c < blk.ncomp; ++c)
                    PutLEF(b, GridValue(p, c, j, i) + 0.5f * blk.index);
    return b;
}

QvfBlock Block(int index, int nBlocks, int n1, const char* axisCode) {
    QvfBlock blk{};
    blk.n1 = n1;
    blk.n2 = 3;
    blk.n3 = 1;
    blk.ncomp = 1;
    blk.nBlocks = nBlocks;
    blk.index = index;
    // Columns are 12.5 apart and start at 100 * index, so block 1 with 100 columns runs from 100
    // to 1337.5. Last and step have to agree with n1.
    blk.axis1[0] = 100.0f * index;
    blk.axis1[1] = 100.0f * index + 12.5f * (n1 - 1);
    blk.axis1[2] = 12.5f;
    blk.axis2[0] = 0.0f;
    blk.axis2[1] = 0.004f;
    blk.axis2[2] = 0.002f;
    blk.srcX = 1000.0f + index;
    blk.srcZ = 5.0f * index;
    blk.letters = "Z";
    blk.axisCode = axisCode;
    return blk;
}

TEST(QvfScan, BlocksBecomeTracesWithTheirIndexes) {
    ScratchDir dir;
    const std::string path = dir.Path("joined.qvf");
    Bytes file;
    for (int b = 0; b < 3; ++b) {
        const Bytes blk = QvfBlockBytes(Block(b, 3, 100, "XTZY"));
        file.insert(file.end(), blk.begin(), blk.end());
    }
    WriteFileBytes(path, file);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(300, f.GetNumTrace());
    EXPECT_EQ(3, f.m_nMaxPart);
    const SDS_TRACEINFO& r = f.m_pSR[150];
    EXPECT_EQ(1, r.nPart);
    EXPECT_EQ(1, r.nRecord);
    EXPECT_EQ(50, r.nTraceInRecord);
    // Trace 150 is column 50 of block 1. Its position is that of the block's header, not of the
    // column: block 0 takes 296 + 100 * 3 * 4 = 1496 bytes, so block 1 starts there.
    EXPECT_EQ(296 + 300 * 4, static_cast<long long>(r.nFilePos));
    EXPECT_EQ(1001.0f, r.srcX);
    EXPECT_EQ(5.0f, r.srcZ);
    EXPECT_EQ(100.0f + 50 * 12.5f, r.recX);
    // Time axis: stored in seconds, held in milliseconds.
    EXPECT_EQ(DATAUNIT_MSEC, f.m_nUnit);
    double a[3];
    f.GetTraceParam(a);
    EXPECT_DOUBLE_EQ(0.0, a[0]);
    EXPECT_NEAR(4.0, a[1], 1e-6);
    EXPECT_NEAR(2.0, a[2], 1e-6);
    EXPECT_EQ('Z', f.m_szComponents[0]);
    EXPECT_EQ(0, f.m_szComponents[1]);

    float out[3];
    ASSERT_TRUE(f.GetTrace(150, out, 3));
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(GridValue(0, 0, j, 50) + 0.5f, out[j]) << j;
    float v = 0;
    // The last trace is column 99 of block 2, whose shift of 1.0 makes the third sample 299 + 1 =
    // 300. Sample index 3 is one past the end and must be refused.
    ASSERT_TRUE(f.GetValue(299, 2, &v));
    EXPECT_EQ(GridValue(0, 0, 2, 99) + 1.0f, v);
    EXPECT_FALSE(f.GetValue(299, 3, &v));
    EXPECT_FALSE(f.SetTrace(0, out, 3));
}

TEST(QvfScan, MissingBlocksAndDepthAxis) {
    ScratchDir dir;
    const std::string path = dir.Path("depth.qvf");
    // The header promises three blocks; the file holds two.
    Bytes file = QvfBlockBytes(Block(0, 3, 4, "XZTY"));
    const Bytes second = QvfBlockBytes(Block(1, 3, 4, "XZTY"));
    file.insert(file.end(), second.begin(), second.end());
    WriteFileBytes(path, file);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    EXPECT_EQ(8, f.GetNumTrace());
    EXPECT_EQ(2, f.m_nMaxPart);
    // Z in second place of the axis code makes this a depth axis: the unit is metres and 0.004 is
    // kept as stored, without the factor 1000 applied to time.
    EXPECT_EQ(DATAUNIT_METRE, f.m_nUnit);
    double a[3];
    f.GetTraceParam(a);
    EXPECT_NEAR(0.004, a[1], 1e-9);
    EXPECT_EQ(1, f.m_pSR[5].nPart);
    EXPECT_EQ(1, f.m_pSR[5].nTraceInRecord);
}

TEST(QvfRead, ComponentAndPlaneSelection) {
    ScratchDir dir;
    const std::string path = dir.Path("snap.qvf");
    QvfBlock blk = Block(0, 1, 8, "XZTY");
    blk.ncomp = 2;
    blk.n3 = 3;
    blk.letters = "XZ";
    // The third axis has a last value but a step of 0; the reader is expected to derive 0.2 / (3 -
    // 1) = 0.1, checked below in m_axis3Param[2].
    blk.axis3[0] = 0.0f;
    blk.axis3[1] = 0.2f;
    blk.axis3[2] = 0.0f;
    WriteFileBytes(path, QvfBlockBytes(blk));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(8, f.GetNumTrace());
    // SetComponent returns the position of the letter in the header's list, here 1 in "XZ". This
    // choice and m_nAxis3Index stay in the object and steer the GetTrace and GetValue calls that
    // follow.
    EXPECT_EQ(1, f.SetComponent('Z'));
    f.m_nAxis3Index = 2;
    float out[3];
    ASSERT_TRUE(f.GetTrace(7, out, 3));
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(GridValue(2, 1, j, 7), out[j]) << j;
    EXPECT_NEAR(0.1, f.m_axis3Param[2], 1e-7);
    float v = 0;
    ASSERT_TRUE(f.GetValue(3, 1, &v));
    EXPECT_EQ(GridValue(2, 1, 1, 3), v);

    // An index past the last plane is held at the last plane.
    f.m_nAxis3Index = 9;
    // An unlisted letter selects component 0. After the read the plane index is corrected in the
    // member itself, and the first value is 20007.
    EXPECT_EQ(0, f.SetComponent('Q'));
    ASSERT_TRUE(f.GetTrace(7, out, 3));
    EXPECT_EQ(2, f.m_nAxis3Index);
    EXPECT_EQ(GridValue(2, 0, 0, 7), out[0]);
}

// Opens a one-block file whose rows are wider than the stream's buffer (so
// that the last row is read from disk), then cuts its last row of samples.
void OpenThenCutLastRow(const std::string& path, CSdsPC& f) {
    const int n1 = 3000;
    const Bytes file = QvfBlockBytes(Block(0, 1, n1, "XTZY"));
    WriteFileBytes(path, file);
    // The file must be opened while it is whole, so that the scan accepts the full block and the
    // damage shows up in a later read.
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    // One row is 4 * 3000 = 12000 bytes; the file shrinks from 36296 to 24296 bytes, leaving rows
    // 0 and 1 complete.
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(file.size() - 4 * n1)));
}

TEST(QvfRead, AFailedReadInsideATraceIsReported) {
    ScratchDir dir;
    CSdsPC f;
    OpenThenCutLastRow(dir.Path("cut.qvf"), f);
    // A failed ASSERT in a helper returns from that helper alone, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;
    float out[3] = {-1, -1, -1};
    StdoutCapture capture;
    EXPECT_FALSE(f.GetTrace(2, out, 3));
    EXPECT_NE(std::string::npos, capture.Text().find("GetTrace QVF file reading error"));
}

// Every column of a file through GetDataBuferSimple (which reads each block
// whole) is bit for bit the column GetTrace reads value by value.
void ExpectColumnsAsTraces(CSdsPC& f) {
    CSizeN size;
    CRectR rect;
    // The caller owns the returned array. It holds one row per sample, each as wide as all traces
    // together: sample j of trace i is at j * size.cx + i.
    const std::unique_ptr<float[]> all(f.GetDataBuferSimple(size, rect));
    ASSERT_TRUE(all);
    ASSERT_EQ(size.cx, f.GetNumTrace());
    std::vector<float> trace(static_cast<size_t>(size.cy));
    for (int i = 0; i < size.cx; ++i) {
        ASSERT_TRUE(f.GetTrace(i, trace.data(), size.cy));
        for (int j = 0; j < size.cy; ++j)
            ASSERT_EQ(
                0, std::memcmp(&trace[static_cast<size_t>(j)], &all[static_cast<size_t>(j) * size.cx + i], 4))
                << "trace " << i << " sample " << j;
    }
}

TEST(QvfRead, AllColumnsAtOnceAreTheTracesReadOneByOne) {
    ScratchDir dir;
    struct Case {
        const char* name;
        int blocks, ncomp, n3, axis3Index;
        char component;
    };
    const Case cases[] = {
        {"threeBlocks", 3, 1, 1, 0, 'Z'},
        {"secondOfTwoComponentsInTheLastPlane", 1, 2, 3, 2, 'Z'},
        {"firstComponentOfTheMiddlePlane", 2, 2, 3, 1, 'X'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(std::string(c.name) + ".qvf");
        Bytes file;
        for (int b = 0; b < c.blocks; ++b) {
            QvfBlock blk = Block(b, c.blocks, 7, "XTZY");
            blk.ncomp = c.ncomp;
            blk.n3 = c.n3;
            blk.letters = c.ncomp > 1 ? "XZ" : "Z";
            blk.axis3[1] = 0.2f;
            const Bytes bytes = QvfBlockBytes(blk);
            file.insert(file.end(), bytes.begin(), bytes.end());
        }
        // A value that is not a number reads as 0 (block 0, sample 1 of column 3).
        const float nan = std::nanf("");
        // Offset of the selected component: whole planes of 7 * 3 values, one row of 7, then 3
        // columns, times the components per position. For Z in plane 2 of the second case: 296 + 4
        // * 2 * (42 + 7 + 3) + 4 = 716.
        const size_t at =
            296 + 4 * static_cast<size_t>(c.ncomp) * (7 * 3 * static_cast<size_t>(c.axis3Index) + 7 + 3) +
            4 * static_cast<size_t>(c.component == 'Z' && c.ncomp > 1 ? 1 : 0);
        std::memcpy(&file[at], &nan, 4);
        WriteFileBytes(path, file);
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str()));
        f.SetComponent(c.component);
        f.m_nAxis3Index = c.axis3Index;
        ExpectColumnsAsTraces(f);
        CSizeN size;
        CRectR rect;
        const std::unique_ptr<float[]> all(f.GetDataBuferSimple(size, rect));
        ASSERT_TRUE(all);
        const int comp = c.component == 'Z' && c.ncomp > 1 ? 1 : 0;
        // A joined row is 7 * blocks wide. With three blocks the replaced value is at 21 + 3 = 24,
        // and the last column of row 0, at index 20, comes from block 2: 6 + 0.5 * 2 = 7.
        EXPECT_EQ(all[1 * 7 * c.blocks + 3], 0.0f);
        EXPECT_EQ(all[2 * 7 * c.blocks + 6], GridValue(c.axis3Index, comp, 2, 6));
        EXPECT_EQ(all[7 * c.blocks - 1], GridValue(c.axis3Index, comp, 0, 6) + 0.5f * (c.blocks - 1));
    }
}

TEST(QvfRead, AFileCutAfterItWasOpenedFailsAllColumnsAsItFailsItsTrace) {
    ScratchDir dir;
    CSdsPC f;
    OpenThenCutLastRow(dir.Path("cut.qvf"), f);
    if (HasFatalFailure()) return;
    StdoutCapture capture;
    CSizeN size;
    CRectR rect;
    // One missing row voids the whole grid: the call returns null, not a partly filled array, and
    // reports with the message that GetTrace uses.
    EXPECT_EQ(nullptr, std::unique_ptr<float[]>(f.GetDataBuferSimple(size, rect)));
    EXPECT_NE(std::string::npos, capture.Text().find("GetTrace QVF file reading error"));
}
} // namespace
