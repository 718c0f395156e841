// Ordering of the trace table by coordinates, and copies of a file sorted,
// selected by key ranges or regrouped across blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GridTestSupport.h"

namespace {
// One row of a test table in the order source X, receiver X, source Y, receiver Y, so {5, 9, 0, 0}
// is a source at X 5 and a receiver at X 9. SetTable copies such rows into a CSdsPC, and Order
// then reports the sequence SortBy puts them in.
struct Coord {
    float sx, rx, sy, ry;
};

// A trace table without a file.
void SetTable(CSdsPC& f, const std::vector<Coord>& c) {
    f.Clear();
    // The trailing () zeroes the records, so fields not filled below are zero and cannot disturb a
    // comparison.
    f.m_pSR = new SDS_TRACEINFO[c.size()]();
    f.m_nTraceCount = static_cast<int>(c.size());
    for (size_t i = 0; i < c.size(); ++i) {
        f.m_pSR[i].srcX = c[i].sx;
        f.m_pSR[i].recX = c[i].rx;
        f.m_pSR[i].srcY = c[i].sy;
        f.m_pSR[i].recY = c[i].ry;
        // The original row number travels with the record, so a sorted pointer can be traced back
        // to its input row.
        f.m_pSR[i].nTraceInRecord = static_cast<int>(i);
    }
}

// Gives the original row numbers in sorted order. SortBy returns an array of pointers into f's
// table, and the unique_ptr frees that array but not the records. A null result yields an empty
// vector, so a failed sort shows up as a mismatch instead of a crash.
std::vector<int> Order(CSdsPC& f, AGGR aggr) {
    std::unique_ptr<SDS_TRACEINFO*[]> p(f.SortBy(aggr));
    std::vector<int> out;
    for (int i = 0; p && i < f.GetNumTrace(); ++i)
        out.push_back(p[i]->nTraceInRecord);
    return out;
}

TEST(SortBy, KeysInOrderOfPrecedence) {
    struct Case {
        const char* name;
        AGGR aggr;
        std::vector<Coord> table;
        std::vector<int> want;
    };
    // Every valid key has to reverse its table, so a sort that leaves the input alone fails. Rows
    // 0 and 1 tie on the leading key and are parted by a later one. For midpoint X the sums are
    // 100, 100 and 90: row 2 comes first, then source X 0 puts row 1 before row 0.
    const Case cases[] = {
        {"source X then receiver X", AGGR_SRC_X, {{5, 9, 0, 0}, {5, 1, 0, 0}, {2, 7, 0, 0}}, {2, 1, 0}},
        {"receiver X then source X", AGGR_REC_X, {{5, 9, 0, 0}, {4, 9, 0, 0}, {2, 1, 0, 0}}, {2, 1, 0}},
        {"midpoint X then source X", AGGR_MID_X, {{50, 50, 0, 0}, {0, 100, 0, 0}, {0, 90, 0, 0}}, {2, 1, 0}},
        {"source Y then receiver Y", AGGR_SRC_Y, {{0, 0, 3, 8}, {0, 0, 3, 2}, {0, 0, 1, 9}}, {2, 1, 0}},
        {"receiver Y then source Y", AGGR_REC_Y, {{0, 0, 8, 3}, {0, 0, 2, 3}, {0, 0, 9, 1}}, {2, 1, 0}},
        {"midpoint X then midpoint Y",
         AGGR_MID_XY,
         {{10, 20, 5, 5}, {20, 10, 1, 5}, {0, 0, 9, 9}},
         {2, 1, 0}},
        {"source X, Y, receiver X, Y",
         AGGR_SRC_REC_XY,
         {{1, 5, 2, 7}, {1, 5, 2, 6}, {1, 9, 1, 0}},
         {2, 1, 0}},
        {"unknown key keeps table order",
         static_cast<AGGR>(9),
         {{3, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}},
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSdsPC f;
        SetTable(f, c.table);
        EXPECT_EQ(c.want, Order(f, c.aggr));
        // The table itself stays in file order.
        EXPECT_EQ(c.table[0].sx, f.m_pSR[0].srcX);
    }
}

// Comparisons with a NaN are false both ways, so a plain less-than on such keys is no strict weak
// ordering, which std::sort requires. The test demands that NaN keys end up behind the numbers for
// three different sort keys.
TEST(SortBy, NotANumberSortsLastAndConsistently) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Many traces so that the sort takes its introsort path; every fourth
    // source X is not a number.
    std::vector<Coord> table;
    // Rows 0, 4, 8 and so on get the NaN, 50 of 200, which is why the checks below split at
    // position 150. Multiplying by 37 modulo 101 scatters the rest: rows 1, 2 and 3 get 37, 74 and
    // 10.
    for (int i = 0; i < 200; ++i)
        table.push_back(
            {(i % 4 == 0) ? nan : static_cast<float>((i * 37) % 101), static_cast<float>(i % 3), 0, 0});
    for (AGGR aggr : {AGGR_SRC_X, AGGR_MID_X, AGGR_SRC_REC_XY}) {
        SCOPED_TRACE(static_cast<int>(aggr));
        // The first key of each sort: source X, or the midpoint sum.
        auto key = [aggr](float sx, float rx) { return aggr == AGGR_MID_X ? sx + rx : sx; };
        CSdsPC f;
        SetTable(f, table);
        const std::vector<int> order = Order(f, aggr);
        ASSERT_EQ(200u, order.size());
        // Counting how often each row turns up catches records lost or doubled by an inconsistent
        // comparison, which the order checks alone could miss.
        std::vector<int> seen(200, 0);
        for (int k : order)
            ++seen[k];
        EXPECT_EQ(std::vector<int>(200, 1), seen); // a permutation
        for (int k = 0; k < 150; ++k)
            EXPECT_FALSE(std::isnan(table[order[k]].sx)) << k;
        for (int k = 150; k < 200; ++k)
            EXPECT_TRUE(std::isnan(table[order[k]].sx)) << k;
        // The loop stops before the NaN block, because EXPECT_LE fails as soon as one side is not
        // a number.
        for (int k = 1; k < 150; ++k)
            EXPECT_LE(key(table[order[k - 1]].sx, table[order[k - 1]].rx),
                      key(table[order[k]].sx, table[order[k]].rx))
                << k;
        // The table sort has no source-receiver XY key, as the InternalSortBy test shows, so there
        // is nothing to compare for it.
        if (aggr == AGGR_SRC_REC_XY) continue;
        // Unlike SortBy, this moves the records themselves. The row numbers in order no longer
        // match the table afterwards, so the keys are read straight from m_pSR.
        f.InternalSortBy(aggr);
        for (int k = 1; k < 150; ++k)
            EXPECT_LE(key(f.m_pSR[k - 1].srcX, f.m_pSR[k - 1].recX), key(f.m_pSR[k].srcX, f.m_pSR[k].recX))
                << k;
        EXPECT_TRUE(std::isnan(f.m_pSR[199].srcX));
    }
}

// Zero traces must give a non-null array. Order cannot check this, since it returns an empty
// vector for a null pointer and for an empty table alike.
TEST(SortBy, EmptyTableGivesAnEmptyArray) {
    CSdsPC f;
    std::unique_ptr<SDS_TRACEINFO*[]> p(f.SortBy(AGGR_SRC_X));
    EXPECT_NE(nullptr, p);
}

TEST(InternalSortBy, TraceNumbersFollowTheNewOrder) {
    ScratchDir dir;
    const std::string path = dir.Path("g.rec");
    ASSERT_TRUE(WriteGridFile(path, 4, 3, 2.0, 0));
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    f.InternalSortBy(AGGR_REC_Y); // receiver Y falls with the trace number
    float v[3];
    // The record sorted to the front belongs to trace 3 of the file, so reading trace 0 must
    // follow it and deliver the samples of file trace 3.
    ASSERT_TRUE(f.GetTrace(0, v, 3));
    EXPECT_EQ(GridValue2D(3, 1), v[1]);
    f.InternalSortBy(AGGR_SRC_REC_XY); // not a key of the table sort
    // A key the table sort does not know must leave the table as it was: the record with receiver
    // Y -45, put first by the previous sort, is still first.
    EXPECT_EQ(-45.0f, f.m_pSR[0].recY);
}

// The result is 0 when source X is in order, 1 when just receiver X is, and 2 when neither is.
// Source X takes precedence: a single trace satisfies both and gives 0.
TEST(SortType, OrderTheFileIsIn) {
    struct Case {
        const char* name;
        std::vector<Coord> table;
        int want;
    };
    // Equal neighbours count as in order, such as source X 10, 10 in the second case and receiver
    // X 5, 5 in the third.
    const Case cases[] = {
        {"one trace", {{9, 0, 0, 0}}, 0},
        {"source X never falls", {{0, 5, 0, 0}, {10, 1, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}}, 0},
        {"receiver X never falls", {{0, 5, 0, 0}, {20, 5, 0, 0}, {10, 7, 0, 0}}, 1},
        {"neither", {{0, 5, 0, 0}, {20, 4, 0, 0}, {10, 7, 0, 0}}, 2}};
    for (const Case& c : cases) {
        CSdsPC f;
        SetTable(f, c.table);
        EXPECT_EQ(c.want, f.SortType()) << c.name;
    }
}

// Key callback for the sorting copies: it maps a trace number to the receiver X held in the open
// file's table.
float KeyRecX(CSdsPC* f, int n) {
    return static_cast<float>(f->GetRec(n).x);
}

// Serves as the second key of OnSortCopyFile3, next to KeyRecX.
float KeySrcX(CSdsPC* f, int n) {
    return static_cast<float>(f->GetSrc(n).x);
}

// An SDS file of traces with the given receiver X; sample 0 of trace i is i.
std::string KeyedFile(const ScratchDir& dir, const std::vector<float>& recX,
                      const std::vector<float>& srcX = {}) {
    const int nx = static_cast<int>(recX.size());
    std::vector<SDS_TRACEINFO> recs(static_cast<size_t>(nx));
    // Two samples per trace make a record of 80 + 2 * 4 = 88 bytes, the size ReadCopy steps by.
    // The grid is ordered by sample: sample 0 of all traces comes first, then sample 1 from index
    // nx on.
    std::vector<float> grid(static_cast<size_t>(nx) * 2);
    for (int i = 0; i < nx; ++i) {
        recs[i] = SDS_TRACEINFO{};
        recs[i].recX = recX[i];
        // Without srcX all sources lie at 0. A list that is given must be at least as long as
        // recX.
        recs[i].srcX = srcX.empty() ? 0.0f : srcX[i];
        grid[i] = static_cast<float>(i);
        grid[nx + i] = 0.5f;
    }
    const std::string path = dir.Path("keys.rec");
    CSdsPC w;
    w.OnSave(path.c_str(), grid.data(), CRectR(0, 0, 1, 2), CSizeN(nx, 2), 0, 0, false, recs.data(),
             DATAUNIT_MSEC);
    return path;
}

// What the tests need from one copied record: the first two header words, which number the group
// and the trace within it, sample 0, which tells the source trace, and the text at byte 64.
struct Copied {
    int first, second;
    float sample0;
    std::string tag;
};

// Splits a copy into 88-byte records, so it fits files made from KeyedFile and no other sample
// count. A missing file gives an empty list, which the size assertions of the callers catch.
std::vector<Copied> ReadCopy(const std::string& path) {
    const Bytes b = ReadFileBytes(path);
    std::vector<Copied> out;
    for (size_t h = 0; h + 88 <= b.size(); h += 88)
        out.push_back({FieldAt<int32_t>(b, h), FieldAt<int32_t>(b, h + 4), FieldAt<float>(b, h + 80),
                       TextAt(b, h + 64, 8)});
    return out;
}

// Keys of traces 0..4 that the file's integer coordinates could not hold.
const float kKeys[5] = {11.2f, 10.4f, 12.0f, 10.6f, 9.0f};

// Ignores the file and looks the key up by trace number, so n must lie in 0..4.
float KeyFromTable(CSdsPC*, int n) {
    return kKeys[n];
}

TEST(OnSortCopyFile2, GroupsOfEqualRoundedKeys) {
    ScratchDir dir;
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(KeyedFile(dir, {0, 1, 2, 3, 4}).c_str()));
    // Ascending keys: 9.0, 10.4, 10.6, 11.2, 12.0.
    SDS_TRACEINFO* sorted[5] = {&f.m_pSR[4], &f.m_pSR[1], &f.m_pSR[3], &f.m_pSR[0], &f.m_pSR[2]};
    const std::string out = dir.Path("out.rec");
    ASSERT_EQ(0, f.OnSortCopyFile2(out.c_str(), KeyFromTable, "SORTED-X", sorted, 10, 12));
    const std::vector<Copied> c = ReadCopy(out);
    ASSERT_EQ(4u, c.size());
    // Range 10..12 is applied to the rounded keys. 9.0 drops out, 10.4 rounds to 10, 10.6 and 11.2
    // both to 11, and 12.0 stays 12. That makes three groups, the middle one holding traces 3 and
    // 0.
    const int first[4] = {1, 2, 2, 3}, second[4] = {1, 1, 2, 1};
    const float trace[4] = {1, 3, 0, 2};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(first[k], c[k].first);
        EXPECT_EQ(second[k], c[k].second);
        EXPECT_EQ(trace[k], c[k].sample0);
        EXPECT_EQ("SORTED-", c[k].tag); // seven characters and the terminator
    }
    // Result 7 covers a range without any key, a reversed range, and the extensions .segy and
    // .qvf. The upper-case .SGY below is accepted.
    EXPECT_EQ(7, f.OnSortCopyFile2(out.c_str(), KeyFromTable, "T", sorted, 13, 20));
    EXPECT_EQ(7, f.OnSortCopyFile2(out.c_str(), KeyFromTable, "T", sorted, 12, 10));
    EXPECT_EQ(7, f.OnSortCopyFile2(dir.Path("out.segy").c_str(), KeyFromTable, "T", sorted, 10, 12));
    EXPECT_EQ(7, f.OnSortCopyFile2(dir.Path("out.qvf").c_str(), KeyFromTable, "T", sorted, 10, 12));
    EXPECT_EQ(0, f.OnSortCopyFile2(dir.Path("out.SGY").c_str(), KeyFromTable, "T", sorted, 10, 12));
}

