// Working memory and the expanding-box march shared by the isotropic
// single-shot and multi-shot solvers.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>

#include "foundation/Geometry.h"

namespace eikonal {

// Working indices of the computed box, corners included.
struct Box {
    int left, top, right, bottom;
};

// Smallest time on column c of the box (its rows top..bottom) in a grid of rows
// of `stride` values; `none` when the box has no row.
inline double ColumnMin(const double* time, size_t stride, const Box& b, int c, double none) {
    double m = none;
    for (int r = b.top; r <= b.bottom; ++r)
        m = std::min(m, time[static_cast<size_t>(r) * stride + c]);
    return m;
}

// Smallest time on row r of the box (its columns left..right).
inline double RowMin(const double* time, size_t stride, const Box& b, int r, double none) {
    double m = none;
    for (int c = b.left; c <= b.right; ++c)
        m = std::min(m, time[static_cast<size_t>(r) * stride + c]);
    return m;
}

// The sides of the box in the order they move within a pass.
enum BoxSide { kLeftSide, kRightSide, kTopSide, kBottomSide };

// Grows box b over a working grid of nxp x nzp cells (two padding cells each
// side) until every side is exhausted. A side is a candidate while its line
// holds the earliest time of the four sides; each pass moves every candidate in
// side order. advance(side) moves one side outward and returns the smallest
// time of its new line. A side at the padding, or whose minimum is `exhausted`
// or more, cannot move.
template <class Advance>
void GrowBox(Box& b, const double* time, int nxp, int nzp, double exhausted, Advance advance) {
    double least[4] = {ColumnMin(time, nxp, b, b.left, exhausted),
                       ColumnMin(time, nxp, b, b.right, exhausted), RowMin(time, nxp, b, b.top, exhausted),
                       RowMin(time, nxp, b, b.bottom, exhausted)};
    for (;;) {
        if (b.left <= 2) least[kLeftSide] = exhausted;
        if (b.top <= 2) least[kTopSide] = exhausted;
        if (b.right >= nxp - 3) least[kRightSide] = exhausted;
        if (b.bottom >= nzp - 3) least[kBottomSide] = exhausted;
        const double earliest = std::min(std::min(least[kLeftSide], least[kRightSide]),
                                         std::min(least[kTopSide], least[kBottomSide]));
        if (earliest >= exhausted) break;
        for (const BoxSide side : {kLeftSide, kRightSide, kTopSide, kBottomSide})
            if (least[side] == earliest) least[side] = advance(side);
    }
}

// One allocation of doubles: optionally a ready-time grid, then lines A and B
// of max(nxp, nzp) values and the working velocity and time grids of
// nxp * nzp values (input node (i, j) at working cell (i + 2, j + 2)).
class BoxGrid {
  public:
    // False when the grid is smaller than 2 x 2 or memory is short.
    bool Allocate(const CRectR& frame, const CSizeN& size, bool withReadyGrid);

    // Input velocities; values below 0.001 (or not numbers) and the border are 0.
    void LoadVelocity(const float* velocity);
    // Allocate without a ready grid, then LoadVelocity; returns a new output
    // grid of nx * nz floats for the caller to delete[], or null when either
    // allocation fails.
    float* StartWithOutput(const CRectR& frame, const CSizeN& size, const float* velocity);
    // Input times as doubles at the input cells, without threshold; border 0.
    void LoadReady(const float* times);
    // Grows the box until every side is exhausted. Bottom rows deeper than
    // deferBelow wait until every other side is exhausted; a ready grid, when
    // given, is a floor under every newly computed line.
    void March(Box& box, int deferBelow, const double* floor);
    // Working times of the input cells; above 100 s (unreached) as 0.
    void WriteTimes(float* out) const;

    int nx = 0, nz = 0, nxp = 0, nzp = 0;
    double dx = 0, dz = 0, x0 = 0, z0 = 0;
    double* ready = nullptr;
    double* lineA = nullptr;
    double* lineB = nullptr;
    double* velocity = nullptr;
    double* time = nullptr;

  private:
    // Fills a working grid with value(input) at the input cells, border 0.
    template <class Value> void LoadPadded(double* grid, const float* input, Value value);

    std::unique_ptr<double[]> block_;
};

// No deferral of the bottom side.
constexpr int kNoDeferral = INT_MAX;

} // namespace eikonal
