// The ".cr2" trace-table cache: its byte layout, its use on opening, the
// checks that reject it, and its rewrite when components change.
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "TraceTestSupport.h"

namespace {
// True for anything that stat can find at the path, directories included.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// An SDS file of three traces (source X 500, 600, 700) whose cache holds a
// moved source for trace 1, so that a cached open is told from a scan.
struct CachedSds {
    // Declared before path, whose initialiser uses it. Members are initialised in this order and
    // destroyed in reverse.
    ScratchDir dir;
    std::string path = dir.Path("cached.rec");
    // Failures are added without stopping, because the ASSERT macros return from the function and
    // cannot be used in a constructor.
    CachedSds() {
        const SdsFileLayout layout = {{0, 998, 2}, 0, 3, 500, -40, 12, -13};
        if (!WriteSdsFile(path, layout, nullptr)) ADD_FAILURE() << "could not write " << path;
        CSdsPC f;
        if (!f.OnOpen(path.c_str(), 1)) ADD_FAILURE() << "could not open " << path;
        // Moves the source in memory only, and the next call stores the table in the cache. The
        // data file keeps X 600 for trace 1, so an open that gives -555 must have used the cache.
        f.SetSrc(1, CPointR(-555, 66));
        f.SetInfoHeaderFromFile(path.c_str(), 1);
    }
};

TEST(Cache, LayoutAndCachedOpen) {
    CachedSds file;
    const Bytes c = ReadFileBytes(file.path + ".cr2");
    // A 220-byte header, one 44-byte record per trace and a 21-byte tail. The tail starts at 220 +
    // 132 = 352 and moves with the number of traces.
    ASSERT_EQ(220u + 3 * 44 + 21, c.size());
    // Each trace has an 80-byte header and 500 four-byte samples, 6240 bytes in all. The cache
    // stores this size to notice that the data file has changed.
    const long long dataSize = 3 * (80 + 2000);
    EXPECT_EQ(2, FieldAt<int32_t>(c, 0));
    EXPECT_EQ(dataSize, FieldAt<int64_t>(c, 4));
    EXPECT_EQ(3, FieldAt<int32_t>(c, 20));
    EXPECT_EQ(500, FieldAt<int32_t>(c, 24));
    EXPECT_EQ(0.0, FieldAt<double>(c, 28));
    EXPECT_EQ(998.0, FieldAt<double>(c, 36));
    EXPECT_EQ(2.0, FieldAt<double>(c, 44));
    EXPECT_EQ(-40.0, FieldAt<double>(c, 52)); // smallest X of sources and receivers
    EXPECT_EQ(700.0, FieldAt<double>(c, 60)); // largest
    EXPECT_EQ(0, FieldAt<int32_t>(c, 76));
    EXPECT_EQ(1, FieldAt<int32_t>(c, 80));
    EXPECT_EQ(6, FieldAt<int32_t>(c, 84));
    EXPECT_EQ(1, FieldAt<int16_t>(c, 88)); // ShotX: 32-bit at byte 21 of an SDS header
    EXPECT_EQ(21.0, FieldAt<double>(c, 90));
    // Record 1 starts one record length after the header. Its file position, 28 bytes in, is 2080,
    // the start of the second trace.
    EXPECT_EQ(-555.0f, FieldAt<float>(c, 220 + 44));
    EXPECT_EQ(66.0f, FieldAt<float>(c, 220 + 44 + 8));
    EXPECT_EQ(2080, FieldAt<int64_t>(c, 220 + 44 + 28));
    EXPECT_EQ(1, FieldAt<int32_t>(c, 220 + 132));
    EXPECT_EQ(1.0, FieldAt<double>(c, 224 + 132));
    EXPECT_EQ(' ', static_cast<char>(c[240 + 132]));

    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(file.path.c_str()));
    EXPECT_EQ(1, f.m_bInfoFromCache);
    EXPECT_EQ(CPointR(-555, 66), f.GetSrc(1));
    EXPECT_EQ(CPointR(500, 12), f.GetSrc(0));
    // The cache holds the table but no samples, so they must still be readable from the data file
    // at the cached positions.
    float out[500];
    ASSERT_TRUE(f.GetTrace(2, out, 500));
    EXPECT_EQ(120.0f, out[0]);
}

// One way to damage a good cache and what the open should make of it. The spoil functions capture
// nothing, which lets them convert to a plain function pointer.
struct Rejection {
    const char* name;
    void (*spoil)(Bytes&);
    const char* message; // null: rejected without a message, or accepted
    bool accepted;
};

