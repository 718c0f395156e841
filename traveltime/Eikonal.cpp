// Isotropic first-arrival solver: straight-ray seeding around the source, then
// an expanding box whose earliest side moves one line at a time.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "traveltime/EikonalBox.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/Traveltime.h"

using namespace eikonal;

namespace {
// Half-width of the seed box, in cells.
constexpr int kSeedHalfWidth = 11;
// Cells slower than this (air, voids) are not seeded and mark slow rows.
constexpr double kSlowVelocity = 300.0;
// Rows this far below the deepest slow row are computed last.
constexpr int kRowsBelowSlow = 33;

// Moves one side of the box by one line. Positions k of the current line are
// cells cur + k * stride, those of the new line next + k * stride; s..e are
// the box positions; the two positions beyond each end hold unreached times.
void AdvanceLine(double* T, const double* V, ptrdiff_t cur, ptrdiff_t next, ptrdiff_t stride, int s, int e,
                 double marching, double spacing, double* A, double* B, int n) {
    const double h = marching / n;
    for (int k = s - 2; k <= e + 2; ++k) {
        A[k] = T[cur + k * stride];
        B[k] = kUnreached;
    }
    for (int step = 0; step < n; ++step) {
        // Heun's step across the cell width, always with the current line's velocity.
        for (int k = s; k <= e; ++k) {
            const double v = V[cur + k * stride];
            if (v != 0.0) B[k] = A[k] + StepIncrement(h, v, LimitedUpwind(A, k), spacing);
        }
        for (int k = s; k <= e; ++k) {
            const double v = V[cur + k * stride];
            A[k] = v != 0.0 ? 0.5 * (A[k] + B[k] + StepIncrement(h, v, LimitedUpwind(B, k), spacing))
                            : kUnreached;
        }
    }
    for (int k = s; k <= e; ++k)
        T[next + k * stride] = A[k];
}

// Deepest working row in 3..nzp - 4 holding a cell slower than 300 m/s among
// columns 3..nxp - 4; 0 when there is none.
int DeepestSlowRow(const double* V, int nxp, int nzp) {
    for (int r = nzp - 4; r >= 3; --r) {
        const double* row = V + static_cast<size_t>(r) * nxp;
        for (int c = 3; c <= nxp - 4; ++c)
            if (row[c] < kSlowVelocity) return r;
    }
    return 0;
}
} // namespace

void eikonalX(int& left, int& top, int& right, int& bottom, int nxp, int /*nzp*/, double* time,
              double* velocity, double dx, double dz, double* lineA, double* lineB, int n, int direction) {
    const int column = direction < 0 ? left : right;
    const int next = direction < 0 ? column - 1 : column + 1;
    AdvanceLine(time, velocity, column, next, nxp, top, bottom, dx, dz, lineA, lineB, n);
    if (direction < 0)
        left = next;
    else
        right = next;
}

void eikonalZ(int& left, int& top, int& right, int& bottom, int nxp, int /*nzp*/, double* time,
              double* velocity, double dx, double dz, double* lineA, double* lineB, int n, int direction) {
    const int row = direction < 0 ? top : bottom;
    const int next = direction < 0 ? row - 1 : row + 1;
    AdvanceLine(time, velocity, static_cast<ptrdiff_t>(row) * nxp, static_cast<ptrdiff_t>(next) * nxp, 1,
                left, right, dz, dx, lineA, lineB, n);
    if (direction < 0)
        top = next;
    else
        bottom = next;
}

void eikonalX1(int& left, int& top, int& right, int& bottom, int nxp, int nzp, double* time, double* velocity,
               double dx, double dz, double* lineA, double* lineB, int /*n*/) {
    eikonalX(left, top, right, bottom, nxp, nzp, time, velocity, dx, dz, lineA, lineB, 4, -1);
}

int zap(double* time, int nxp, int nzp, double xs, double zs, double dx, double dz, double x0, double z0,
        double* velocity, int h, int& left, int& top, int& right, int& bottom) {
    const int u = TruncIndex((xs - x0) / dx + 0.5);
    const int v = TruncIndex((zs - z0) / dz + 0.5);
    std::fill(time, time + static_cast<size_t>(nxp) * nzp, kUnreached);
    const int deepestSlow = DeepestSlowRow(velocity, nxp, nzp);

    left = std::max(u - h, 2);
    right = std::min(u + h, nxp - 3);
    top = std::max(v - h, 2);
    bottom = std::min(v + h, nzp - 3);

    double sum = 0.0;
    int count = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const double vel = velocity[static_cast<size_t>(r) * nxp + c];
            if (vel > kSlowVelocity) {
                sum += vel;
                ++count;
            }
        }
    if (count == 0) return 1;
    const double mean = sum / count;

    fprotect(true);
    for (int r = top; r <= bottom; ++r) {
        const double Z = static_cast<float>(z0 + r * dz);
        for (int c = left; c <= right; ++c) {
            const size_t cell = static_cast<size_t>(r) * nxp + c;
            if (!(velocity[cell] > kSlowVelocity)) continue;
            const double X = static_cast<float>(x0 + c * dx);
            time[cell] = std::sqrt((X - xs) * (X - xs) + (Z - zs) * (Z - zs)) / mean;
        }
    }
    return deepestSlow;
}

float* Eikonal(const float* velocity, const CRectR& frame, const CSizeN& size, const CPointR& source) {
    BoxGrid g;
    float* out = g.StartWithOutput(frame, size, velocity);
    if (!out) return nullptr;
    Box box;
    const int seeded = zap(g.time, g.nxp, g.nzp, source.x, source.y, g.dx, g.dz, g.x0, g.z0, g.velocity,
                           kSeedHalfWidth, box.left, box.top, box.right, box.bottom);
    // A failed seeding leaves every cell unreached, so nothing can be marched.
    if (seeded != 1) g.March(box, seeded + kRowsBelowSlow, nullptr);
    g.WriteTimes(out);
    return out;
}
