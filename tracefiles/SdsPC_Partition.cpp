// Sections of an open trace file as 2-D float buffers: every trace as a
// column, traces spread onto the file's X axis, the traces of one key value,
// and a section along a line through the receivers.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
// Nodes of an axis (first, last, step): int((last - first) / step + 1.5).
int NodeCount(const double axis[3]) {
    // Written as negated comparisons so that NaN ends here too. Zero nodes means an unusable axis,
    // and the section builders return nullptr for it.
    if (!(axis[1] > axis[0]) || !(axis[2] > 0)) return 0;
    // The half absorbs rounding in the division and the one counts the first node: 0 to 1000 at
    // step 2 gives 501.5, cut to 501.
    const double n = (axis[1] - axis[0]) / axis[2] + 1.5;
    return n < 2147483647.0 ? static_cast<int>(n) : 0;
}

// Adds one trace into the columns j and j + 1 that bracket position p, the
// column weights collecting beside them; false when p misses the grid.
bool AddAtPosition(double p, int cx, int cy, const float* trace, float* buf, float* weights) {
    if (!(p >= 0) || p >= cx) return false;
    const int j = static_cast<int>(p);
    // Each column's share grows as p gets closer to it: p = 3.25 puts 0.75 of the trace into
    // column 3 and 0.25 into column 4.
    const double w[2] = {j + 1 - p, p - j};
    for (int side = 0; side < 2; ++side) {
        const int col = j + side;
        // A position past the last column has no right neighbour, and that share is dropped.
        // Normalise makes up for it by dividing by the weight actually collected.
        if (col >= cx || !(w[side] > 0)) continue;
        for (int k = 0; k < cy; ++k)
            buf[static_cast<size_t>(k) * cx + col] += static_cast<float>(trace[k] * w[side]);
        weights[col] += static_cast<float>(w[side]);
    }
    return true;
}

// Divides weighted columns by their weight; false when no column has one.
bool Normalise(int cx, int cy, float* buf, const float* weights) {
    bool any = false;
    for (int i = 0; i < cx; ++i) {
        // Columns without weight are left at zero for FillColumns. Elsewhere the division yields a
        // weighted mean: samples 4 and 8 with weights 0.75 and 0.5 sum to 7, and 7 / 1.25 is 5.6.
        if (!(weights[i] > 0)) continue;
        any = true;
        for (int k = 0; k < cy; ++k)
            buf[static_cast<size_t>(k) * cx + i] /= weights[i];
    }
    return any;
}

// Fills empty columns linearly from the nearest filled columns on both
// sides; with bEdges, columns beyond the outermost filled ones copy them.
void FillColumns(int cx, int cy, float* buf, const float* weights, bool bEdges) {
    for (int i = 0; i < cx; ++i) {
        // The weights are not updated while filling, so a column filled here does not become a
        // source for its neighbours; each gap is interpolated from real traces only.
        if (weights[i] > 0) continue;
        int left = -1, right = -1;
        for (int m = i - 1; m >= 0 && left < 0; --m)
            if (weights[m] > 0) left = m;
        for (int m = i + 1; m < cx && right < 0; ++m)
            if (weights[m] > 0) right = m;
        if ((left < 0 || right < 0) && !bEdges) continue;
        if (left < 0 && right < 0) continue;
        // Each side is weighted by the distance to the other side, so the nearer column counts
        // more: with filled columns 3 and 7, column 4 has J = 1 and B = 3 and becomes (3L + R) /
        // 4.
        const double J = left >= 0 ? i - left : 0, B = right >= 0 ? right - i : 0;
        for (int k = 0; k < cy; ++k) {
            const size_t row = static_cast<size_t>(k) * cx;
            const float L = left >= 0 ? buf[row + left] : 0.0f;
            const float R = right >= 0 ? buf[row + right] : 0.0f;
            // Without bEdges an exact zero on one side is treated as no data, and the other side's
            // sample is taken whole instead of being faded toward zero.
            float v;
            if (left < 0)
                v = R;
            else if (right < 0)
                v = L;
            else if (!bEdges && L == 0.0f)
                v = R;
            else if (!bEdges && R == 0.0f)
                v = L;
            else
                v = static_cast<float>((B * L + J * R) / (B + J));
            buf[row + i] = v;
        }
    }
}
} // namespace

