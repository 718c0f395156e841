// Working memory and the expanding-box march shared by the isotropic
// single-shot and multi-shot solvers.
#pragma once

#include <climits>
#include <memory>

#include "foundation/Geometry.h"

namespace eikonal {

// Working indices of the computed box, corners included.
struct Box {
    int left, top, right, bottom;
};

// One allocation of doubles: optionally a ready-time grid, then lines A and B
// of max(nxp, nzp) values and the working velocity and time grids of
// nxp * nzp values (input node (i, j) at working cell (i + 2, j + 2)).
class BoxGrid {
  public:
    // False when the grid is smaller than 2 x 2 or memory is short.
    bool Allocate(const CRectR& frame, const CSizeN& size, bool withReadyGrid);

    // Input velocities; values below 0.001 (or not numbers) and the border are 0.
    void LoadVelocity(const float* velocity);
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
    std::unique_ptr<double[]> block_;
};

// No deferral of the bottom side.
constexpr int kNoDeferral = INT_MAX;

} // namespace eikonal
