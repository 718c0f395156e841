// Copies of an open trace file into a new SDS or SEG-Y file: trace by trace,
// sorted and selected by keys, or regrouped across consecutive blocks.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {
// Shared failure result of FinishCopy, CopySorted and the OnSortCopyFile and OnEqOfCopyFile
// methods, which return 0 on success. OnCopyFile does not use it and reports the other way round,
// 1 for success and 0 for failure.
constexpr int kCopyFailed = 7;

// Rounds to the nearest whole number with halves going up, so 2.5 becomes 3 and -2.5 becomes -2.
// Sort keys and their limits both pass through here, which makes the equality tests between keys
// in CopySorted meaningful.
double Rounded(double v) {
    return std::floor(v + 0.5);
}

// The output kind of a copy: ".rec"/".sec" SDS, ".sgy" SEG-Y; false otherwise.
bool CopyKind(const char* path, TYPEFILE& type) {
    if (s_HasExtension(path, "rec") || s_HasExtension(path, "sec"))
        type = TYPEFILE_SDS;
    else if (s_HasExtension(path, "sgy"))
        type = TYPEFILE_SEGY;
    else
        return false;
    return true;
}

// Trace number of a pointer into the object's own table.
int TraceOf(const CSdsPC* f, const SDS_TRACEINFO* p) {
    // The pointer has to point into m_pSR, since subtracting pointers into different arrays is
    // undefined. The sorted arrays handed to the copy methods therefore hold addresses of this
    // object's own records, not of copies.
    return static_cast<int>(p - f->m_pSR);
}
} // namespace

// Checks the source and the file name, opens the output and fills type and axis for the trace loop
// of the caller. On nullptr nothing is left open. On success a SEG-Y stream stands just behind its
// file header and an SDS stream at byte 0, so the caller can write traces straight away and must
// end with s_FinishFile or FinishCopy.
FILE* CSdsPC::StartCopy(const char* path, TYPEFILE& type, double axis[3]) {
    // These tests come before fopen because mode "wb" empties an existing file. A refused call
    // leaves the file at path as it was.
    if (!m_pSR || m_nTraceCount < 1 || m_nTraceLen < 1 || !path || !CopyKind(path, type)) return nullptr;
    FILE* fp = fopen(path, "wb");
    if (!fp) return nullptr;
    GetTraceParam(axis);
    if (type == TYPEFILE_SEGY && m_nUnit == DATAUNIT_SEC)
        for (int i = 0; i < 3; ++i)
            axis[i] *= 1000.0; // seconds are handed on as milliseconds
    // The full trace count is a first assumption that also reserves the header's space. FinishCopy
    // writes the header again when a selection copied fewer traces.
    if (type == TYPEFILE_SEGY && !WriteCopyHeader(fp, axis, m_nTraceCount)) {
        s_AbandonFile(fp, path);
        return nullptr;
    }
    return fp;
}

// Goes to byte 0 by itself, so it serves both the first write in StartCopy and the correction in
// FinishCopy. A unit of seconds is passed on as milliseconds, matching the axis that StartCopy has
// already multiplied by 1000; other units pass unchanged.
bool CSdsPC::WriteCopyHeader(FILE* fp, const double axis[3], int traces) const {
    const DATAUNIT unit = (m_nUnit == DATAUNIT_SEC) ? DATAUNIT_MSEC : static_cast<DATAUNIT>(m_nUnit);
    const SGY_FILEHEADER fh = CreateSGYHeaderFile(traces, axis, unit, 0);
    return s_SeekTo(fp, 0) && s_WriteAll(fp, fh.b, sizeof(fh.b));
}

// Closes the copy and turns its state into the return code. With 100 traces in the source and 40
// written, a SEG-Y header is rewritten with 40 first; SDS has no file header here and needs no
// correction. A failed rewrite counts as a failed copy.
int CSdsPC::FinishCopy(FILE*& fp, const char* path, TYPEFILE type, const double axis[3], int written,
                       bool ok) {
    // The file header counts the traces the copy holds, not those of the source.
    if (ok && type == TYPEFILE_SEGY && written != m_nTraceCount) ok = WriteCopyHeader(fp, axis, written);
    return s_FinishFile(fp, path, ok) ? 0 : kCopyFailed;
}

