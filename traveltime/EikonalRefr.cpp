// Upward row marching from the times given on the bottom row: every row is
// computed from the one below it with Heun sub-steps of the eikonal equation.
#include <algorithm>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "traveltime/EikonalBox.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/Traveltime.h"

using namespace eikonal;

namespace {
// Both solvers load padded grids, march from the bottom input row to the top with eikonalUp, and
// copy the times back out. They differ in the output: one returns a new grid, the other overwrites
// the given times and marks cells of negative velocity as unreached. Given times matter on the
// bottom row, where the march starts, and above cells of negative velocity, where they are kept.
constexpr int kSubSteps = 4;

// Working grids of the march: velocities as given (the sign carries meaning),
// border 0; times as given (0 without a grid), border unreached.
void LoadGrids(BoxGrid& g, const float* velocity, const float* givenTimes) {
    const size_t cells = static_cast<size_t>(g.nxp) * g.nzp;
    std::fill(g.velocity, g.velocity + cells, 0.0);
    std::fill(g.time, g.time + cells, kUnreached);
    for (int j = 0; j < g.nz; ++j) {
        const size_t in = static_cast<size_t>(j) * g.nx;
        const size_t work = static_cast<size_t>(j + 2) * g.nxp + 2;
        for (int i = 0; i < g.nx; ++i) {
            g.velocity[work + i] = velocity[in + i];
            // Without given times the bottom row starts at 0 throughout, so the front leaves the
            // whole row at once.
            g.time[work + i] = givenTimes ? givenTimes[in + i] : 0.0;
        }
    }
}

void MarchAllRows(BoxGrid& g) {
    // The order matters, since each call reads the row that the previous one wrote. With nz = 3
    // the calls take rows 4, 3 and 2 and write rows 3, 2 and 1; row 1 is padding and is not copied
    // out.
    for (int r = g.nz + 1; r >= 2; --r)
        eikonalUp(r, g.nxp, g.nzp, g.time, g.velocity, g.dx, g.dz, g.lineA, g.lineB, kSubSteps);
}
} // namespace

// Computes row r - 1 from row r, using the velocities of row r for the whole step. Needs r >= 1
// and lines of at least nxp values.
int eikonalUp(int r, int nxp, int /*nzp*/, double* time, double* velocity, double dx, double dz,
              double* lineA, double* lineB, int n) {
    const double h = dz / n;
    const double* V = velocity + static_cast<size_t>(r) * nxp;
    const double* from = time + static_cast<size_t>(r) * nxp;
    double* above = time + static_cast<size_t>(r - 1) * nxp;
    double* A = lineA;
    double* B = lineB;
    for (int k = 0; k < nxp; ++k) {
        A[k] = from[k];
        B[k] = kUnreached;
    }
    A[0] = A[1] = A[nxp - 2] = A[nxp - 1] = kUnreached;
    // Each sub-step fills B completely before A changes, because the second slope is taken across
    // neighbours in B. With A = 1.000 and increments 0.010 and 0.012, B is 1.010 and the new A is
    // 0.5 * (1.000 + 1.010 + 0.012) = 1.011.
    for (int step = 0; step < n; ++step) {
        for (int k = 2; k <= nxp - 3; ++k)
            if (V[k] > 0.0) B[k] = A[k] + StepIncrement(h, V[k], LimitedUpwind(A, k), dx);
        for (int k = 0; k < nxp; ++k) {
            if (V[k] == 0.0)
                A[k] = kUnreached; // a zero velocity stops the front
            else if (V[k] < 0.0)
                A[k] = above[k]; // a negative one keeps the given time above
            else
                A[k] = 0.5 * (A[k] + B[k] + StepIncrement(h, V[k], LimitedUpwind(B, k), dx));
        }
    }
    // The row above is written only now, as the negative-velocity branch reads its given times in
    // every sub-step.
    std::copy(A, A + nxp, above);
    return 1;
}

float* EikonalRefr(const float* velocity, const CRectR& frame, const CSizeN& size, const float* givenTimes) {
    BoxGrid g;
    if (!g.Allocate(frame, size, false)) return nullptr;
    float* out = NewOutputGrid(g.nx, g.nz);
    if (!out) return nullptr;
    fprotect(true);

    LoadGrids(g, velocity, givenTimes);
    MarchAllRows(g);
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i)
            out[static_cast<size_t>(j) * g.nx + i] =
                static_cast<float>(g.time[static_cast<size_t>(j + 2) * g.nxp + i + 2]);
    // Unlike BoxGrid::WriteTimes, this leaves unreached times as large values instead of turning
    // them into 0.
    return out;
}

int EikonalRefr2Buf(const float* velocity, const CRectR& frame, const CSizeN& size, float* times) {
    BoxGrid g;
    if (!g.Allocate(frame, size, false)) return 0;
    fprotect(true);

    LoadGrids(g, velocity, times);
    MarchAllRows(g);
    for (int j = 0; j < g.nz; ++j)
        for (int i = 0; i < g.nx; ++i) {
            const size_t in = static_cast<size_t>(j) * g.nx + i;
            // The sign is read from the caller's velocities at the cell itself, so even a
            // bottom-row time that started the march is replaced here.
            times[in] = velocity[in] < 0.0f
                            ? static_cast<float>(kUnreached)
                            : static_cast<float>(g.time[static_cast<size_t>(j + 2) * g.nxp + i + 2]);
        }
    return 1;
}