// With keys 0 to 5 and a step of 2, keys 0, 2 and 4 open groups, while 1, 3 and 5 lie closer than
// 2 to the group before and are left out. Groups are numbered 1, 2, 3 without gaps.
TEST(OnSortCopyFile, StepPassesOverCloseGroups) {
    ScratchDir dir;
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(KeyedFile(dir, {0, 1, 2, 3, 4, 5}).c_str()));
    std::unique_ptr<SDS_TRACEINFO*[]> sorted(f.SortBy(AGGR_REC_X));
    const std::string out = dir.Path("out.rec");
    ASSERT_EQ(0, f.OnSortCopyFile(out.c_str(), KeyRecX, "S", sorted.get(), 0, 5, 2));
    const std::vector<Copied> c = ReadCopy(out);
    ASSERT_EQ(3u, c.size());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(k + 1, c[k].first);
        EXPECT_EQ(2.0f * k, c[k].sample0);
    }
    EXPECT_EQ(7, f.OnSortCopyFile(out.c_str(), KeyRecX, "S", sorted.get(), 0, 5, -1));
}

// Sorted, the key pairs are (10,1), (10,1), (10,2), (20,1). Receiver X alone would join the first
// three; source X splits off the third, and the number within the group restarts at 1.
TEST(OnSortCopyFile3, GroupsNeedBothKeysEqual) {
    ScratchDir dir;
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(KeyedFile(dir, {10, 10, 10, 20}, {1, 1, 2, 1}).c_str()));
    std::unique_ptr<SDS_TRACEINFO*[]> sorted(f.SortBy(AGGR_REC_X));
    const std::string out = dir.Path("out.rec");
    ASSERT_EQ(0, f.OnSortCopyFile3(out.c_str(), KeyRecX, KeySrcX, "B", sorted.get(), 10, 20, 1, 2));
    const std::vector<Copied> c = ReadCopy(out);
    ASSERT_EQ(4u, c.size());
    const int first[4] = {1, 1, 2, 3}, second[4] = {1, 2, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(first[k], c[k].first) << k;
        EXPECT_EQ(second[k], c[k].second) << k;
    }
}

