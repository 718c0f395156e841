// Slowness relation of a tilted transversely isotropic node and the local
// solvers built on it, shared by the box solver and the upward row march.
#pragma once

namespace aniso {

// A time not yet computed, and the minimum of a side that cannot move.
constexpr double kSentinel = 5000.0;
// Local solutions at or above this are failures.
constexpr double kFailed = 4000.0;

// Second velocity of a node: its own, or 0.7 times the first where that is
// not positive.
inline double SecondVelocity(double w, double v) {
    return w > 0.0 ? w : 0.7 * v;
}

// Psi(a, b) = a^2 + r b^2 + k4 a^2 b^2 - inv in the axial (a) and transverse
// (b) slowness components; Psi > 0 lies outside the slowness curve.
struct Relation {
    double r, k4, inv;

    // The medium's relation: the first-velocity form (w2 = 0) or the
    // second-velocity form; the quartic coefficient always takes v.
    static Relation Of(double v2, double w2, double eps, double delta) {
        if (w2 > 0.0) return {1.0, 2.0 * (eps - delta) * v2, 1.0 / w2};
        return {1.0 + 2.0 * eps, -2.0 * (eps - delta) * v2, 1.0 / v2};
    }
    double Value(double a, double b) const { return a * a + r * b * b + k4 * a * a * b * b - inv; }
    double Da(double a, double b) const { return 2.0 * a + 2.0 * k4 * a * b * b; }
    double Db(double a, double b) const { return 2.0 * r * b + 2.0 * k4 * a * a * b; }
};

// Slowness (a, b) on the curve whose gradient (the ray) is parallel to (da, db),
// by Newton steps from the start (a, b). Scales the start by 1.0001 up to
// maxScalings times until it lies on or outside the curve; with strict, a
// start still inside or a vanishing Jacobian fails, otherwise the iteration
// stops early there and succeeds.
bool RayDirectionSolve(const Relation& rel, double da, double db, double& a, double& b, int maxScalings,
                       int newtonSteps, bool strict);

// Slowness component along the advance from the backward and forward
// tangential candidates (per metre); kSentinel when every solve fails. The
// axis (g, h) is that of the forward frame of the advance; w is the second
// velocity (0 without one). `used` receives the tangential value behind the
// result.
double UpwindSlowness(bool alongX, double backward, double forward, double v, double w, double eps,
                      double delta, double g, double h, double& used);

} // namespace aniso
