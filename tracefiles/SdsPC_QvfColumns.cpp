// All columns of a QVF file at once: each block's grid is read in one piece
// and its columns taken from memory, with the values, windows and fill of
// reading the columns one trace at a time (a column read value by value
// costs one positioned read per sample).
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cmath>
#include <memory>
#include <new>

bool CSdsPC::ReadQvfColumns(float* buf, int cx, int cy) {
    if (m_TypeFile != TYPEFILE_QVF || !m_pSR || cx < 1 || cy < 1) return false;
    std::unique_ptr<float[]> grid;
    QVF_FILEHEADER h;
    long long block = -1; // file position of the block in memory
    int component = 0;
    std::unique_ptr<float[]> out(new (std::nothrow) float[static_cast<size_t>(cy)]);
    if (!out) return false;
    for (int n = 0; n < cx; ++n) {
        const SDS_TRACEINFO& r = m_pSR[n];
        if (r.nFilePos != block) {
            long long dataBytes = 0;
            if (ReadAt(r.nFilePos, &h, sizeof(h)) != 0 || !ValidQvfHeader(h, dataBytes)) return false;
            component = QvfComponentIndex(h);
            if (m_nAxis3Index > h.nSize[2] - 1) m_nAxis3Index = h.nSize[2] - 1;
            if (m_nAxis3Index < 0) m_nAxis3Index = 0;
            for (int i = 0; i < 3; ++i)
                m_axis3Param[i] = h.fAxis3[i];
            if (h.nSize[2] > 1) m_axis3Param[2] = (m_axis3Param[1] - m_axis3Param[0]) / (h.nSize[2] - 1);
            // The grid of the selected axis-3 index, all components interleaved.
            const long long values = static_cast<long long>(h.nSize[0]) * h.nSize[1] * h.nComponents;
            const long long plane = (h.nSize[2] > 1 && m_nAxis3Index > 0)
                                        ? static_cast<long long>(m_nAxis3Index) * h.nSize[0] * h.nSize[1]
                                        : 0;
            const long long start = r.nFilePos + QVF_HEADER_SIZE + 4LL * h.nComponents * plane;
            if (!FitsInFile(start, 4 * values)) return false;
            grid.reset(new (std::nothrow) float[static_cast<size_t>(values)]);
            if (!grid || ReadAt(start, grid.get(), static_cast<size_t>(4 * values)) != 0) return false;
            block = r.nFilePos;
        }
        const int n1 = h.nSize[0], n2 = h.nSize[1];
        const int i = r.nTraceInRecord;
        if (i < 0 || i >= n1) return false;
        const int k = n2 < cy ? n2 : cy;
        const double unit = (m_nUnit == DATAUNIT_MSEC) ? 1000.0 : 1.0;
        const double t0 = h.fAxis2[0] * unit, dt = h.fAxis2[2] * unit;
        const double lo = m_traseParam[0], hi = m_traseParam[1] + m_traseParam[2];
        for (int j = 0; j < k; ++j) {
            const double t = t0 + j * dt;
            out[j] = (t < lo || t >= hi)
                         ? 0.0f
                         : grid[static_cast<size_t>((i + static_cast<long long>(j) * n1) * h.nComponents +
                                                    component)];
        }
        // A short column is continued by its last value.
        for (int j = k; j < cy; ++j)
            out[j] = (j < 2) ? 0.0f : out[j - 1];
        ApplyScale(out.get(), cy);
        for (int j = 0; j < cy; ++j)
            buf[static_cast<size_t>(j) * cx + n] = std::isnan(out[j]) ? 0.0f : out[j];
    }
    return true;
}
