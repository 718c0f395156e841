// Isotropic upward march above a reflecting surface in quarter-row steps.
#include <cstddef>

#include "traveltime/EikonalScheme.h"
#include "traveltime/RowMarch.h"
#include "traveltime/Traveltime.h"

using namespace eikonal;

namespace {
// Supplies the isotropic part of the upward march: the shared row march drives this object, which
// keeps one row of velocities in a padded line and passes it to eikonal_1_step_up for each step.
// Both solvers wrap the caller's velocities in such an object without copying them, so that array
// must outlive the call. Bind has to run before LoadRow, since line is null until then.
struct IsotropicStep {
    static constexpr int kLines = 1;
    const float* velocity;
    int nx;
    double* line = nullptr;

    void Bind(double* lines, int W) {
        line = lines;
        // Set once is enough, because LoadRow writes only the nx input positions.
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
    // The lambda supplies only the local physics, the increment for position k from the upwind
    // difference of whichever line u it is handed. It returns true for every k.
    StepUpQuarterRow(z, W, target, velocity, h, dx, lineA, lineP, surfaceLine,
                     [&](const double* u, int k, double& inc) {
                         inc = StepIncrement(h, velocity[k], LimitedUpwind(u, k), dx);
                         return true;
                     });
}

int EikonalRefr2Buf_ex(const float* surface, const float* velocity, const CRectR& frame, const CSizeN& size,
                       const float* givenTimes, float* out) {
    // The column count is needed to find row j at j * nx in the flat velocity array.
    IsotropicStep step{velocity, size.cx};
    return MarchAboveSurface(surface, givenTimes, frame, size, out, step);
}

float* EikonalRefr_ex(const float* surface, const float* velocity, const CRectR& frame, const CSizeN& size,
                      const float* givenTimes) {
    IsotropicStep step{velocity, size.cx};
    return MarchIntoNewGrid(surface, givenTimes, frame, size, step);
}
