// Upward row march above a reflecting surface, shared by the isotropic and
// the anisotropic quarter-row steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "foundation/Geometry.h"
#include "traveltime/EikonalScheme.h"

namespace eikonal {

// Positions of the first and last grid column in a padded line.
constexpr int kLinePad = 2;

// Reflection at the surface. Where the sub-row below (line A) meets the
// surface it holds the incident times, whose gradient is the along-line
// difference of A and the vertical slowness (P - A) / h of the predictor; the
// upgoing time one step h above takes the mirror image of that gradient about
// the surface. Differences are one-sided at the grid's edges (lines of W
// positions, columns at 2..W - 3) and next to unreached times.
inline double ReflectedTime(const double* A, const double* P, const double* surface, int k, int W, double dx,
                            double h) {
    const bool hasLeft = k > kLinePad, hasRight = k < W - 1 - kLinePad;
    const int sl = hasLeft ? k - 1 : k, sr = hasRight ? k + 1 : k;
    const double slope = sr > sl ? (surface[sr] - surface[sl]) / ((sr - sl) * dx) : 0.0;
    const int al = hasLeft && std::fabs(A[k - 1] - A[k]) <= kLargestTime ? k - 1 : k;
    const int ar = hasRight && std::fabs(A[k + 1] - A[k]) <= kLargestTime ? k + 1 : k;
    const double along = ar > al ? (A[ar] - A[al]) / ((ar - al) * dx) : 0.0;
    const double down = (P[k] - A[k]) / h;
    const double mirrored = ((slope * slope - 1.0) * down + 2.0 * slope * along) / (1.0 + slope * slope);
    return A[k] - h * mirrored;
}

// True where the target at depth z lies above the surface at k but the
// sub-row below (depth z + h) meets or passes it at k or a neighbour.
inline bool NearSurface(const double* surface, int k, double z, double h) {
    return z + h > std::min(std::min(surface[k - 1], surface[k]), surface[k + 1]);
}

// Nodes at or below this velocity (voids) keep the given time.
constexpr double kVoidVelocity = 0.1;

// One quarter-row step of h up to the target line at depth z from the sub-row
// below it (the next W values): a predictor into P, then a corrector into the
// target, at the nodes above the surface with a velocity above the void;
// positions the predictor skips keep what P held before. increment(u, k, inc)
// gives the time over h at position k of line u and false where the local
// solve fails, which leaves the time of that line unchanged.
template <class Increment>
void StepUpQuarterRow(double z, int W, double* target, const double* velocity, double h, double dx, double* A,
                      double* P, const double* surfaceLine, Increment increment) {
    const double* below = target + W;
    for (int k = 0; k < W; ++k)
        A[k] = below[k];
    A[0] = A[1] = A[W - 2] = A[W - 1] = kUnreached;
    if (W < 5) return;

    auto marched = [&](int k) { return z < surfaceLine[k] && velocity[k] > kVoidVelocity; };
    for (int k = 2; k <= W - 3; ++k) {
        if (!marched(k)) continue;
        double inc;
        P[k] = increment(A, k, inc) ? A[k] + inc : A[k];
    }
    for (int k = 2; k <= W - 3; ++k) {
        if (!marched(k)) continue;
        if (NearSurface(surfaceLine, k, z, h)) {
            target[k] = ReflectedTime(A, P, surfaceLine, k, W, dx, h);
            continue;
        }
        double inc;
        target[k] = increment(P, k, inc) ? 0.5 * (A[k] + P[k] + inc) : 0.5 * (A[k] + P[k]);
    }
}

// Marches rows 0..K - 1 upward in quarter-row steps, K from the deepest
// surface point; rows K..nz - 1 keep the given times. Step supplies the
// parameter lines of a row and the quarter-row step itself:
//   static constexpr int kLines; void Bind(double* lines, int W);
//   void LoadRow(int j);
//   void Up(double z, int W, double* target, double dx, double h, double* A, double* P, const double*
//   surface);
// Returns 0, writing nothing, when the work lines cannot be allocated.
template <class Step>
int MarchAboveSurface(const float* surface, const float* given, const CRectR& frame, const CSizeN& size,
                      float* out, Step& step) {
    fprotect(true);
    const int nx = size.cx, nz = size.cy;
    if (nx < 2 || nz < 2) return 0;
    double deepest = surface[0];
    for (int i = 1; i < nx; ++i)
        deepest = std::max(deepest, static_cast<double>(surface[i]));

    const int W = nx + 2 * kLinePad;
    auto work = TryAllocate<double>(static_cast<size_t>(8 + Step::kLines) * W);
    if (!work) return 0;
    double* A = work.get();
    double* P = A + W;
    double* surf = P + W;
    double* S = surf + W; // five consecutive sub-rows, the shallowest first
    step.Bind(S + 5 * W, W);

    for (int i = 0; i < nx; ++i)
        surf[i + kLinePad] = surface[i];
    surf[0] = surf[1] = surface[0];
    surf[W - 2] = surf[W - 1] = surface[nx - 1];
    for (int s = 0; s < 5; ++s) {
        double* line = S + s * W;
        line[0] = line[1] = line[W - 2] = line[W - 1] = kUnreached;
    }
    P[0] = P[1] = P[W - 2] = P[W - 1] = kUnreached;

    const double dx = frame.Width() / (nx - 1);
    const double dz = frame.Height() / (nz - 1);
    const double h = dz / 4.0;
    const int K = std::min(std::max(TruncIndex((deepest - frame.top) / dz + 1.999999), 0), nz - 1);

    for (int j = K - 1; j >= 0; --j) {
        step.LoadRow(j);
        const float* g0 = given + static_cast<size_t>(j) * nx;
        const float* g1 = g0 + nx;
        const float* below = (j == K - 1 ? given : out) + static_cast<size_t>(j + 1) * nx;
        for (int i = 0; i < nx; ++i) {
            // The sub-rows start from the given times interpolated in depth;
            // line P carries the quarter increments into the first step.
            const float quarter = (g1[i] - g0[i]) * 0.25f;
            const int k = i + kLinePad;
            P[k] = quarter;
            S[k] = g0[i];
            S[W + k] = S[k] + quarter;
            S[2 * W + k] = S[W + k] + quarter;
            S[3 * W + k] = S[2 * W + k] + quarter;
            S[4 * W + k] = below[i];
        }
        const double z = frame.top + j * dz;
        for (int s = 3; s >= 0; --s)
            step.Up(z + s * h, W, S + s * W, dx, h, A, P, surf);
        float* row = out + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i)
            row[i] = static_cast<float>(S[i + kLinePad]);
    }
    std::copy(given + static_cast<size_t>(K) * nx, given + static_cast<size_t>(nz) * nx,
              out + static_cast<size_t>(K) * nx);
    return 1;
}

// MarchAboveSurface into a new output grid for the caller to delete[]; null
// when the grid is smaller than 2 x 2, memory is short or the march fails.
template <class Step>
float* MarchIntoNewGrid(const float* surface, const float* given, const CRectR& frame, const CSizeN& size,
                        Step& step) {
    if (size.cx < 2 || size.cy < 2) return nullptr;
    float* out = NewOutputGrid(size.cx, size.cy);
    if (!out) return nullptr;
    if (!MarchAboveSurface(surface, given, frame, size, out, step)) {
        delete[] out;
        return nullptr;
    }
    return out;
}

} // namespace eikonal