// Puts trace i into column i whatever its coordinates; rect only reports the extent of the axes.
// The caller owns the returned array and frees it with delete[]. Size and rect are already set
// when an allocation or a read fails, so the pointer alone tells success.
float* CSdsPC::GetDataBuferSimple(CSizeN& size, CRectR& rect) {
    if (!m_pSR || m_nTraceCount < 1) {
        u_Print("The file is incorrect: %d traces are detected.\n", m_pSR ? m_nTraceCount : 0);
        return nullptr;
    }
    if (m_nTraceLen < 2) {
        u_Print("The file is incorrect: trace length = %d < 2.\n", m_nTraceLen);
        return nullptr;
    }
    const int cx = m_nTraceCount, cy = m_nTraceLen;
    // Every sample of the buffer stands for at least one byte of the file: a
    // table or trace length beyond that is damage, not data.
    const long long values = static_cast<long long>(cx) * cy;
    if (values > m_nFileSize || values > INT_MAX) {
        u_Print("Error! %s: %d traces of %d samples are more values than its %lld bytes can hold\n",
                m_szFileName, cx, cy, m_nFileSize);
        return nullptr;
    }
    size.SetSize(cx, cy);
    rect.SetRect(m_traseXY[0], m_traseParam[0], m_traseXY[1], m_traseParam[1]);
    float* buf = new (std::nothrow) float[static_cast<size_t>(cx) * cy];
    if (!buf) {
        u_Print("Memory allocation error: new float[%d*%d] pBuf==NULL\n", cx, cy);
        return nullptr;
    }
    std::unique_ptr<float[]> tmp(new (std::nothrow) float[cy]);
    if (!tmp) {
        u_Print("Memory allocation error: new float[%d] pTmp==NULL\n", cy);
        delete[] buf;
        return nullptr;
    }
    // When this succeeds the buffer is already filled; otherwise the traces are read one at a time
    // below.
    if (ReadQvfColumns(buf, cx, cy)) return buf;
    for (int i = 0; i < cx; ++i) {
        if (!GetTrace(i, tmp.get(), cy)) {
            delete[] buf;
            return nullptr;
        }
        for (int k = 0; k < cy; ++k)
            buf[static_cast<size_t>(k) * cx + i] = tmp[k];
    }
    return buf;
}

// Shared by GetDataBufer and GetDataBuferSasz: weighted traces are summed into columns, divided by
// their weights, and the gaps filled. The order matters, since filling needs normalised
// neighbours. With bOwnSampling the stored samples are taken as they are, otherwise they are
// resampled to m_traseParam, and size.cy has to match the chosen way. The flag also silences the
// allocation messages.
float* CSdsPC::SpreadTraces(const CSizeN& size, const CRectR& rect, bool bOwnSampling) {
    const int cx = size.cx, cy = size.cy;
    const bool quiet = bOwnSampling;
    std::unique_ptr<float[]> buf(new (std::nothrow) float[static_cast<size_t>(cx) * cy]());
    if (!buf) {
        if (!quiet) u_Print("Memory allocation error: new pBuf==NULL\n");
        return nullptr;
    }
    std::unique_ptr<float[]> trace(new (std::nothrow) float[cy]);
    std::unique_ptr<float[]> weights(new (std::nothrow) float[cx]());
    if (!trace || !weights) {
        if (!quiet) u_Print("Memory allocation error: new pTmp==NULL\n");
        return nullptr;
    }
    const double width = rect.right - rect.left;
    for (int n = 0; n < m_nTraceCount; ++n) {
        // Maps the receiver's X to a fractional column: on an axis from 0 to 100 with 5 columns,
        // 60 gives 2.4 and is shared between columns 2 and 3.
        const double p = (m_pSR[n].recX - rect.left) / width * (cx - 1);
        // Skips traces off the grid before they are read. If the axis has no width, p is NaN or
        // infinite and is dropped here as well.
        if (!(p >= 0) || p >= cx) continue;
        const bool read =
            bOwnSampling ? GetTrace(n, trace.get(), cy) : GetTrace(n, trace.get(), m_traseParam, nullptr);
        if (!read) {
            u_Print("Error! %s: trace %d cannot be read; no section is built\n", m_szFileName, n);
            return nullptr;
        }
        AddAtPosition(p, cx, cy, trace.get(), buf.get(), weights.get());
    }
    if (!Normalise(cx, cy, buf.get(), weights.get())) return nullptr;
    // Edges are filled too, so once one trace has landed on the grid no column is left empty.
    FillColumns(cx, cy, buf.get(), weights.get(), true);
    return buf.release();
}

// Uses the step of the X axis for the columns and resamples the traces to the time axis, so the
// node counts may differ from the number of traces and samples in the file.
float* CSdsPC::GetDataBufer(CSizeN& size, CRectR& rect) {
    if (!m_pSR || m_nTraceCount < 1) return nullptr;
    size.SetSize(NodeCount(m_traseXY), NodeCount(m_traseParam));
    rect.SetRect(m_traseXY[0], m_traseParam[0], m_traseXY[1], m_traseParam[1]);
    if (size.cx < 1 || size.cy < 1) return nullptr;
    return SpreadTraces(size, rect, false);
}