TEST(OnEqOfCopyFile, TracesOfEqualPositionComeTogether) {
    ScratchDir dir;
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(KeyedFile(dir, {0, 1, 2, 3, 4, 5}).c_str()));
    const std::string out = dir.Path("out.rec");
    // Three positions in two blocks: position p of block b is trace b * 3 + p. The copy puts the
    // blocks of one position side by side, so position 1 brings traces 1 and 4.
    ASSERT_EQ(0, f.OnEqOfCopyFile(out.c_str(), 3, 2));
    const std::vector<Copied> c = ReadCopy(out);
    ASSERT_EQ(6u, c.size());
    const float trace[6] = {0, 3, 1, 4, 2, 5};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(trace[k], c[k].sample0);
        EXPECT_EQ(k / 2 + 1, c[k].first);
        EXPECT_EQ(k % 2 + 1, c[k].second);
        EXPECT_EQ("SP04", c[k].tag);
    }
    const std::string sgy = dir.Path("none.sgy");
    // Zero positions still succeed and leave a SEG-Y file of headers alone: 3200 bytes of text and
    // 400 binary, with a trace count of 0 at byte 3212.
    ASSERT_EQ(0, f.OnEqOfCopyFile(sgy.c_str(), 0, 2));
    const Bytes none = ReadFileBytes(sgy);
    ASSERT_EQ(3600u, none.size());
    EXPECT_EQ(0, GetBE16(none.data() + 3212));
    // The file header counts the traces copied, not those of the source.
    const std::string part = dir.Path("part.sgy");
    ASSERT_EQ(0, f.OnEqOfCopyFile(part.c_str(), 3, 1));
    const Bytes b = ReadFileBytes(part);
    ASSERT_EQ(3600u + 3 * (240 + 8), b.size());
    EXPECT_EQ(3, GetBE16(b.data() + 3212));
}

