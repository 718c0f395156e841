// Damaged and hostile files that open: the readers refuse what a file cannot
// hold with a message naming it, and never index outside a buffer, size an
// allocation beyond the file or loop without end.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TraceTestSupport.h"

namespace {
// One QVF block: its header and n1 x n2 values 1, 2, 3, ... of one component.
Bytes QvfBlockBytes(int n1, int n2, const float axis2[3], int blocks, int index) {
    QvfBlock blk{};
    blk.n1 = n1;
    blk.n2 = n2;
    blk.n3 = 1;
    blk.ncomp = 1;
    blk.nBlocks = blocks;
    blk.index = index;
    blk.axis1[1] = 10.0f * (n1 - 1);
    blk.axis1[2] = 10.0f;
    std::memcpy(blk.axis2, axis2, sizeof(blk.axis2));
    blk.letters = "P";
    blk.axisCode = "XTZY";
    Bytes b = QvfHeaderBytes(blk);
    for (int v = 1; v <= n1 * n2; ++v)
        PutLEF(b, static_cast<float>(v));
    return b;
}

// A QVF file of two blocks: n1 x n2 values on the sample axis `axis2`, then
// m1 x m2 values on `nextAxis2`.
void WriteTwoBlocks(const std::string& path, int n1, int n2, const float axis2[3], int m1, int m2,
                    const float nextAxis2[3]) {
    Bytes file = QvfBlockBytes(n1, n2, axis2, 2, 0);
    const Bytes second = QvfBlockBytes(m1, m2, nextAxis2, 2, 1);
    file.insert(file.end(), second.begin(), second.end());
    WriteFileBytes(path, file);
}

TEST(DamagedFile, ResampledTimesFarBeyondATinyAxisReadNothing) {
    // Two samples 1e-36 s apart: every requested time past the first lies
    // ~1e36 samples out, beyond any int.
    ScratchDir dir;
    const std::string path = dir.Path("tiny.qvf");
    const float axis2[3] = {0, 1e-36f, 1e-36f};
    WriteFileBytes(path, QvfBlockBytes(3, 2, axis2, 1, 0));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    const double wanted[3] = {0, 4, 2};
    float out[3] = {9, 9, 9};
    ASSERT_TRUE(f.GetTrace(1, out, wanted, nullptr));
    EXPECT_EQ(2.0f, out[0]);
    EXPECT_EQ(0.0f, out[1]);
    EXPECT_EQ(0.0f, out[2]);
}

TEST(DamagedFile, AxisOfMoreSamplesThanTheTracesHoldIsRefused) {
    // A 304-byte grid of one sample per trace whose axis claims 1e9 samples.
    ScratchDir dir;
    const std::string path = dir.Path("one.qvf");
    const float axis2[3] = {0, 1.0f, 1e-9f};
    WriteFileBytes(path, QvfBlockBytes(2, 1, axis2, 1, 0));
    ASSERT_EQ(304u, ReadFileBytes(path).size());
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    const double wanted[3] = {0, 4, 2};
    float out[3];
    bool ok = true;
    const std::string text = Printed([&] { ok = f.GetTrace(0, out, wanted, nullptr); });
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string::npos, text.find(path + ": its sample axis")) << text;
    EXPECT_NE(std::string::npos, text.find("its traces hold 1")) << text;
}

// A grid whose cache points the trace table at a fake block header planted
// among its values: the cache places it inside the file, so only the reader
// can refuse it.
struct ForeignHeader {
    const char* name;
    int n1, n2, ncomp;
    const char* message;
};

const ForeignHeader kForeignHeaders[] = {
    // A chunk of ncomp * (25000000 / ncomp) values is 0 values: the read loop never advanced.
    {"thirty_million_components", 2, 2, 30000000, "no QVF block header at byte"},
    // N1 * N2 = 2^32 overflowed int in the grid size.
    {"product_beyond_int", 65536, 65536, 1, "no QVF block header at byte"},
    // 6.4 GB of values claimed by a header inside a 2 kB file.
    {"six_gigabytes", 40000, 40000, 1, "ends inside block at byte"},
};