// Takes as many columns as there are traces, spaced evenly over the X extent, and keeps the file's
// own samples. Traces still land by receiver position, not by index.
float* CSdsPC::GetDataBuferSasz(CSizeN& size, CRectR& rect) {
    if (!m_pSR || m_nTraceCount < 1 || m_nTraceLen < 1) return nullptr;
    size.SetSize(m_nTraceCount, m_nTraceLen);
    rect.SetRect(m_traseXY[0], m_traseParam[0], m_traseXY[1], m_traseParam[1]);
    return SpreadTraces(size, rect, true);
}

// Builds a section from the traces whose key lies within tolerance of value. If fromFile is zero,
// size and rect are inputs that define the grid; otherwise they are overwritten from the file's
// axes. The result is nullptr when no matching trace falls on the grid.
float* CSdsPC::GetPartition(AGGR aggr, double value, double tolerance, CSizeN& size, CRectR& rect,
                            int fromFile) {
    if (!m_pSR || m_nTraceCount < 1) return nullptr;
    if (fromFile) {
        size.SetSize(NodeCount(m_traseXY), NodeCount(m_traseParam));
        rect.SetRect(m_traseXY[0], m_traseParam[0], m_traseXY[1], m_traseParam[1]);
    }
    const int cx = size.cx, cy = size.cy;
    if (cx < 2 || cy < 2 || rect.IsEmpty()) return nullptr;
    std::unique_ptr<float[]> buf(new (std::nothrow) float[static_cast<size_t>(cx) * cy]());
    if (!buf) {
        u_Print("Memory allocation error: new pBuf==NULL\n");
        return nullptr;
    }
    std::unique_ptr<float[]> trace(new (std::nothrow) float[cy + 1]);
    std::unique_ptr<float[]> weights(new (std::nothrow) float[cx]());
    if (!trace || !weights) {
        u_Print("Memory allocation error: new pTmp==NULL\n");
        return nullptr;
    }
    // Rows on the section's own time axis; the count follows from it.
    const double rows[3] = {rect.top, rect.bottom, (rect.bottom - rect.top) / (cy - 1)};
    for (int n = 0; n < m_nTraceCount; ++n) {
        const SDS_TRACEINFO& r = m_pSR[n];
        // The key stays 0 for an aggregation not listed below, so then either every trace matches
        // or none does.
        double key = 0.0;
        if (aggr == AGGR_SRC_X)
            key = r.srcX;
        else if (aggr == AGGR_REC_X)
            key = r.recX;
        else if (aggr == AGGR_MID_X)
            key = (double(r.srcX) + r.recX) / 2;
        // Both ends are included: value 500 with tolerance 5 accepts keys from 495 to 505. A NaN
        // key is rejected.
        if (!(std::fabs(value - key) <= tolerance)) continue;
        const double p = (r.recX - rect.left) / (rect.right - rect.left) * (cx - 1);
        if (!(p >= 0) || p >= cx) continue;
        if (!GetTrace(n, trace.get(), rows, nullptr)) {
            u_Print("Error! %s: trace %d cannot be read; no section is built\n", m_szFileName, n);
            return nullptr;
        }
        AddAtPosition(p, cx, cy, trace.get(), buf.get(), weights.get());
    }
    if (!Normalise(cx, cy, buf.get(), weights.get())) return nullptr;
    // Gaps between matching traces are interpolated, but columns outside the outermost ones stay
    // zero, so the section does not suggest data where the selection has none.
    FillColumns(cx, cy, buf.get(), weights.get(), false);
    return buf.release();
}

