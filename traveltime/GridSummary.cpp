// Compression of a grid to its most curved columns and rows, averages over a
// sub-rectangle and the placing of a surface point on the top of the medium.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "foundation/FaultSignals.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/GridSampling.h"
#include "traveltime/Traveltime.h"

using eikonal::CeilIndex;
using eikonal::FloorIndex;
using eikonal::TryAllocate;

namespace {
// Keeps `kept` of the n lines listed with their curvatures: positions 0 and 1
// hold the first and last line, which always stay; the rest are ranked by
// curvature (ties keep their order) and the kept indices sorted ascending.
void KeepMostCurved(int* index, double* curvature, int n, int kept) {
    for (int p = 2; p < kept && p < n - 1; ++p)
        for (int s = n - 1; s > p; --s)
            if (curvature[s] > curvature[p]) {
                std::swap(curvature[s], curvature[p]);
                std::swap(index[s], index[p]);
            }
    std::sort(index, index + kept);
}

// List order of the lines: first, last, then 1..n - 2.
int ListedLine(int position, int n) {
    return position == 0 ? 0 : position == 1 ? n - 1 : position - 1;
}

// Lists the n lines in list order with their curvatures and keeps `kept` of
// them (KeepMostCurved). The curvature of an inner line is the sum over its
// `samples` of the squared second difference secondDifference(line, sample)
// across it; the first and last lines have none.
template <class SecondDifference>
void KeepMostCurvedLines(int n, int samples, int kept, int* index, double* curvature,
                         SecondDifference secondDifference) {
    for (int p = 0; p < n; ++p) {
        const int line = ListedLine(p, n);
        index[p] = line;
        double sum = 0.0;
        if (p >= 2)
            for (int s = 0; s < samples; ++s) {
                const float d2 = secondDifference(line, s);
                sum += static_cast<double>(d2) * d2;
            }
        curvature[p] = sum;
    }
    KeepMostCurved(index, curvature, n, kept);
}
} // namespace

float* Compress(const CSizeN& size, const float* g, const CSizeN& kept) {
    const int nx = size.cx, nz = size.cy, kc = kept.cx, kr = kept.cy;
    if (kc < 1 || kc > nx || kr < 1 || kr > nz) return nullptr;
    auto curvature = TryAllocate<double>(std::max(nx, nz));
    auto columns = TryAllocate<int>(std::max(nx, kc + nz));
    if (!curvature || !columns) return nullptr;
    int* rows = columns.get() + kc;

    KeepMostCurvedLines(nx, nz, kc, columns.get(), curvature.get(), [&](int i, int j) {
        const float* row = g + static_cast<size_t>(j) * nx;
        return row[i - 1] + row[i + 1] - 2.0f * row[i];
    });
    KeepMostCurvedLines(nz, kc, kr, rows, curvature.get(), [&](int j, int q) {
        const int c = columns[q];
        return g[c + static_cast<size_t>(nx) * (j - 1)] + g[c + static_cast<size_t>(nx) * (j + 1)] -
               2.0f * g[c + static_cast<size_t>(nx) * j];
    });

    float* out = new (std::nothrow) float[static_cast<size_t>(kc) + kr + static_cast<size_t>(kc) * kr];
    if (!out) return nullptr;
    for (int q = 0; q < kc; ++q)
        out[q] = static_cast<float>(columns[q]);
    for (int q = 0; q < kr; ++q)
        out[kc + q] = static_cast<float>(rows[q]);
    float* values = out + kc + kr;
    for (int r = 0; r < kr; ++r)
        for (int q = 0; q < kc; ++q)
            values[static_cast<size_t>(r) * kc + q] = g[columns[q] + static_cast<size_t>(nx) * rows[r]];
    return out;
}

double avg_in_rect(const float* g, const CRectR& frame, const CSizeN& size, const CRectR& area) {
    fprotect(true);
    const int nx = size.cx, nz = size.cy;
    auto cx = [&](double x) { return (x - frame.left) * (nx - 1) / frame.Width(); };
    auto cz = [&](double z) { return (z - frame.top) * (nz - 1) / frame.Height(); };
    const int c0 = std::max(CeilIndex(cx(area.left)), 0), c1 = std::min(FloorIndex(cx(area.right)), nx - 1);
    const int r0 = std::max(CeilIndex(cz(area.top)), 0), r1 = std::min(FloorIndex(cz(area.bottom)), nz - 1);
    double sum = 0.0;
    int count = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const float value = g[c + static_cast<size_t>(nx) * r];
            if (value > grid::kVoidLimit) {
                sum += value;
                ++count;
            }
        }
    return count > 0 ? sum / count : TT_EMPTY;
}

int TuneSurfacePoint(const float* velocity, const CRectR& frame, const CSizeN& size, CPointR& point) {
    if (point.y != 0.0) return 0;
    if (point.x < frame.left - 0.1 || point.x > frame.right + 0.1) return 0;
    const int nx = size.cx, nz = size.cy;
    const int c =
        std::min(std::max(FloorIndex((point.x - frame.left) * (nx - 1) / frame.Width() + 0.5), 0), nx - 1);
    for (int j = 0; j < nz; ++j)
        if (static_cast<double>(velocity[c + static_cast<size_t>(nx) * j]) > 0.1) {
            point.y = frame.top + frame.Height() * j / (nz - 1);
            return 1;
        }
    return 0;
}
