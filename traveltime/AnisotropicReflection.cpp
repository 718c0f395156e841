// Upward row march above a reflecting surface in a tilted transversely
// isotropic medium: the isotropic march with anisotropic quarter-row steps.
#include <cmath>
#include <cstddef>

#include "traveltime/AnisotropicLocal.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/RowMarch.h"
#include "traveltime/Traveltime.h"

using namespace aniso;
using namespace eikonal;

namespace {
// Increment over h at position k of line u, false when the local solve fails.
bool UpwardIncrement(const double* u, int k, double h, double dx, const double* v, const double* w,
                     const double* eps, const double* delta, const double* s, const double* c, double& inc) {
    // With eps and delta both zero the relation is the circle a^2 + b^2 = 1/V^2, so the tilt drops
    // out and the isotropic increment applies without a Newton solve.
    if (eps[k] == 0.0 && delta[k] == 0.0) {
        // A null w and a zero entry in w differ: null keeps v, while w[k] = 0 with v[k] = 2000
        // gives 1400.
        const double Vn = w ? SecondVelocity(w[k], v[k]) : v[k];
        inc = StepIncrement(h, Vn, LimitedUpwind(u, k), dx);
        return true;
    }
    double qb, qf;
    EnoDifferences(u, k, qb, qf);
    // An upward step is an advance toward negative z: the axis is mirrored
    // so that the local solver works in the frame of a forward advance.
    double used;
    // Dividing by dx turns the differences into slownesses per metre, the unit the solver compares
    // with 1/v. Passing 0 for the second velocity selects the first-velocity form of the relation.
    const double m = UpwindSlowness(false, qb / dx, qf / dx, v[k], w ? SecondVelocity(w[k], v[k]) : 0.0,
                                    eps[k], delta[k], -s[k], c[k], used);
    // Written even on failure, when m is kSentinel and inc becomes 5000 h, so inc counts only if
    // the result is true.
    inc = m * h;
    return m < kFailed;
}

// Row policy handed to the march: Bind must come before LoadRow, and LoadRow before Up. It owns
// neither the grids nor the lines.
struct AnisotropicStep {
    static constexpr int kLines = 6;
    const float *v, *w, *eps, *delta, *theta;
    int nx;
    double *lv = nullptr, *lw = nullptr, *le = nullptr, *ld = nullptr, *ls = nullptr, *lc = nullptr;

    // Splits one buffer of at least kLines * W doubles into consecutive lines.
    void Bind(double* lines, int W) {
        double** all[] = {&lv, &lw, &le, &ld, &ls, &lc};
        for (int i = 0; i < kLines; ++i) {
            *all[i] = lines + i * W;
            // LoadRow writes only the nx cells after the padding, so the padding keeps these
            // zeros.
            std::fill(*all[i], *all[i] + W, 0.0);
        }
        // Must follow the loop, which has just set lw; the null then travels through Up to
        // UpwardIncrement.
        if (!w) lw = nullptr;
    }
    void LoadRow(int j) {
        const size_t row = static_cast<size_t>(j) * nx;
        const double pi = std::acos(-1.0);
        for (int i = 0; i < nx; ++i) {
            const int k = i + kLinePad;
            lv[k] = v[row + i];
            if (lw) lw[k] = w[row + i];
            le[k] = eps[row + i];
            ld[k] = delta[row + i];
            // Degrees to radians with the sign turned: theta = 30 gives ls = -0.5 and lc = 0.866,
            // and UpwardIncrement negates the sine again to 0.5.
            const double angle = -theta[row + i] * pi / 180.0;
            ls[k] = std::sin(angle);
            lc[k] = std::cos(angle);
        }
    }
    void Up(double z, int W, double* target, double dx, double h, double* A, double* P,
            const double* surface) {
        anisotropic_eikonal_1_step_up(z, W, target, lv, lw, le, ld, ls, lc, dx, h, A, P, surface);
    }
};
} // namespace

void anisotropic_eikonal_1_step_up(double z, int n, double* target, const double* v, const double* w,
                                   const double* eps, const double* delta, const double* s, const double* c,
                                   double dx, double h, double* lineA, double* lineP,
                                   const double* surfaceLine) {
    StepUpQuarterRow(z, n, target, v, h, dx, lineA, lineP, surfaceLine,
                     [&](const double* u, int k, double& inc) {
                         return UpwardIncrement(u, k, h, dx, v, w, eps, delta, s, c, inc);
                     });
}

int AnisotropicEikonalReflection2Buf(const float* surface, const float* v, const float* w, const float* eps,
                                     const float* delta, const float* theta, const float* givenTimes,
                                     const CRectR& frame, const CSizeN& size, float* out) {
    // Filled by position, so the order of the struct's first six fields matters.
    AnisotropicStep step{v, w, eps, delta, theta, size.cx};
    return MarchAboveSurface(surface, givenTimes, frame, size, out, step);
}

float* AnisotropicEikonalReflection(const float* surface, const float* v, const float* w, const float* eps,
                                    const float* delta, const float* theta, const float* givenTimes,
                                    const CRectR& frame, const CSizeN& size) {
    AnisotropicStep step{v, w, eps, delta, theta, size.cx};
    return MarchIntoNewGrid(surface, givenTimes, frame, size, step);
}