// Most cases change one field. A step of 1.0 implies 999 samples where the cache says 500. A trace
// at byte 6200 would need 2080 bytes but only 40 remain. A cut to two of three records is
// rejected, while a tail cut before its component letters is still accepted.
const Rejection kRejections[] = {
    {"version", [](Bytes& c) { PutField<int32_t>(c, 0, 1); },
     "(version control), data=1 version, realSrc=2 version", false},
    {"length", [](Bytes& c) { PutField<int64_t>(c, 4, 12345); },
     "(file lenght control), data=12345, real=6240", false},
    {"count_zero", [](Bytes& c) { PutField<int32_t>(c, 20, 0); }, "TraceCount=0", false},
    {"count_past_file", [](Bytes& c) { PutField<int32_t>(c, 20, 1000000); }, "TraceCount=1000000", false},
    {"length_zero", [](Bytes& c) { PutField<int32_t>(c, 24, 0); }, "TraceLen error", false},
    {"axis_step", [](Bytes& c) { PutField<double>(c, 44, 0.0); }, "traseParam error", false},
    {"table_cut", [](Bytes& c) { c.resize(220 + 44 * 2); }, nullptr, false},
    // Checked against the data file the cache describes.
    {"data_length_zero", [](Bytes& c) { PutField<int64_t>(c, 4, 0); },
     "(file lenght control), data=0, real=6240", false},
    {"length_past_file", [](Bytes& c) { PutField<int32_t>(c, 24, 603980023); }, "TraceLen error", false},
    {"axis_infinite", [](Bytes& c) { PutField<double>(c, 36, INFINITY); }, "traseParam error", false},
    {"axis_of_other_length", [](Bytes& c) { PutField<double>(c, 44, 1.0); }, "TraceLen error", false},
    {"x_axis_nan", [](Bytes& c) { PutField<double>(c, 52, NAN); }, "traseXY error", false},
    {"no_blocks", [](Bytes& c) { PutField<int32_t>(c, 80, 0); }, "maxPart error", false},
    {"unknown_format", [](Bytes& c) { PutField<int32_t>(c, 84, 9); }, "DataType error", false},
    {"position_past_file", [](Bytes& c) { PutField<int64_t>(c, 220 + 44 + 28, 6200); },
     "trace #1 lies at byte 6200, outside the traces of the 6240-byte data file", false},
    {"no_components", [](Bytes& c) { c.resize(232 + 132); }, nullptr, true},
};

class CacheRejection : public ::testing::TestWithParam<Rejection> {};