// The sources 7, 7, 9, 9, 9 make two runs. The trace number restarts at the change of source,
// while the sequence number in the file runs on from 1 to 5.
TEST(OnCopyFile, NumbersTracesWithinRunsOfOneSource) {
    ScratchDir dir;
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(KeyedFile(dir, {0, 1, 2, 3, 4}, {7, 7, 9, 9, 9}).c_str()));
    const std::string out = dir.Path("copy.sgy");
    // Success is 1 here and failure 0, whereas the sorting copies and OnEqOfCopyFile return 0 on
    // success.
    ASSERT_EQ(1, f.OnCopyFile(out.c_str()));
    SegyioFile s;
    READ_WITH_SEGYIO(out, s);
    ASSERT_EQ(5u, s.traces.size());
    const int within[5] = {1, 2, 1, 2, 3};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(k + 1, s.traces[k].seqFile) << k;
        EXPECT_EQ(within[k], s.traces[k].traceNumber) << k;
        EXPECT_EQ(static_cast<double>(k), s.traces[k].samples[0]) << k;
    }
}

TEST(OnCopyFile, UnreadableTraceFailsTheCopy) {
    ScratchDir dir;
    const std::string path = KeyedFile(dir, {0, 1, 2, 3, 4});
    CSdsPC f;
    ASSERT_TRUE(f.OnOpen(path.c_str()));
    // Cut after the file was opened, so the table still lists five traces while the disk holds
    // three whole records and 40 bytes of the fourth header.
    ASSERT_EQ(0, truncate(path.c_str(), 3 * 88 + 40));
    // Drops the bytes stdio has already buffered from the file; otherwise the copy could still
    // read the removed traces from memory.
    std::fflush(f.m_fp);
    const std::string out = dir.Path("copy.rec");
    StdoutCapture capture;
    EXPECT_EQ(0, f.OnCopyFile(out.c_str()));
    // A failed copy must not leave a partial output file behind.
    EXPECT_FALSE(s_FileExists(out.c_str()));
}
} // namespace