// Samples the file along a line, giving each column the trace of the receiver nearest to its
// point. The line supplies start and direction, while the width of rect sets the number of
// columns. The top and bottom of rect are replaced by the file's time axis, and steps returns the
// values used.
float* CSdsPC::GetBufferProfile(CSizeN& size, CRectR& rect, CPointR& steps, CRectR line) {
    const double lx = line.right - line.left, ly = line.bottom - line.top;
    const double length = std::sqrt(lx * lx + ly * ly);
    if (!(length > 0)) return nullptr;
    if (!m_pSR || m_nTraceCount < 1) return nullptr;
    if (steps.x <= 0) {
        const CRectR extent = GetXYRect(1, CPointR());
        const CSizeN grid = GetXYSize(CPointR());
        const double a = extent.Width() / (grid.cx > 2 ? grid.cx - 1 : 1);
        const double b = extent.Height() / (grid.cy > 2 ? grid.cy - 1 : 1);
        // With no step given, the coarser of the mean grid spacings in X and Y is used.
        steps.x = a > b ? a : b;
    }
    if (steps.y <= 0) steps.y = m_traseParam[2];
    const double colStep = steps.x > 1 ? steps.x : 1.0;
    const double columns = (rect.right - rect.left) / colStep + 1.5;
    // Checked while still a double, because casting a NaN or a value beyond int is undefined.
    if (!(columns >= 1 && columns < INT_MAX)) return nullptr;
    const int cx = static_cast<int>(columns);
    rect.top = m_traseParam[0];
    rect.bottom = m_traseParam[1];
    int cy = m_nTraceLen;
    if (cx < 1 || cy < 1) return nullptr;
    const double span = rect.bottom - rect.top;
    while (cy > 1 && steps.y > span / (cy - 1)) {
        // Drops rows until their pitch comes within 0.5 of the requested step. A span of 1000 with
        // 501 rows has pitch 2; a request of 4 stops at 286 rows, pitch about 3.51. A request
        // finer than the file's pitch does not enter the loop, so no rows are added.
        if (steps.y - span / (cy - 1) <= 0.5 || cy < 4) break;
        --cy;
    }
    // Returns the pitch really used, which makes the rows end exactly on the bottom of the axis.
    if (cy > 1) steps.y = span / (cy - 1);
    const double rowsRead = (steps.y > 0) ? span / steps.y + 1.5 : 1.0;
    if (static_cast<long long>(cx) * cy > INT_MAX || !(rowsRead >= 1 && rowsRead < INT_MAX)) return nullptr;
    size.SetSize(cx, cy);
    std::unique_ptr<float[]> buf(new (std::nothrow) float[static_cast<size_t>(cx) * cy]());
    const double rows[3] = {rect.top, rect.bottom, steps.y};
    const int rowCount = static_cast<int>(rowsRead);
    // GetTrace works from the axis in rows while the copy below takes cy samples, so the buffer is
    // sized for the larger count.
    const int traceLen = rowCount > cy ? rowCount : cy;
    std::unique_ptr<float[]> trace(new (std::nothrow) float[traceLen]);
    if (!buf || !trace) return nullptr;
    const double ux = lx / length, uy = ly / length;
    for (int i = 0; i < cx; ++i) {
        const double px = line.left + i * steps.x * ux, py = line.top + i * steps.x * uy;
        int best = 0;
        double bestD = 0.0;
        for (int n = 0; n < m_nTraceCount; ++n) {
            const double dx = m_pSR[n].recX - px, dy = m_pSR[n].recY - py;
            const double d = dx * dx + dy * dy;
            // Distances are squared, and the best one is cut to a whole number before comparing:
            // against 25.3 a trace at 25.1 does not win, one at 24.9 does. Near ties thus stay
            // with the earlier trace. There is no distance limit, so each column gets some trace.
            if (n == 0 || d < std::trunc(bestD + 0.1)) {
                best = n;
                bestD = d;
            }
        }
        // Cleared for each column so that rows a read leaves unfilled stay zero instead of
        // repeating the previous trace.
        std::memset(trace.get(), 0, sizeof(float) * traceLen);
        // With the row count unchanged the stored samples are used directly; resampling is needed
        // only after rows were dropped.
        const bool read = (cy == m_nTraceLen) ? GetTrace(best, trace.get(), cy)
                                              : GetTrace(best, trace.get(), rows, nullptr);
        if (!read) {
            u_Print("Error! %s: trace %d cannot be read; no section is built\n", m_szFileName, best);
            return nullptr;
        }
        for (int k = 0; k < cy; ++k)
            buf[static_cast<size_t>(k) * cx + i] = trace[k];
    }
    return buf.release();
}

// Any axis other than AXIS_TIME is answered with the X axis. Zero means no table is loaded or the
// axis is unusable.
int CSdsPC::GetSizeBufer(AXIS axis) const {
    if (!m_pSR || m_nTraceCount < 1) return 0;
    return NodeCount(axis == AXIS_TIME ? m_traseParam : m_traseXY);
}

// Index 0 is the first value, 1 the last and 2 the step. A bad index or a missing table gives 0.0,
// which a caller cannot tell from a real zero.
double CSdsPC::GetAxisXYdata(AXIS axis, int n) const {
    if (!m_pSR || m_nTraceCount < 1 || n < 0 || n > 2) return 0.0;
    return (axis == AXIS_TIME) ? m_traseParam[n] : m_traseXY[n];
}
