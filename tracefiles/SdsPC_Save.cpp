// Whole-grid writing (QVF, SEG-Y, SDS) and reading of QVF blocks as grids.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {
// Largest number of values read from a QVF file in one go (100 MB).
constexpr long long kQvfChunk = 25000000;

// Halves go up, so 2.5 gives 3 and -2.5 gives -2. The negated comparison also catches NaN, which
// becomes 0. Values outside the 32-bit range are clamped before the cast, because converting them
// directly would be undefined.
int32_t RoundHalfUp(double v) {
    const double r = std::floor(v + 0.5);
    if (!(r > -2147483648.0)) return std::isnan(r) ? 0 : INT32_MIN;
    return r < 2147483647.0 ? static_cast<int32_t>(r) : INT32_MAX;
}
} // namespace

bool CSdsPC::OnSaveQvf(FILE* fp, const char* path, float* data, const CRectR& rect, const CSizeN& size,
                       const SDS_TRACEINFO* info, DATAUNIT unit) {
    QVF_FILEHEADER h = s_NewQvfHeader(path);
    h.fAxis1[0] = static_cast<float>(rect.left);
    h.fAxis1[1] = static_cast<float>(rect.right);
    // A single column has no spacing to derive, and dividing by size.cx - 1 would divide by zero,
    // so the step falls back to 1.
    h.fAxis1[2] = size.cx > 1 ? static_cast<float>((rect.right - rect.left) / (size.cx - 1)) : 1.0f;
    // Brings a millisecond axis to seconds; other units are stored unchanged. With rows from 0 to
    // 2000 ms and size.cy 1001, the axis becomes 0, 2 and 0.002.
    const float k = (unit == DATAUNIT_MSEC) ? 1000.0f : 1.0f;
    h.fAxis2[0] = static_cast<float>(rect.top) / k;
    h.fAxis2[1] = static_cast<float>(rect.bottom) / k;
    h.fAxis2[2] = static_cast<float>((rect.bottom - rect.top) / (size.cy - 1)) / k;
    if (info) {
        h.fSrcX = info[0].srcX;
        h.fSrcZ = info[0].srcZ;
    }
    h.nSize[0] = size.cx;
    h.nSize[1] = size.cy;
    h.nSize[2] = 1;
    h.nSize[3] = 1;
    h.nComponents = 1;
    h.nDims = 2;
    h.szComponents[0] = m_cComponent;
    const bool depth = (unit == DATAUNIT_METRE);
    // memcpy takes the four letters without the literal's terminator, whereas strcpy on the next
    // line also stores the zero byte after its four letters.
    std::memcpy(h.szAxisCode, depth ? "XZTY" : "XTZY", 4);
    std::strcpy(h.szKind, depth ? "Modl" : "Gath");
    // The && stops before the samples if the header could not be written. The factors are widened
    // to size_t before multiplying, so a large grid does not overflow int.
    return s_WriteAll(fp, &h, sizeof(h)) &&
           s_WriteAll(fp, data, sizeof(float) * static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
}

// Writes one trace per grid column, in SEG-Y for TYPEFILE_SEGY and in SDS otherwise. The grid is
// stored by rows, so sample j of trace i is data[j * nx + i] and the column is gathered in a
// buffer first. A null data pointer yields traces of zeros. If info is given, it must hold a
// record for each of the nx columns.
bool CSdsPC::OnSaveTraces(FILE* fp, TYPEFILE type, const char* path, float* data, const CRectR& rect,
                          const CSizeN& size, bool alongY, const SDS_TRACEINFO* info) {
    const int nx = size.cx, ny = size.cy;
    std::unique_ptr<float[]> trace(new (std::nothrow) float[ny]);
    if (!trace) {
        u_Print("Memory allocation error pTmp==NULL\n");
        return false;
    }
    // With one column the spacing is 0, which keeps its position at rect.left.
    const double dx = nx > 1 ? (rect.right - rect.left) / (nx - 1) : 0.0;
    const double axis[3] = {rect.top, rect.bottom, (rect.bottom - rect.top) / (ny - 1)};

    // SDS axis words: whole milliseconds when the step allows, else finer units.
    double t = (std::floor(axis[2] + 0.5) >= 1) ? 1.0 : 1000.0;
    // t is the number of header units per axis unit and w is the step in those units. A step of 4
    // gives t = 1, w = 4; a step of 0.25 gives t = 1000, w = 250. A step of 0.0002 rounds to 0 at
    // t = 1000, so the finest unit below is tried and gives w = 200.
    int32_t w = RoundHalfUp(axis[2] * t);
    if (w < 1) {
        t = 1000000.0;
        w = RoundHalfUp(axis[2] * t);
    }
    // w is the divisor of the sample count below, and ScanSds refuses a first header whose step is
    // not positive.
    if (w < 1) w = 1;
    const int32_t first = RoundHalfUp(rect.top * t);
    const int32_t last = RoundHalfUp(rect.bottom * t);
    const long long sdsCount = (static_cast<long long>(last) + w - first) / w;

    if (type == TYPEFILE_SEGY) {
        SGY_FILEHEADER fh = CreateSGYHeaderFile(nx, axis, DATAUNIT_MSEC, 0);
        // CreateSGYHeaderFile has already put its fields in file byte order, so these two bytes
        // are set directly, high byte first, and must come after that call.
        fh.b[3228] = 0; // trace sorting code 5, big-endian
        fh.b[3229] = 5;
        if (!s_WriteAll(fp, fh.b, sizeof(fh.b))) {
            u_Print("File '%s' is not saved: !fwrite.\n", path);
            return false;
        }
    }
    for (int i = 0; i < nx; ++i) {
        const double p = i * dx + rect.left;
        // The column's horizontal grid coordinate is passed to UnRotate as y when alongY is set
        // and as x otherwise, with the other coordinate 0.
        const CPointR pos = alongY ? UnRotate(0.0, p) : UnRotate(p, 0.0);
        SDS_TRACEINFO rec{};
        // Without caller records, source and receiver both get the column's own position, so their
        // distance is 0.
        if (info)
            rec = info[i];
        else {
            rec.srcX = rec.recX = static_cast<float>(pos.x);
            rec.srcY = rec.recY = static_cast<float>(pos.y);
        }
        for (int j = 0; j < ny; ++j)
            trace[j] = data ? data[static_cast<size_t>(j) * nx + i] : 0.0f;
        if (type == TYPEFILE_SEGY) {
            // The conversion works in place on the column copy, which is refilled for the next
            // trace, so the caller's grid keeps its values.
            for (int j = 0; j < ny; ++j)
                s_float_to_IBM(&trace[j]);
            const int counters[2] = {i + 1, i + 1};
            const SGY_TRACEHEADER th = CreateSGYHeaderTrace(counters, rec, axis, DATAUNIT_MSEC);
            if (!s_WriteAll(fp, th.b, sizeof(th.b)) || !s_WriteAll(fp, trace.get(), sizeof(float) * ny))
                return false;
            continue;
        }
        // The builder's header with this writer's own axis words and offset word.
        const int counters[2] = {i + 1, i + 1};
        // Format 0 tags the samples as "R4  ", which matches the raw floats written below. The
        // builder picks its own unit factor for the axis, so words 10 to 14 are replaced
        // afterwards to agree with sdsCount.
        SDS_TRACEHEADER h = CreateSDSHeaderTrace(counters, rec, axis, 0);
        // The builder put the trace counter in word 4. A caller's record replaces it with its part
        // number, which the default SDS descriptors read back from there.
        if (info) h.SetWord(4, rec.nPart);
        // Signed difference of the scaled source and receiver X already in the header: words 5 and
        // 7 of 1500 and 1200 give 300. It has to follow the builder call that fills them.
        h.SetWord(8, static_cast<int32_t>(static_cast<long long>(h.Word(5)) - h.Word(7)));
        h.SetWord(10, first);
        h.SetWord(11, last + w);
        // The end word lies one step past the last sample, because readers count samples as (word
        // 11 - word 10) / word 14. With first 0, last 2000 and w 4 that is 2004 / 4 = 501, the
        // same as sdsCount.
        h.SetWord(12, first);
        h.SetWord(13, last);
        h.SetWord(14, w);
        if (!s_WriteAll(fp, h.b, sizeof(h.b))) return false;
        // The header decides the trace's length; samples past the grid are 0.
        for (long long j = 0; j < sdsCount; ++j) {
            const float v = j < ny ? trace[j] : 0.0f;
            if (!s_WriteAll(fp, &v, sizeof(v))) return false;
        }
    }
    return true;
}

// Checks its arguments before opening, since mode "wb" empties an existing file. DATAUNIT_NONE
// stands for the object's own unit, which just the QVF writer receives. The writer's result goes
// to s_FinishFile together with the open file, and what that returns is the result of the save.
bool CSdsPC::OnSave(const char* path, float* data, const CRectR& rect, const CSizeN& size, int, int,
                    bool alongY, SDS_TRACEINFO* info, DATAUNIT unit) {
    if (unit == DATAUNIT_NONE) unit = static_cast<DATAUNIT>(m_nUnit);
    TYPEFILE type;
    if (!path || !GetTypeFromFileName(path, type)) {
        u_Print(
            "File name '%s' has incorrect extension. It have to be from the set '.sgy', '.rec', '.qvf'!\n",
            path ? path : "");
        return false;
    }
    // Both writers divide by size.cy - 1, so two rows are the minimum; a single column is allowed.
    if (size.cx < 1 || size.cy < 2) {
        u_Print("Buffer size error\n");
        return false;
    }
    // The QVF writer passes the buffer straight to the file, while the trace writer can substitute
    // zeros for a null one.
    if (type == TYPEFILE_QVF && !data) return false;
    FILE* fp = fopen(path, "wb");
    if (!fp) {
        u_Print("File '%s' is not opened.\n", path);
        return false;
    }
    bool ok = (type == TYPEFILE_QVF) ? OnSaveQvf(fp, path, data, rect, size, info, unit)
                                     : OnSaveTraces(fp, type, path, data, rect, size, alongY, info);
    return s_FinishFile(fp, path, ok);
}

// Reads one component and one third-axis slice from the block whose source X is nearest to value.
// The result is a new[] array that the caller must release with delete[]. size, rect, m_axis3Param
// and m_nAxis3Index are updated along the way, so they may have changed even when null is
// returned.
float* CSdsPC::GetPartitionQVF_quick(double value, CSizeN& size, CRectR& rect) {
    if (m_TypeFile != TYPEFILE_QVF || !m_pSR || m_nTraceCount < 1 || !m_fp) return nullptr;
    int best = 0;
    double bestDist = std::fabs(m_pSR[0].srcX - value);
    for (int i = 1; i < m_nTraceCount; ++i) {
        const double d = std::fabs(m_pSR[i].srcX - value);
        // The strict comparison keeps the first of several records at the same distance.
        if (d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    const long long headerPos = m_pSR[best].nFilePos;
    QVF_FILEHEADER h;
    if (ReadAt(headerPos, &h, sizeof(h)) != 0) {
        u_Print("GetPartitionQVF_quick file reading error: !fread\n");
        return nullptr;
    }
    // The position may come from the cache: nothing is sized by the header
    // before it proves to be a block header whose slice lies in the file.
    long long dataBytes = 0;
    if (!ValidQvfHeader(h, dataBytes) || static_cast<long long>(h.nSize[0]) * h.nSize[1] > INT_MAX) {
        u_Print("Error! %s: no QVF block header at byte %lld (sizes %d x %d x %d x %d, %d components)\n",
                m_szFileName, headerPos, h.nSize[0], h.nSize[1], h.nSize[2], h.nSize[3], h.nComponents);
        return nullptr;
    }
    size.SetSize(h.nSize[0], h.nSize[1]);
    rect.SetRect(h.fAxis1[0], h.fAxis2[0], h.fAxis1[1], h.fAxis2[1]);
    if (size.cx <= 1 || size.cy <= 1 || rect.IsEmpty()) return nullptr;
    const int k = QvfComponentIndex(h);
    const int ncomp = h.nComponents;
    const int n3 = h.nSize[2];
    m_axis3Param[0] = h.fAxis3[0];
    m_axis3Param[1] = h.fAxis3[1];
    // The upper limit is applied first so that the lower one has the final word: the index cannot
    // end below 0. The clamped index stays in the member after the call.
    if (m_nAxis3Index > n3 - 1) m_nAxis3Index = n3 - 1;
    if (m_nAxis3Index < 0) m_nAxis3Index = 0;
    // With two or more slices the step is derived from the axis ends, for example 0 to 100 in 5
    // slices gives 25. A lone slice keeps the step from the header.
    m_axis3Param[2] = (n3 >= 2) ? (m_axis3Param[1] - m_axis3Param[0]) / (n3 - 1) : h.fAxis3[2];
    const long long nValues = static_cast<long long>(size.cx) * size.cy;
    const long long d = (n3 < 2 || m_nAxis3Index < 1) ? 0 : nValues * m_nAxis3Index;
    // From the selected component's first value to its last one, reading no
    // further than the slice needs (the block may end the file).
    const long long need = (nValues - 1) * ncomp + 1;
    // Components are interleaved value by value. With 2 components, component 1, 1000 values per
    // slice and slice 3, reading starts 4 + 4 * 2 * 3000 = 24004 bytes after the header and covers
    // 999 * 2 + 1 = 1999 floats.
    const long long start = headerPos + QVF_HEADER_SIZE + 4LL * k + 4LL * ncomp * d;
    if (!FitsInFile(start, 4 * need)) {
        u_Print("Error! GetPartitionQVF_quick: %s ends inside block at byte %lld: its %lld values are not "
                "all in the file of %lld bytes\n",
                m_szFileName, headerPos, nValues, m_nFileSize);
        return nullptr;
    }

    float* result = new (std::nothrow) float[nValues]();
    if (!result) {
        u_Print("Memory allocation error: new pBuf==NULL\n");
        return nullptr;
    }
    // The chunk is cut down to a multiple of ncomp, so that each one begins with a value of the
    // selected component and the copy loop can start at 0. Three components give 24999999 instead
    // of 25000000.
    const long long chunkMax = ncomp * (kQvfChunk / ncomp);
    const long long bufLen = (ncomp * nValues < kQvfChunk) ? ncomp * nValues : kQvfChunk;
    std::unique_ptr<float[]> buf(new (std::nothrow) float[bufLen]);
    if (!buf) {
        u_Print("Memory allocation error: new bufF==NULL\n");
        delete[] result;
        return nullptr;
    }
    if (SETPOS(m_fp, start) != 0) {
        u_Print("GetPartitionQVF_quick file reading error: !fread\n");
        delete[] result;
        return nullptr;
    }
    long long done = 0, filled = 0;
    while (done < need) {
        const long long chunk = (need - done < chunkMax) ? need - done : chunkMax;
        if (fread(buf.get(), sizeof(float), static_cast<size_t>(chunk), m_fp) != static_cast<size_t>(chunk)) {
            u_Print(
                "Error! GetPartitionQVF_quick: %s ends inside block at byte %lld: %lld of %lld values read\n",
                m_szFileName, headerPos, filled, nValues);
            delete[] result;
            return nullptr;
        }
        for (long long i = 0; i < chunk; i += ncomp)
            result[filled++] = buf[i];
        done += chunk;
    }
    return result;
}

// Builds a grid for a source X between the recorded ones by blending the two neighbouring
// partitions. Beyond the recorded range the nearest partition is returned without extrapolation.
// The caller owns the returned array.
float* CSdsPC::GetPartitionQVF(double value, CSizeN size, CRectR rect) {
    if (!m_pSR || m_nTraceCount < 1) return nullptr;
    double lo = GEO_EMPTY_R, hi = GEO_EMPTY_R;
    for (int i = 0; i < m_nTraceCount; ++i) {
        const double a = m_pSR[i].srcX;
        if (std::fabs(a - value) < 1.0) {
            // A record less than 1.0 away counts as a hit; setting both bounds to it selects the
            // single-partition path below.
            lo = hi = a;
            break;
        }
        if (a < value && (lo == GEO_EMPTY_R || a > lo)) lo = a;
        if (a > value && (hi == GEO_EMPTY_R || a < hi)) hi = a;
    }
    if (lo == GEO_EMPTY_R && hi == GEO_EMPTY_R) return nullptr;
    if (lo == GEO_EMPTY_R || hi == GEO_EMPTY_R || lo == hi) {
        const double key = (lo == GEO_EMPTY_R) ? hi : lo;
        return GetPartition(AGGR_SRC_X, key, 1.0, size, rect, 0);
    }
    // The second call gets its own size and rectangle, so the two calls do not share these
    // objects.
    CSizeN sizeHi = size;
    CRectR rectHi = rect;
    float* pLo = GetPartition(AGGR_SRC_X, lo, 1.0, size, rect, 0);
    float* pHi = GetPartition(AGGR_SRC_X, hi, 1.0, sizeHi, rectHi, 0);
    if (!pLo || !pHi) return pLo ? pLo : pHi;
    // Linear weights: with lo 100, hi 200 and value 125 they are 0.75 and 0.25.
    const double wLo = (hi - value) / (hi - lo);
    const double wHi = (value - lo) / (hi - lo);
    const long long n = static_cast<long long>(size.cx) * size.cy;
    for (long long i = 0; i < n; ++i) {
        // A zero sample is treated as having no data: the other grid's sample is used whole
        // instead of being blended with 0.
        if (pLo[i] == 0.0f)
            pLo[i] = pHi[i];
        else if (pHi[i] != 0.0f)
            pLo[i] = static_cast<float>((pLo[i] * wLo + pHi[i] * wHi) / (wLo + wHi));
    }
    delete[] pHi;
    return pLo;
}
