// Files past 2,000,000,000 bytes, built sparse so that they take no disk
// space: traces beyond the threshold are found, read, written and cached.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "TraceTestSupport.h"

namespace {
// The sample count fits in a 32-bit header word, but the byte length does not fit in a signed
// 32-bit offset, whose limit is 2,147,483,647.
const long long kHugeSamples = 600000000LL; // 2.4e9 bytes of "R4" samples

SDS_TRACEHEADER Header(int32_t w11, float srcX) {
    const double axis[3] = {0, 8, 2};
    SDS_TRACEINFO rec{};
    rec.srcX = srcX;
    rec.recX = srcX + 1;
    const int counters[2] = {1, 1};
    // The axis 0 to 8 by 2 describes 5 samples. Word 11, the sample count, is set after the header
    // is built so that the first trace can claim its huge length.
    SDS_TRACEHEADER h = CSdsPC::CreateSDSHeaderTrace(counters, rec, axis, 0);
    h.SetWord(10, 0);
    h.SetWord(11, w11);
    h.SetWord(14, 1);
    return h;
}

bool WriteAt(int fd, long long pos, const void* data, size_t n) {
    // pwrite takes an absolute position, so skipping ahead leaves a hole that reads as zeros. A
    // short write counts as a failure.
    return pwrite(fd, data, n, static_cast<off_t>(pos)) == static_cast<ssize_t>(n);
}

TEST(LargeFile, TraceBeyondTwoGigabytes) {
    ScratchDir dir;
    const std::string path = dir.Path("huge.rec");
    // The second header follows 80 header bytes and 2.4e9 sample bytes, at position 2,400,000,080.
    const long long second = 80 + 4 * kHugeSamples;
    {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const SDS_TRACEHEADER h0 = Header(static_cast<int32_t>(kHugeSamples), 10.0f);
        const SDS_TRACEHEADER h1 = Header(5, 20.0f);
        const float samples[5] = {1.5f, -2.5f, 3.5f, -4.5f, 5.5f};
        ASSERT_TRUE(WriteAt(fd, 0, h0.b, 80));
        ASSERT_TRUE(WriteAt(fd, second, h1.b, 80));
        ASSERT_TRUE(WriteAt(fd, second + 80, samples, sizeof(samples)));
        close(fd);
    }
    {
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str(), 1));
        ASSERT_EQ(2, f.GetNumTrace());
        EXPECT_EQ(second, static_cast<long long>(f.m_pSR[1].nFilePos));
        EXPECT_EQ(second + 80 + 20, f.m_nFileSize);
        float out[5];
        ASSERT_TRUE(f.GetTrace(1, out, 5));
        EXPECT_EQ(-4.5f, out[3]);
        float v = 0;
        ASSERT_TRUE(f.GetValue(1, 4, &v));
        EXPECT_EQ(5.5f, v);
        float fresh[5] = {10, 20, 30, 40, 50};
        // Both edits lie beyond the threshold and are checked through the second object below,
        // which shows that they reached the file.
        ASSERT_TRUE(f.SetTrace(1, fresh, 5));
        ASSERT_TRUE(f.SaveCoordToHeader(1, CPointR(-700, 3), CPointR(800, -4)));
        // A cache written now records the 64-bit size and positions.
        ASSERT_TRUE(f.SetInfoHeaderFromFile(f.m_szFileName, 1));
    }
    Bytes cache = ReadFileBytes(path + ".cr2");
    // The cache is 241 fixed bytes and one 44-byte record per trace.
    ASSERT_EQ(241u + 2 * 44, cache.size());
    long long stored = 0;
    // The size field starts at byte 4 and takes 8 bytes; memcpy avoids an unaligned read. The
    // expected value is the second trace's position plus its 80 header and 20 sample bytes.
    std::memcpy(&stored, cache.data() + 4, 8);
    EXPECT_EQ(second + 100, stored);

    CSdsPC g;
    ASSERT_TRUE(g.OnOpen(path.c_str()));
    // This open takes the trace table from the cache, so the position and source checked next also
    // prove what the cache stored.
    EXPECT_EQ(1, g.m_bInfoFromCache);
    ASSERT_EQ(2, g.GetNumTrace());
    EXPECT_EQ(second, static_cast<long long>(g.m_pSR[1].nFilePos));
    EXPECT_EQ(CPointR(-700, 3), g.GetSrc(1));
    float out[5];
    ASSERT_TRUE(g.GetTrace(1, out, 5));
    EXPECT_EQ(40.0f, out[3]);
    // Trace 0 lies in the hole, so its samples are zeros. Asking for 5 of its 600,000,000 samples
    // is allowed.
    ASSERT_TRUE(g.GetTrace(0, out, 5));
    EXPECT_EQ(0.0f, out[4]);
}
} // namespace