class ForeignBlockHeader : public ::testing::TestWithParam<ForeignHeader> {};

TEST_P(ForeignBlockHeader, IsRefusedBeforeAnythingIsSizedByIt) {
    const ForeignHeader& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Path("grid.qvf");
    const float axis2[3] = {0, 0.004f, 0.002f};
    WriteFileBytes(path, QvfBlockBytes(100, 3, axis2, 1, 0));
    {
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str()));
        for (int i = 0; i < f.GetNumTrace(); ++i)
            f.m_pSR[i].nFilePos = 400;
        ASSERT_TRUE(f.SetInfoHeaderFromFile(path.c_str(), 1));
    }
    QvfBlock fake{};
    fake.n1 = c.n1;
    fake.n2 = c.n2;
    fake.n3 = 1;
    fake.ncomp = c.ncomp;
    fake.nBlocks = 1;
    fake.axis1[1] = 100;
    fake.axis2[1] = 0.004f;
    fake.letters = "P";
    fake.axisCode = "XTZY";
    Bytes file = ReadFileBytes(path);
    const Bytes header = QvfHeaderBytes(fake);
    std::copy(header.begin(), header.end(), file.begin() + 400);
    WriteFileBytes(path, file);

    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(1, f.m_bInfoFromCache);
    CSizeN size;
    CRectR rect;
    float* grid = reinterpret_cast<float*>(1);
    const std::string text = Printed([&] { grid = f.GetPartitionQVF_quick(GEO_EMPTY_R, size, rect); });
    EXPECT_EQ(nullptr, grid);
    delete[] grid;
    EXPECT_NE(std::string::npos, text.find(c.message)) << text;
    EXPECT_NE(std::string::npos, text.find(path)) << text;
}

INSTANTIATE_TEST_SUITE_P(Cached, ForeignBlockHeader, ::testing::ValuesIn(kForeignHeaders),
                         [](const ::testing::TestParamInfo<ForeignHeader>& i) {
                             return std::string(i.param.name);
                         });

TEST(DamagedFile, SectionOfBlocksOfUnequalShapesIsRefused) {
    // 1000 columns of 2 samples and 2 columns of 1000: 1002 x 1000 values
    // from a 16 kB file.
    ScratchDir dir;
    const std::string path = dir.Path("unequal.qvf");
    const float shortAxis[3] = {0, 0.002f, 0.002f}, longAxis[3] = {0, 1.998f, 0.002f};
    WriteTwoBlocks(path, 1000, 2, shortAxis, 2, 1000, longAxis);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(1002, f.GetNumTrace());
    ASSERT_EQ(1000, f.GetTraceLen());
    CSizeN size;
    CRectR rect;
    float* buf = reinterpret_cast<float*>(1);
    const std::string text = Printed([&] { buf = f.GetDataBuferSimple(size, rect); });
    EXPECT_EQ(nullptr, buf);
    delete[] buf;
    EXPECT_NE(std::string::npos, text.find(path + ": 1002 traces of 1000 samples")) << text;
}

TEST(DamagedFile, ReceiverGridBeyondAnIntIsRefused) {
    // Receivers at x = y = 0, 2 and 100000 m: 50001 x 50001 nodes 2 m apart.
    ScratchDir dir;
    const std::string path = dir.Path("sparse.rec");
    const float xs[4] = {0, 2, 100000, 5};
    std::vector<SDS_TRACEINFO> recs(4);
    for (int i = 0; i < 4; ++i) {
        recs[i].recX = recs[i].recY = xs[i];
        recs[i].srcX = recs[i].srcY = 0;
    }
    std::vector<float> data(4 * 2, 1.0f);
    CSdsPC writer;
    ASSERT_TRUE(writer.OnSave(path.c_str(), data.data(), CRectR(0, 0, 3, 2), CSizeN(4, 2), 0, 0, false,
                              recs.data(), DATAUNIT_MSEC));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    CSizeN grid;
    const std::string text = Printed([&] { grid = f.GetXYSize(CPointR()); });
    EXPECT_EQ(0, grid.cx);
    EXPECT_EQ(0, grid.cy);
    EXPECT_NE(std::string::npos, text.find(path + ": the receivers span 50001 x 50001")) << text;
}