// The open must succeed in every case, since a rejected cache only means that the table is built
// from the data file again.
TEST_P(CacheRejection, RejectedCachesLeadToAScan) {
    const Rejection& r = GetParam();
    CachedSds file;
    Bytes c = ReadFileBytes(file.path + ".cr2");
    r.spoil(c);
    WriteFileBytes(file.path + ".cr2", c);
    CSdsPC f;
    bool ok = false;
    const std::string text = Printed([&] { ok = f.OnOpen(file.path.c_str()); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(3, f.GetNumTrace());
    // The source of trace 1 tells the two ways apart: the moved point comes from the cache, and
    // (600, 12) from a scan.
    EXPECT_EQ(r.accepted ? CPointR(-555, 66) : CPointR(600, 12), f.GetSrc(1));
    // The flag is 1 after a rejected cache as well, so it cannot be used here to tell a cached
    // open from a scan.
    EXPECT_EQ(1, f.m_bInfoFromCache);
    if (r.message) {
        EXPECT_NE(std::string::npos, text.find(r.message)) << text;
    }
    double a[3];
    f.GetTraceParam(a);
    // Also holds where the damaged cache had an infinite end value, so nothing of the rejected
    // axis is carried over.
    EXPECT_EQ(998.0, a[1]);
}

INSTANTIATE_TEST_SUITE_P(Spoilt, CacheRejection, ::testing::ValuesIn(kRejections),
                         [](const ::testing::TestParamInfo<Rejection>& i) {
                             return std::string(i.param.name);
                         });

TEST(Cache, CacheBesideAnEmptyDataFileIsNotUsed) {
    CachedSds file;
    Bytes c = ReadFileBytes(file.path + ".cr2");
    // Makes the stored size match the emptied data file. Comparing the two sizes alone would find
    // 0 equal to 0 and accept the cache.
    PutField<int64_t>(c, 4, 0);
    WriteFileBytes(file.path + ".cr2", c);
    WriteFileBytes(file.path, Bytes());
    CSdsPC f;
    bool ok = false;
    const std::string text = Printed([&] { ok = f.OnOpen(file.path.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(0, f.GetNumTrace());
    EXPECT_NE(std::string::npos, text.find("(file lenght control), data=0, real=0")) << text;
}

TEST(Cache, ComponentRewriteOnlyWhereACacheExists) {
    ScratchDir dir;
    const std::string plain = dir.Path("plain.rec");
    const SdsFileLayout layout = {{0, 18, 2}, 0, 2, 0, 0, 0, 0};
    ASSERT_TRUE(WriteSdsFile(plain, layout, nullptr));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(plain.c_str()));
    // Reports success although there is no cache to rewrite, and must not create one as a side
    // effect.
    EXPECT_EQ(1, f.SetComponentToDAT('Z'));
    EXPECT_FALSE(Exists(plain + ".cr2"));

    CachedSds cached;
    CSdsPC g;
    ASSERT_TRUE(g.OnOpen(cached.path.c_str()));
    EXPECT_EQ(1, g.SetComponentToDAT('X'));
    // The change is made through one object and read through another, so the letter seen below has
    // to come from the cache file.
    g.Clear();
    CSdsPC h;
    ASSERT_TRUE(h.OnOpen(cached.path.c_str()));
    EXPECT_EQ('X', h.m_szComponents[0]);
    EXPECT_EQ(1, h.EnableComponent('X'));
    EXPECT_EQ(0, h.EnableComponent('Z'));
}

// Saves a cache whose component letters are blank and expects the next open to fill them in from
// the grid's own header.
TEST(Cache, QvfCacheWithoutComponentsTakesThemFromTheGrid) {
    ScratchDir dir;
    const std::string path = dir.Path("grid.qvf");
    QvfBlock blk{};
    blk.n1 = 3;
    blk.n2 = 2;
    blk.n3 = 1;
    blk.ncomp = 2;
    blk.nBlocks = 1;
    blk.axis1[2] = 10;
    blk.axis2[1] = 5;
    blk.axis2[2] = 5;
    blk.letters = "XZ";
    blk.axisCode = "XZTY";
    Bytes file = QvfHeaderBytes(blk);
    // Adds the sample space after the header: two components on a grid of 3 by 2 points, four
    // bytes each.
    file.resize(file.size() + 2 * 3 * 2 * 4, 0);
    WriteFileBytes(path, file);
    {
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str()));
        // Clears the letters in memory just before saving, so that the object itself has none to
        // put in the cache.
        std::memset(f.m_szComponents, 0, 8);
        ASSERT_TRUE(f.SetInfoHeaderFromFile(path.c_str(), 1));
    }
    CSdsPC g;
    ASSERT_TRUE(g.OnOpen(path.c_str()));
    EXPECT_EQ(1, g.m_bInfoFromCache);
    EXPECT_EQ(0, std::memcmp(g.m_szComponents, "XZ\0\0\0\0\0\0", 8));
    // Read only after the second open, so this checks the final state of the cache, with the
    // letters in place.
    const Bytes c = ReadFileBytes(path + ".cr2");
    ASSERT_EQ(220u + 3 * 44 + 21, c.size());
    EXPECT_EQ(0, std::memcmp(c.data() + 232 + 3 * 44, "XZ\0\0\0\0\0\0", 8));
}
} // namespace

namespace {
TEST(Cache, SideFilesBesideALongPath) {
    // Side-file names are built without a length limit of their own.
    ScratchDir dir;
    std::string folder = dir.Path("");
    for (int i = 0; i < 6; ++i) {
        folder += std::string(200, static_cast<char>('a' + i)) + "/";
        // Each level is made in turn because mkdir does not create missing parents. Names of 200
        // characters stay below the usual limit of 255 for one name, while the whole path passes
        // 1200.
        ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    }
    const std::string path = folder + "long.rec";
    ASSERT_GT(path.size(), 1200u);
    const SdsFileLayout layout = {{0, 18, 2}, 0, 2, 5, 6, 7, 8};
    ASSERT_TRUE(WriteSdsFile(path, layout, nullptr));
    {
        CSdsPC f;
        ASSERT_TRUE(f.OnOpen(path.c_str()));
        // A source that differs from the data file, whose first X is 5, shows that the last open
        // really found the cache by its long name.
        f.SetSrc(0, CPointR(-1, -2));
        ASSERT_TRUE(f.SetInfoHeaderFromFile(path.c_str(), 1));
    }
    EXPECT_TRUE(Exists(path + ".cr2"));
    CSdsPC g;
    ASSERT_TRUE(g.OnOpen(path.c_str()));
    EXPECT_EQ(CPointR(-1, -2), g.GetSrc(0));
}
} // namespace
