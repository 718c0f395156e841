// Working memory and the expanding-box march of the isotropic solvers.
#include "traveltime/EikonalBox.h"

#include <algorithm>
#include <cstddef>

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

bool BoxGrid::Allocate(const CRectR& frame, const CSizeN& size, bool withReadyGrid) {
    nx = size.cx;
    nz = size.cy;
    if (nx < 2 || nz < 2) return false;
    nxp = nx + 4;
    nzp = nz + 4;
    const size_t cells = static_cast<size_t>(nxp) * nzp;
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
    x0 = frame.left - 2.0 * dx;
    z0 = frame.top - 2.0 * dz;
    return true;
}

void BoxGrid::LoadVelocity(const float* input) {
    std::fill(velocity, velocity + static_cast<size_t>(nxp) * nzp, 0.0);
    for (int j = 0; j < nz; ++j) {
        double* row = velocity + static_cast<size_t>(j + 2) * nxp + 2;
        const float* in = input + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i) {
            const double v = in[i];
            row[i] = v >= 0.001 ? v : 0.0;
        }
    }
}

void BoxGrid::LoadReady(const float* times) {
    std::fill(ready, ready + static_cast<size_t>(nxp) * nzp, 0.0);
    for (int j = 0; j < nz; ++j) {
        double* row = ready + static_cast<size_t>(j + 2) * nxp + 2;
        const float* in = times + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i)
            row[i] = in[i];
    }
}

void BoxGrid::March(Box& b, int deferBelow, const double* floor) {
    auto at = [&](int c, int r) { return static_cast<size_t>(r) * nxp + c; };
    auto columnMin = [&](int c) {
        double m = kSideExhausted;
        for (int r = b.top; r <= b.bottom; ++r)
            m = std::min(m, time[at(c, r)]);
        return m;
    };
    auto rowMin = [&](int r) {
        double m = kSideExhausted;
        for (int c = b.left; c <= b.right; ++c)
            m = std::min(m, time[at(c, r)]);
        return m;
    };
    // A ready time above the computed one wins.
    auto raiseColumn = [&](int c) {
        if (!floor) return;
        for (int r = b.top; r <= b.bottom; ++r)
            time[at(c, r)] = std::max(time[at(c, r)], floor[at(c, r)]);
    };
    auto raiseRow = [&](int r) {
        if (!floor) return;
        for (int c = b.left; c <= b.right; ++c)
            time[at(c, r)] = std::max(time[at(c, r)], floor[at(c, r)]);
    };

    double leftMin = columnMin(b.left), rightMin = columnMin(b.right);
    double topMin = rowMin(b.top), bottomMin = rowMin(b.bottom);
    for (;;) {
        if (b.left <= 2) leftMin = kSideExhausted;
        if (b.top <= 2) topMin = kSideExhausted;
        if (b.right >= nx + 1) rightMin = kSideExhausted;
        if (b.bottom >= nz + 1) bottomMin = kSideExhausted;
        const double earliest = std::min(std::min(leftMin, rightMin), std::min(topMin, bottomMin));
        if (earliest >= kSideExhausted) break;

        // Every side holding the earliest time moves in this pass, in this
        // order; only a moved side's minimum is refreshed.
        if (leftMin == earliest) {
            eikonalX1(b.left, b.top, b.right, b.bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB,
                      kSubSteps);
            raiseColumn(b.left);
            leftMin = columnMin(b.left);
        }
        if (rightMin == earliest) {
            eikonalX(b.left, b.top, b.right, b.bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB,
                     kSubSteps, 1);
            raiseColumn(b.right);
            rightMin = columnMin(b.right);
        }
        if (topMin == earliest) {
            eikonalZ(b.left, b.top, b.right, b.bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB,
                     kSubSteps, -1);
            raiseRow(b.top);
            topMin = rowMin(b.top);
        }
        if (bottomMin == earliest) {
            eikonalZ(b.left, b.top, b.right, b.bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB,
                     kSubSteps, 1);
            raiseRow(b.bottom);
            if (b.bottom <= deferBelow)
                bottomMin = rowMin(b.bottom);
            else
                bottomMin = b.bottom >= nz + 1 ? kSideExhausted : kBottomDeferred;
        }
    }
}

void BoxGrid::WriteTimes(float* out) const {
    for (int j = 0; j < nz; ++j) {
        const double* row = time + static_cast<size_t>(j + 2) * nxp + 2;
        float* o = out + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i)
            o[i] = row[i] > kLargestTime ? 0.0f : static_cast<float>(row[i]);
    }
}

} // namespace eikonal