TEST(DamagedFile, DeltaCodedTraceClaimingMoreThanTheFileIsRefused) {
    // A cache points trace 1 at a "T1" header planted in trace 0's samples
    // that claims 2e9 one-byte samples.
    ScratchDir dir;
    const std::string path = dir.Path("delta.rec");
    const SdsFileLayout layout = {{0, 78, 2}, 0, 2, 0, 0, 0, 0};
    ASSERT_TRUE(WriteSdsFile(path, layout, nullptr));
    {
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str()));
        f.m_pSR[1].nFilePos = 80;
        ASSERT_TRUE(f.SetInfoHeaderFromFile(path.c_str(), 1));
    }
    Bytes file = ReadFileBytes(path);
    const double axis[3] = {0, 8, 2};
    const int counters[2] = {1, 1};
    SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, SDS_TRACEINFO{}, axis, 2);
    h.SetWord(11, 2000000000);
    h.SetWord(14, 1);
    std::copy(h.b, h.b + 80, file.begin() + 80);
    WriteFileBytes(path, file);

    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(1, f.m_bInfoFromCache);
    float out[40];
    bool ok = true;
    const std::string text = Printed([&] { ok = f.GetTrace(1, out, 40); });
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string::npos, text.find(path + ": trace #1 claims 2000000000 bytes")) << text;
    EXPECT_TRUE(f.GetTrace(0, out, 40)) << "the trace the cache places right is read";
}

TEST(DamagedFile, SampleTimeBeyondAnIntIsReportedAsAWholeNumber) {
    // The second block's axis starts at 1e21 s: its samples lie at 1e24 ms,
    // outside the file's axis, which the first block sets.
    ScratchDir dir;
    const std::string path = dir.Path("far.qvf");
    const float first[3] = {0, 0.004f, 0.002f}, far[3] = {1e21f, 1e21f, 0.002f};
    WriteTwoBlocks(path, 2, 3, first, 2, 2, far);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    ASSERT_EQ(4, f.GetNumTrace());
    float v = 0;
    bool ok = true;
    const std::string text = Printed([&] { ok = f.GetValue(2, 0, &v); });
    EXPECT_FALSE(ok);
    char expected[80];
    std::snprintf(expected, sizeof(expected), "wrong trace position \"time\"=%.0f", 1e21f * 1000.0);
    EXPECT_NE(std::string::npos, text.find(expected)) << text;
    EXPECT_TRUE(f.GetValue(1, 2, &v));
    EXPECT_EQ(6.0f, v);
}

TEST(DamagedFile, VspScalerOfTheLargestMagnitudeDividesTheCoordinates) {
    // Word 3 = -2147483648 in a 'V' header: a divisor of 2^31.
    ScratchDir dir;
    const std::string path = dir.Path("vsp.rec");
    const SdsFileLayout layout = {{0, 18, 2}, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(WriteSdsFile(path, layout, nullptr));
    Bytes file = ReadFileBytes(path);
    PutField<int32_t>(file, 12, INT_MIN);
    file[66] = 'V';
    PutField<float>(file, 68, 2147483648.0f);  // source X
    PutField<float>(file, 72, -4294967296.0f); // source Y
    PutField<int32_t>(file, 24, 1 << 30);      // receiver Y
    WriteFileBytes(path, file);
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    EXPECT_EQ(CPointR(1, -2), f.GetSrc(0));
    EXPECT_EQ(0.5, f.GetRec(0).y);
}
} // namespace