// Writes one header and its samples at the current position of fp. The two counters go unchanged
// to the header builders, so their meaning is set by the calling loop. For SEG-Y the samples
// buffer is converted in place and holds IBM floats afterwards, so it has to be loaded again
// before its next use. The tag is written for SDS and ignored for SEG-Y.
bool CSdsPC::WriteCopiedTrace(FILE* fp, TYPEFILE type, const int counters[2], const SDS_TRACEINFO& rec,
                              const double axis[3], const char* tag, float* samples) {
    const int len = m_nTraceLen;
    if (type == TYPEFILE_SEGY) {
        const SGY_TRACEHEADER h = CreateSGYHeaderTrace(counters, rec, axis, DATAUNIT_MSEC);
        for (int j = 0; j < len; ++j)
            s_float_to_IBM(&samples[j]);
        return s_WriteAll(fp, h.b, sizeof(h.b)) && s_WriteAll(fp, samples, sizeof(float) * len);
    }
    SDS_TRACEHEADER h = CreateSDSHeaderTrace(counters, rec, axis, 0);
    if (tag) {
        // At most seven characters and the terminating zero fit before word 18.
        char text[8] = {0};
        std::strncpy(text, tag, 7);
        // Copies the text and its terminator but not the unused rest of the buffer, so header
        // bytes behind a short tag keep what CreateSDSHeaderTrace put there. "SP04" changes five
        // bytes, 64 to 68.
        std::memcpy(h.b + 64, text, std::strlen(text) + 1);
    }
    if (!s_WriteAll(fp, h.b, sizeof(h.b))) return false;
    // The trace length in the header is in bytes and decides how many values follow, because a
    // reader finds the next trace by it. If it gives 4096 bytes for a trace of 1000 samples, 1024
    // values are written and the last 24 are zero.
    const long long count = GetTraceLenSDS(&h) / 4;
    for (long long j = 0; j < count; ++j) {
        const float v = j < len ? samples[j] : 0.0f;
        if (!s_WriteAll(fp, &v, sizeof(v))) return false;
    }
    return true;
}

// Copies the table in its own order. The first counter runs through the file and the second
// restarts when the source position changes: sources A, A, B give (1,1), (2,2), (3,1). A
// successful run writes exactly m_nTraceCount traces, so the SEG-Y header from StartCopy already
// fits and s_FinishFile is called directly.
int CSdsPC::OnCopyFile(const char* path) {
    TYPEFILE type;
    double axis[3];
    FILE* fp = StartCopy(path, type, axis);
    if (!fp) return 0;
    std::unique_ptr<float[]> trace(new (std::nothrow) float[m_nTraceLen]);
    // A failed allocation does not return here, because the output is already open. The flag skips
    // the loop and lets s_FinishFile deal with the incomplete file.
    bool ok = trace != nullptr;
    int run = 0;
    for (int i = 0; ok && i < m_nTraceCount; ++i) {
        const SDS_TRACEINFO& r = m_pSR[i];
        if (i == 0 || r.srcX != m_pSR[i - 1].srcX || r.srcY != m_pSR[i - 1].srcY)
            run = 1;
        else
            ++run;
        const int counters[2] = {i + 1, run};
        ok = GetTrace(i, trace.get(), m_nTraceLen) &&
             WriteCopiedTrace(fp, type, counters, r, axis, nullptr, trace.get());
    }
    if (!s_FinishFile(fp, path, ok)) {
        u_Print("Error! OnCopyFile: %s could not be written completely and is removed\n", path);
        return 0;
    }
    return 1;
}

// Common loop of the sorted copies. It expects sorted to be in ascending order of key1 and start
// to be the first wanted entry. Neighbouring entries with equal rounded keys form a group; the
// counters in the trace header are the group number and the position inside the group.
int CSdsPC::CopySorted(const char* path, const char* tag, SDS_TRACEINFO** sorted, TRACEKEY key1,
                       TRACEKEY key2, int start, double max1, double max2, double step) {
    TYPEFILE type;
    double axis[3];
    FILE* fp = StartCopy(path, type, axis);
    if (!fp) return kCopyFailed;
    const int count = m_nTraceCount;
    auto k1 = [&](int e) { return Rounded(key1(this, TraceOf(this, sorted[e]))); };
    // Without a second key a constant 0 stands in, so g2 can be computed without calling a null
    // function.
    auto k2 = [&](int e) { return key2 ? Rounded(key2(this, TraceOf(this, sorted[e]))) : 0.0; };
    std::unique_ptr<float[]> trace(new (std::nothrow) float[m_nTraceLen]);
    bool ok = trace != nullptr;
    const double top1 = Rounded(max1), top2 = Rounded(max2);
    int group = 1, written = 0;
    for (int e = start; ok && e < count;) {
        const double g1 = k1(e), g2 = k2(e);
        if (g1 > top1) break;
        if (key2 && max2 != 0 && (max2 < 0 || g2 > top2)) break;
        int inGroup = 0;
        // A max2 of 0 switches the second key off for grouping, and groups then follow key1 alone.
        // Otherwise a change in either rounded key ends the group.
        while (ok && e < count && k1(e) == g1 && (!key2 || max2 == 0 || k2(e) == g2)) {
            const int n = TraceOf(this, sorted[e]);
            const int counters[2] = {group, ++inGroup};
            // The index is checked before it reaches GetTrace and m_pSR, and the read must succeed
            // before anything is written.
            ok = n >= 0 && n < count && GetTrace(n, trace.get(), m_nTraceLen) &&
                 WriteCopiedTrace(fp, type, counters, m_pSR[n], axis, tag, trace.get());
            written += ok ? 1 : 0;
            ++e;
        }
        // Counts written groups, so the numbers stay consecutive when a step passes groups over.
        // With keys 10, 12, 13 and a step of 3, key 12 is skipped (2 < 3) and key 13 becomes group
        // 2. A negative step turns the skipping off.
        ++group;
        // With a step, groups closer than the step to the one written are passed over.
        while (step >= 0 && e < count && k1(e) - g1 < Rounded(step))
            ++e;
    }
    return FinishCopy(fp, path, type, axis, written, ok);
}

