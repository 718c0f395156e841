// Isotropic upward march above a reflecting surface in quarter-row steps.
#include <cstddef>

#include "traveltime/EikonalScheme.h"
#include "traveltime/RowMarch.h"
#include "traveltime/Traveltime.h"

using namespace eikonal;

namespace {
// Nodes at or below this velocity (voids) keep the given time.
constexpr double kVoidVelocity = 0.1;

struct IsotropicStep {
    static constexpr int kLines = 1;
    const float* velocity;
    int nx;
    double* line = nullptr;

    void Bind(double* lines, int W) {
        line = lines;
        line[0] = line[1] = line[W - 2] = line[W - 1] = 0.0;
    }
    void LoadRow(int j) {
        const float* row = velocity + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i)
            line[i + kLinePad] = row[i];
    }
    void Up(double z, int W, double* target, double dx, double h, double* A, double* P,
            const double* surface) {
        eikonal_1_step_up(z, W, target, line, dx, h, A, P, surface);
    }
};
} // namespace

void eikonal_1_step_up(double z, int W, double* target, const double* velocity, double dx, double h,
                       double* lineA, double* lineP, const double* surfaceLine) {
    const double* below = target + W;
    double* A = lineA;
    double* P = lineP;
    for (int k = 0; k < W; ++k)
        A[k] = below[k];
    A[0] = A[1] = A[W - 2] = A[W - 1] = kUnreached;
    if (W < 5) return;

    // Positions the predictor skips keep what P held before.
    for (int k = 2; k <= W - 3; ++k)
        if (z < surfaceLine[k] && velocity[k] > kVoidVelocity)
            P[k] = A[k] + StepIncrement(h, velocity[k], LimitedUpwind(A, k), dx);
    for (int k = 2; k <= W - 3; ++k) {
        if (!(z < surfaceLine[k] && velocity[k] > kVoidVelocity)) continue;
        if (NearSurface(surfaceLine, k, z, h))
            target[k] = ReflectedTime(A, P, surfaceLine, k, W, dx, h);
        else
            target[k] = 0.5 * (A[k] + P[k] + StepIncrement(h, velocity[k], LimitedUpwind(P, k), dx));
    }
}

int EikonalRefr2Buf_ex(const float* surface, const float* velocity, const CRectR& frame, const CSizeN& size,
                       const float* givenTimes, float* out) {
    IsotropicStep step{velocity, size.cx};
    return MarchAboveSurface(surface, givenTimes, frame, size, out, step);
}

float* EikonalRefr_ex(const float* surface, const float* velocity, const CRectR& frame, const CSizeN& size,
                      const float* givenTimes) {
    if (size.cx < 2 || size.cy < 2) return nullptr;
    float* out = new (std::nothrow) float[static_cast<size_t>(size.cx) * size.cy];
    if (!out) return nullptr;
    if (!EikonalRefr2Buf_ex(surface, velocity, frame, size, givenTimes, out)) {
        delete[] out;
        return nullptr;
    }
    return out;
}
