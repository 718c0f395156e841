// Working memory and the expanding-box march of the isotropic solvers.
#include "traveltime/EikonalBox.h"

#include <algorithm>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/Traveltime.h"

namespace eikonal {

namespace {
// Minimum of a side that cannot move (and of an empty line).
constexpr double kSideExhausted = 8000.0;
// Minimum of a bottom side that waits until every other side is exhausted.
constexpr double kBottomDeferred = 7999.0;
// Sub-steps of every side advance.
constexpr int kSubSteps = 4;
} // namespace

// One block holds every working array, so all the pointers set here stay valid only while block_
// lives. The early size test also keeps nx - 1 and nz - 1 from being zero in the spacing below. A
// frame 1000 wide with 101 columns gives dx = 10.
bool BoxGrid::Allocate(const CRectR& frame, const CSizeN& size, bool withReadyGrid) {
    nx = size.cx;
    nz = size.cy;
    if (nx < 2 || nz < 2) return false;
    nxp = nx + 4;
    nzp = nz + 4;
    const size_t cells = static_cast<size_t>(nxp) * nzp;
    // Both sub-step lines must fit a padded column as well as a padded row, because the left and
    // right sides march columns and the top and bottom march rows.
    const size_t line = static_cast<size_t>(std::max(nxp, nzp));
    block_ = TryAllocate<double>((withReadyGrid ? cells : 0) + 2 * line + 2 * cells);
    if (!block_) return false;
    double* p = block_.get();
    ready = withReadyGrid ? p : nullptr;
    if (withReadyGrid) p += cells;
    lineA = p;
    lineB = lineA + line;
    velocity = lineB + line;
    time = velocity + cells;
    dx = frame.Width() / (nx - 1);
    dz = frame.Height() / (nz - 1);
    // Coordinates of working cell 0, two cells outside the frame, so that x0 + c * dx holds for
    // any working column: c = 2 lands on frame.left.
    x0 = frame.left - 2.0 * dx;
    z0 = frame.top - 2.0 * dz;
    return true;
}

template <class Value> void BoxGrid::LoadPadded(double* grid, const float* input, Value value) {
    std::fill(grid, grid + static_cast<size_t>(nxp) * nzp, 0.0);
    for (int j = 0; j < nz; ++j) {
        double* row = grid + static_cast<size_t>(j + 2) * nxp + 2;
        const float* in = input + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i)
            row[i] = value(in[i]);
    }
}

void BoxGrid::LoadVelocity(const float* input) {
    // The test is phrased so that a NaN fails it and becomes 0, the value at which a side advance
    // leaves a cell unreached.
    LoadPadded(velocity, input, [](double v) { return v >= 0.001 ? v : 0.0; });
}

void BoxGrid::LoadReady(const float* times) {
    LoadPadded(ready, times, [](double t) { return t; });
}

float* BoxGrid::StartWithOutput(const CRectR& frame, const CSizeN& size, const float* input) {
    if (!Allocate(frame, size, false)) return nullptr;
    float* out = NewOutputGrid(nx, nz);
    if (!out) return nullptr;
    fprotect(true);
    LoadVelocity(input);
    return out;
}

void BoxGrid::March(Box& b, int deferBelow, const double* floor) {
    // A ready time above the computed one wins.
    auto raise = [&](int c0, int c1, int r0, int r1) {
        if (!floor) return;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const size_t cell = static_cast<size_t>(r) * nxp + c;
                // Raising must come after the advance has written the line and before its minimum
                // is taken, or the side would be ranked by a time that is no longer in the grid.
                time[cell] = std::max(time[cell], floor[cell]);
            }
    };
    GrowBox(b, time, nxp, nzp, kSideExhausted, [&](BoxSide side) {
        switch (side) {
        case kLeftSide:
            // eikonalX1 ignores the count passed to it and always uses four sub-steps, so changing
            // kSubSteps alone would leave the left side behind.
            eikonalX1(b.left, b.top, b.right, b.bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB,
                      kSubSteps);
            raise(b.left, b.left, b.top, b.bottom);
            return ColumnMin(time, nxp, b, b.left, kSideExhausted);
        case kRightSide:
            eikonalX(b.left, b.top, b.right, b.bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB,
                     kSubSteps, 1);
            raise(b.right, b.right, b.top, b.bottom);
            return ColumnMin(time, nxp, b, b.right, kSideExhausted);
        case kTopSide:
            eikonalZ(b.left, b.top, b.right, b.bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB,
                     kSubSteps, -1);
            raise(b.left, b.right, b.top, b.top);
            return RowMin(time, nxp, b, b.top, kSideExhausted);
        default:
            eikonalZ(b.left, b.top, b.right, b.bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB,
                     kSubSteps, 1);
            raise(b.left, b.right, b.bottom, b.bottom);
            // The advance has already moved b.bottom, so this tests the new row. With deferBelow =
            // 50, row 50 still reports its true minimum, while row 51 reports 7999 and waits until
            // no other side holds an earlier time.
            if (b.bottom <= deferBelow) return RowMin(time, nxp, b, b.bottom, kSideExhausted);
            // Row nz + 1 is the last input row, equal to nzp - 3: with nz = 100 it is row 101 of
            // 104.
            return b.bottom >= nz + 1 ? kSideExhausted : kBottomDeferred;
        }
    });
}

// Reads only the working grid, so out may be the same array that LoadReady took its times from. A
// 0 in the result can mean an unreached cell as well as a cell at a source.
void BoxGrid::WriteTimes(float* out) const {
    for (int j = 0; j < nz; ++j) {
        const double* row = time + static_cast<size_t>(j + 2) * nxp + 2;
        float* o = out + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i)
            o[i] = row[i] > kLargestTime ? 0.0f : static_cast<float>(row[i]);
    }
}

} // namespace eikonal