int CSdsPC::OnSortCopyFile2(const char* path, TRACEKEY key, const char* tag, SDS_TRACEINFO** sorted,
                            double kmin, double kmax) {
    // Zero limits for the absent second key keep it out of both the start search and the grouping.
    return OnSortCopyFile3(path, key, nullptr, tag, sorted, kmin, kmax, 0.0, 0.0);
}

// Copies the groups with keys from kmin to kmax that lie at least kstep apart. The first and last
// sorted entries show whether the range meets the data at all; if not, the call fails before the
// output file is opened.
int CSdsPC::OnSortCopyFile(const char* path, TRACEKEY key, const char* tag, SDS_TRACEINFO** sorted,
                           double kmin, double kmax, double kstep) {
    const int n = GetNumTrace();
    if (!key || !sorted || n < 1 || kmin > kmax || kstep < 0 ||
        Rounded(key(this, TraceOf(this, sorted[n - 1]))) < Rounded(kmin) ||
        Rounded(key(this, TraceOf(this, sorted[0]))) > Rounded(kmax))
        return kCopyFailed;
    int start = 0;
    // Both sides are rounded, so a kmin of 6.4 admits a key of 6. The bound on start is tested
    // first, which keeps sorted[start] inside the array.
    while (start < n && Rounded(key(this, TraceOf(this, sorted[start]))) < Rounded(kmin))
        ++start;
    return CopySorted(path, tag, sorted, key, nullptr, start, kmax, 0.0, kstep);
}

// Two-key form of the sorted copy. It checks the ranges and finds the starting entry, then leaves
// grouping and writing to CopySorted. key2 may be null; r2 is called just in branches where it is
// set.
int CSdsPC::OnSortCopyFile3(const char* path, TRACEKEY key1, TRACEKEY key2, const char* tag,
                            SDS_TRACEINFO** sorted, double min1, double max1, double min2, double max2) {
    const int n = GetNumTrace();
    if (!key1 || !sorted || n < 1 || min1 > max1) return kCopyFailed;
    auto r1 = [&](int e) { return Rounded(key1(this, TraceOf(this, sorted[e]))); };
    auto r2 = [&](int e) { return Rounded(key2(this, TraceOf(this, sorted[e]))); };
    if (r1(n - 1) < Rounded(min1) || r1(0) > Rounded(max1)) return kCopyFailed;
    if (key2 && (min2 > max2 || r2(n - 1) < Rounded(min2) || r2(0) > Rounded(max2))) return kCopyFailed;
    int start = 0;
    if (!key2 || min2 == 0)
        while (start < n && r1(start) < Rounded(min1))
            ++start;
    else if (min2 > 0)
        while (start < n && r1(start) < Rounded(min1) && r2(start) < Rounded(min2))
            ++start;
    // The negative step disables the spacing between groups, so neighbouring groups are kept
    // however close their keys are.
    return CopySorted(path, tag, sorted, key1, key2, start, max1, max2, -1.0);
}

// Collects traces that hold the same place in consecutive blocks. With block 3 and perGroup 2 the
// table indices are written in the order 0, 3, 1, 4, 2, 5, with counters (1,1), (1,2), (2,1) and
// so on. Traces beyond block times perGroup are left out, and FinishCopy corrects the SEG-Y count
// for that.
int CSdsPC::OnEqOfCopyFile(const char* path, int block, int perGroup) {
    TYPEFILE type;
    double axis[3];
    FILE* fp = StartCopy(path, type, axis);
    if (!fp) return kCopyFailed;
    std::unique_ptr<float[]> trace(new (std::nothrow) float[m_nTraceLen]);
    bool ok = trace != nullptr;
    int written = 0;
    for (int g = 1; ok && g <= block; ++g) {
        for (int m = 0; ok && m < perGroup; ++m) {
            // Computed in 64 bits because m times block can exceed an int before the comparison
            // with the trace count. Passing the end of the table closes this group, and the next
            // one starts again near the front.
            const long long n = g - 1 + static_cast<long long>(m) * block;
            if (n >= m_nTraceCount) break;
            const int counters[2] = {g, m + 1};
            ok = GetTrace(static_cast<int>(n), trace.get(), m_nTraceLen) &&
                 WriteCopiedTrace(fp, type, counters, m_pSR[n], axis, "SP04", trace.get());
            written += ok ? 1 : 0;
        }
    }
    return FinishCopy(fp, path, type, axis, written, ok);
}
