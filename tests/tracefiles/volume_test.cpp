// 3-D volume files of zero traces on a receiver grid, and sub-boxes of a
// volume written into them.
#include <gtest/gtest.h>

#include <unistd.h>

#include "GridTestSupport.h"

namespace {
// Points per axis are 3, 2 and 4, so the spacing is extent over points minus one: 200 / 2 = 100 in
// X, 100 / 1 = 100 in Y and 12 / 3 = 4 ms, stored as 4000 microseconds.
TEST(Create3D_file, SegyVolumeSeenByAnIndependentReader) {
    ScratchDir dir;
    const std::string path = dir.Path("v.sgy");
    // Side files left from an earlier volume of the same name describe other traces, so creating
    // the volume has to delete them.
    WriteFileBytes(path + ".cr2", Bytes(8, 1));
    WriteFileBytes(path + ".inf", Bytes(8, 1));
    CSdsPC f;
    ASSERT_TRUE(f.Create3D_file(path.c_str(), C3DSizeN(3, 2, 4), CCubeR(0, 0, 0, 200, 100, 12)));
    EXPECT_EQ(3600u + 6 * (240 + 16), ReadFileBytes(path).size());
    EXPECT_FALSE(s_FileExists((path + ".cr2").c_str()));
    EXPECT_FALSE(s_FileExists((path + ".inf").c_str()));
    SegyioFile s;
    READ_WITH_SEGYIO(path, s);
    EXPECT_EQ(6, s.binTraces);
    EXPECT_EQ(4, s.samples);
    EXPECT_EQ(4000, s.interval);
    ASSERT_EQ(6u, s.traces.size());
    for (int t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        // X runs fastest: trace 4 is column 1 of row 1, with its receiver at (100, 100).
        const int ix = t % 3, iy = t / 3;
        const SegyioTrace& tr = s.traces[t];
        EXPECT_EQ(t + 1, tr.seqFile);
        EXPECT_EQ(ix + 1, tr.traceNumber);
        EXPECT_EQ(iy, tr.fieldRecord);
        EXPECT_EQ(100 * ix, tr.gx);
        EXPECT_EQ(100 * iy, tr.gy);
        // Each row has its source at X 0 and at the row's own Y.
        EXPECT_EQ(0, tr.sx);
        EXPECT_EQ(100 * iy, tr.sy);
        for (double v : tr.samples)
            EXPECT_EQ(0.0, v);
    }
}

TEST(Create3D_file, SdsVolumeCountsTracesFromZero) {
    ScratchDir dir;
    const std::string path = dir.Path("v.rec");
    CSdsPC f;
    ASSERT_TRUE(f.Create3D_file(path.c_str(), C3DSizeN(3, 2, 4), CCubeR(0, 0, 0, 200, 100, 12)));
    const Bytes b = ReadFileBytes(path);
    ASSERT_EQ(6u * (80 + 16), b.size());
    for (int t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        // A record is 80 header bytes plus four 4-byte samples, 96 in all.
        const size_t h = 96 * static_cast<size_t>(t);
        EXPECT_EQ(t, FieldAt<int32_t>(b, h));
        EXPECT_EQ(t % 3, FieldAt<int32_t>(b, h + 4));
        EXPECT_EQ(t, FieldAt<int32_t>(b, h + 8));
        EXPECT_EQ(t, FieldAt<int32_t>(b, h + 16));
        EXPECT_EQ(0, FieldAt<int32_t>(b, h + 20));
        EXPECT_EQ(100 * (t % 3), FieldAt<int32_t>(b, h + 28));
        // Byte 24 holds the midpoint X, halfway between the source at 0 and the receiver: column 2
        // has its receiver at 200 and its midpoint at 100.
        EXPECT_EQ(50 * (t % 3), FieldAt<int32_t>(b, h + 24));
        EXPECT_EQ(100 * (t / 3), FieldAt<int32_t>(b, h + 76));
    }
    CSdsPC r;
    ASSERT_TRUE(r.OnOpen(path.c_str()));
    EXPECT_EQ(6, r.GetNumTrace());
    EXPECT_EQ(4, r.GetTraceLen());
}

TEST(Create3D_file, ShapesAndNames) {
    struct Case {
        const char* name;
        const char* file;
        C3DSizeN size;
        bool ok;
        int traces;
        bool alongY;
    };
    // Five points over 400 lie 100 apart, so receiver 3 sits at 300. An axis with a single point
    // has no step to divide the extent by, and its coordinate stays 0.
    const Case cases[] = {{"line along Y", "y.sgy", C3DSizeN(1, 5, 100), true, 5, true},
                          {"line along X", "x.rec", C3DSizeN(5, 1, 100), true, 5, false},
                          {"one sample", "z.sgy", C3DSizeN(5, 5, 1), false, 0, false},
                          {"grid format", "v.qvf", C3DSizeN(3, 2, 4), false, 0, false},
                          {"long extension", "v.segy", C3DSizeN(3, 2, 4), false, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.Path(c.file);
        WriteFileBytes(path + ".cr0", Bytes(4, 0));
        CSdsPC f;
        EXPECT_EQ(c.ok, f.Create3D_file(path.c_str(), c.size, CCubeR(0, 0, 0, 400, 400, 198)));
        EXPECT_FALSE(s_FileExists((path + ".cr0").c_str())); // removed even when refused
        if (!c.ok) {
            // A refused request must not create the volume either, not even an empty file.
            EXPECT_FALSE(s_FileExists(path.c_str()));
            continue;
        }
        CSdsPC r;
        ASSERT_TRUE(r.OnOpen(path.c_str()));
        ASSERT_EQ(c.traces, r.GetNumTrace());
        EXPECT_EQ(100, r.GetTraceLen());
        EXPECT_EQ(c.alongY ? 0.0 : 300.0, r.GetRec(3).x);
        EXPECT_EQ(c.alongY ? 300.0 : 0.0, r.GetRec(3).y);
    }
}

TEST(Create3D_file, ReaderGetsTheSampleIntervalBack) {
    struct Case {
        const char* name;
        double dz; // ms
        bool inf;
    };
    // SEG-Y keeps the interval as 16-bit microseconds. 4 ms is 4000 and fits; 40 ms is 40000,
    // above the signed limit of 32767, and from there on the .inf side file with its scale is
    // expected.
    const Case cases[] = {{"4 ms", 4.0, false}, {"40 ms", 40.0, true}, {"100 ms", 100.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.Path("v.sgy");
        CSdsPC f;
        // Five samples span four steps, so the depth of the cube is 4 * dz.
        ASSERT_TRUE(f.Create3D_file(path.c_str(), C3DSizeN(2, 2, 5), CCubeR(0, 0, 0, 10, 10, 4 * c.dz)));
        const Bytes inf = ReadFileBytes(path + ".inf");
        // ReadFileBytes gives nothing for a missing file, so the empty string stands for no side
        // file.
        EXPECT_EQ(c.inf ? "kmTrs=1000.000000\n" : "", std::string(inf.begin(), inf.end()));
        CSdsPC r;
        ASSERT_TRUE(r.OnOpen(path.c_str()));
        double axis[3];
        r.GetTraceParam(axis);
        EXPECT_DOUBLE_EQ(0.0, axis[0]);
        EXPECT_DOUBLE_EQ(4 * c.dz, axis[1]);
        EXPECT_DOUBLE_EQ(c.dz, axis[2]);
    }
}

TEST(Create3D_file, FailedWriteLeavesNoFile) {
    ScratchDir dir;
    const std::string path = dir.Path("full.sgy");
    // Writes to /dev/full fail with a no-space error on Linux, so the link imitates a full disk.
    ASSERT_EQ(0, symlink("/dev/full", path.c_str()));
    CSdsPC f;
    // 600 traces of 240 + 160 bytes far exceed a usual stdio buffer, so the error can strike in
    // the middle of writing and not just at the close.
    EXPECT_FALSE(f.Create3D_file(path.c_str(), C3DSizeN(30, 20, 40), CCubeR(0, 0, 0, 290, 190, 156)));
    EXPECT_FALSE(s_FileExists(path.c_str()));
    EXPECT_FALSE(
        f.Create3D_file(dir.Path("missing/v.sgy").c_str(), C3DSizeN(3, 2, 4), CCubeR(0, 0, 0, 2, 1, 3)));
}

TEST(Save3D_data, ReplacesOrAddsTheBoxSamples) {
    ScratchDir dir;
    const std::string path = dir.Path("v.rec");
    CSdsPC f;
    const C3DSizeN size(3, 2, 6);
    const CCubeR cube(0, 0, 0, 20, 10, 10);
    ASSERT_TRUE(f.Create3D_file(path.c_str(), size, cube));
    ASSERT_TRUE(f.OnOpen(path.c_str(), 1));
    // Box: samples 2..3, rows 0..1, columns 1..2; value (s, iy, ix) at (s-2)*4 + iy*2 + (ix-1).
    const CCubeN box(1, 0, 2, 2, 1, 3);
    std::vector<float> volume(8);
    for (int k = 0; k < 8; ++k)
        volume[k] = 10.0f + k;
    unsigned char mask[4] = {1, 1, 0, 1}; // row 1, column 1 stays untouched
    // The last argument chooses the mode: 0 replaces the samples and 1 adds to them. Running both
    // in this order leaves twice the box values.
    ASSERT_TRUE(f.Save3D_data(size, cube, box, volume.data(), mask, 0));
    ASSERT_TRUE(f.Save3D_data(size, cube, box, volume.data(), mask, 1));
    float v[6];
    ASSERT_TRUE(f.GetTrace(1 * 3 + 2, v, 6)); // row 1, column 2
    // Row 1, column 2 has offset 1 * 2 + 1 = 3 within a sample plane, so sample 2 takes volume[3]
    // = 13 and sample 3 takes volume[7] = 17, both doubled.
    const float want[6] = {0, 0, 2 * 13.0f, 2 * 17.0f, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(want[k], v[k]) << k;
    // Mask entry 1 * 2 + 0 = 2 is zero, so this trace keeps its zeros even at samples 2 and 3,
    // which lie inside the box.
    ASSERT_TRUE(f.GetTrace(1 * 3 + 1, v, 6));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(0.0f, v[k]) << k;
    ASSERT_TRUE(f.GetTrace(0, v, 6)); // outside the box
    EXPECT_EQ(0.0f, v[2]);
}
} // namespace
