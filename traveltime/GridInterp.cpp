// Guarded bilinear interpolation and the resampling of grids onto other frames.
#include <cmath>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/GridSampling.h"
#include "traveltime/Traveltime.h"

using grid::GuardedBlend;
using grid::Sampling;

namespace {
// Lower node of the interval that holds coordinate c, for n nodes (n >= 2).
int LowerNode(double c, int n) {
    const int node = static_cast<int>(c); // c lies in 0..n - 1 here
    // At the last node the lower one steps back so that node + 1 still exists: with n = 5, c = 4.0
    // gives node 3 and the caller's fraction becomes 1.
    return node > n - 2 ? n - 2 : node;
}

// The destination value of convert_scale at column coordinate cx: the source
// sampled at the map's vertical position, 0 outside the source.
float MappedValue(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize, double cx,
                  double mapValue) {
    // The map value is a vertical source coordinate: with top 0, Height() 8 and 5 source rows, a
    // value of 3 gives cz = 3 * 4 / 8 = 1.5.
    const double cz = (mapValue - sourceFrame.top) * (sourceSize.cy - 1) / sourceFrame.Height();
    // The negated test also turns away a NaN, which fails both comparisons.
    if (!(cz >= 0.0 && cz <= sourceSize.cy - 1)) return 0.0f;
    const double value = biline(sourceSize, source, cx, cz);
    return value == TT_EMPTY ? 0.0f : static_cast<float>(value);
}

// Columns follow the two frames, but the vertical position comes from the map value at each
// destination node, so the top and bottom of destFrame are not read.
void ConvertScale(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize, const float* map,
                  const CRectR& destFrame, const CSizeN& destSize, float* out) {
    const int nxd = destSize.cx, nzd = destSize.cy;
    const Sampling cols = Sampling::Of(sourceFrame.left, sourceFrame.right, sourceSize.cx, destFrame.left,
                                       destFrame.right, nxd);
    double cx = cols.start;
    for (int i = 0; i < nxd; ++i, cx += cols.step)
        for (int j = 0; j < nzd; ++j) {
            const size_t node = i + static_cast<size_t>(nxd) * j;
            out[node] = MappedValue(source, sourceFrame, sourceSize, cx, map[node]);
        }
}
} // namespace

// Coordinates count nodes from 0 and the grid is stored row by row, nx values each. A point
// outside the grid or a NaN coordinate gives TT_EMPTY.
double biline(const CSizeN& size, const float* grid, double cx, double cz) {
    const int nx = size.cx, nz = size.cy;
    if (!(cz >= 0.0 && cz <= nz - 1 && cx >= 0.0 && cx <= nx - 1)) return TT_EMPTY;
    if (nx == 1 && nz == 1) return grid[0];
    if (nx == 1) {
        // With one column the rows are adjacent in memory, so r0 indexes the grid directly; the 1
        // x 1 return above leaves nz >= 2, as LowerNode needs.
        const int r0 = LowerNode(cz, nz);
        return GuardedBlend(grid[r0], grid[r0 + 1], cz - r0);
    }
    if (nz == 1) {
        const int c0 = LowerNode(cx, nx);
        return GuardedBlend(grid[c0], grid[c0 + 1], cx - c0);
    }
    const int c0 = LowerNode(cx, nx), r0 = LowerNode(cz, nz);
    const float* upper = grid + static_cast<size_t>(r0) * nx + c0;
    const float* lower = upper + nx;
    const double fx = cx - c0;
    // Blends along x in both rows, then along z: upper 2 and 4, lower 6 and 8, fx 0.25 and a row
    // fraction of 0.5 give 2.5 and 6.5, then 4.5.
    return GuardedBlend(GuardedBlend(upper[0], upper[1], fx), GuardedBlend(lower[0], lower[1], fx), cz - r0);
}

// The caller owns the returned grid and releases it with delete[]; null means that the allocation
// failed.
float* convert_scale(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize,
                     const float* map, const CRectR& destFrame, const CSizeN& destSize) {
    float* out = eikonal::NewOutputGrid(destSize.cx, destSize.cy);
    if (!out) return nullptr;
    fprotect(true);
    ConvertScale(source, sourceFrame, sourceSize, map, destFrame, destSize, out);
    return out;
}

int convert_scale_ex(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize,
                     const float* map, const CRectR& destFrame, const CSizeN& destSize, float* out) {
    if (!out) return 0;
    fprotect(true);
    ConvertScale(source, sourceFrame, sourceSize, map, destFrame, destSize, out);
    return 1;
}

void convert_scale_to_buf(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize,
                          const float* map, const CRectR& destFrame, const CSizeN& destSize, float* out) {
    fprotect(true);
    if (!out) return;
    ConvertScale(source, sourceFrame, sourceSize, map, destFrame, destSize, out);
}

// Both axes are mapped through the frames here, and nodes outside the source receive TT_EMPTY, not
// the 0 that convert_scale writes. Returns 0 only for a null out.
int reformat_grid_ex(const float* source, const CRectR& sourceFrame, const CSizeN& sourceSize,
                     const CRectR& destFrame, const CSizeN& destSize, float* out) {
    if (!out) return 0;
    fprotect(true);
    const Sampling cols = Sampling::Of(sourceFrame.left, sourceFrame.right, sourceSize.cx, destFrame.left,
                                       destFrame.right, destSize.cx);
    const Sampling rows = Sampling::Of(sourceFrame.top, sourceFrame.bottom, sourceSize.cy, destFrame.top,
                                       destFrame.bottom, destSize.cy);
    double cz = rows.start;
    for (int j = 0; j < destSize.cy; ++j, cz += rows.step) {
        double cx = cols.start;
        float* row = out + static_cast<size_t>(j) * destSize.cx;
        for (int i = 0; i < destSize.cx; ++i, cx += cols.step)
            row[i] = static_cast<float>(biline(sourceSize, source, cx, cz));
    }
    return 1;
}
