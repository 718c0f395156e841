// Local solvers of the tilted transversely isotropic slowness relation: the
// slowness component along an advance from the tangential one, the slowness
// of a given ray direction, and the upwind choice between one-sided candidates.
#include <cmath>

#include "traveltime/AnisotropicLocal.h"
#include "traveltime/Traveltime.h"

using namespace aniso;

namespace {
// Newton steps of the tangential solve at every call.
constexpr int kTangentialNewton = 2;

// Psi and its gradient at p = (px, pz) for the axis (g, h).
struct Evaluation {
    double psi, dpx, dpz;
};

Evaluation Evaluate(const Relation& rel, double px, double pz, double g, double h) {
    const double a = g * px + h * pz, b = h * px - g * pz;
    const double da = rel.Da(a, b), db = rel.Db(a, b);
    return {rel.Value(a, b), da * g + db * h, da * h - db * g};
}

// The tangential solve of slownessX (alongX) and slownessZ: u is the sought
// component, q the given one.
bool TangentialSolve(bool alongX, double& u, double q, double& dPsiDu, double& dPsiDq, double& psi, double v2,
                     double w2, double eps, double delta, double g, double h, int newtonSteps) {
    const double V2 = w2 > 0.0 ? w2 : v2;
    if (V2 * q * q > 25.0) return false;
    const Relation rel = Relation::Of(v2, w2, eps, delta);

    // Larger root of the quadratic part of Psi in u.
    const bool second = w2 > 0.0;
    const double r = second ? 1.0 : 1.0 + 2.0 * eps;
    const double e = second ? 0.0 : eps;
    const double A = alongX ? g * g + r * h * h : r * g * g + h * h;
    const double other = alongX ? r * g * g + h * h : g * g + r * h * h;
    if (A == 0.0) {
        u = alongX ? 1e-5 : 1e-4;
    } else {
        const double D = 4.0 * e * e * g * g * h * h * q * q - (other * q * q - 1.0 / V2) * A;
        u = D > 0.0 ? (2.0 * e * g * h * q + std::sqrt(D)) / A : 2.0 * e * g * h * q / A;
    }

    auto at = [&](double value) {
        const Evaluation ev = alongX ? Evaluate(rel, value, q, g, h) : Evaluate(rel, q, value, g, h);
        psi = ev.psi;
        dPsiDu = alongX ? ev.dpx : ev.dpz;
        dPsiDq = alongX ? ev.dpz : ev.dpx;
    };
    at(u);
    for (int i = 0; i < 100 && !(dPsiDu > 0.0 && psi >= 0.0); ++i)
        at(u += 1e-4);
    for (int step = 0; step < newtonSteps; ++step) {
        if (step > 0) at(u);
        if (dPsiDu == 0.0) return true;
        if (dPsiDu < 0.0 || psi < -1e-4) return false;
        u -= psi / dPsiDu;
    }
    return true;
}
} // namespace

bool aniso::RayDirectionSolve(const Relation& rel, double da, double db, double& a, double& b,
                              int maxScalings, int newtonSteps, bool strict) {
    for (int i = 0; i < maxScalings && rel.Value(a, b) < 0.0; ++i) {
        a *= 1.0001;
        b *= 1.0001;
    }
    if (strict && rel.Value(a, b) < 0.0) return false;
    for (int step = 0; step < newtonSteps; ++step) {
        // F = Psi, G = da dPsi/db - db dPsi/da: on the curve with the gradient along (da, db).
        const double F = rel.Value(a, b), Fa = rel.Da(a, b), Fb = rel.Db(a, b);
        const double Faa = 2.0 + 2.0 * rel.k4 * b * b;
        const double Fab = 4.0 * rel.k4 * a * b;
        const double Fbb = 2.0 * rel.r + 2.0 * rel.k4 * a * a;
        const double G = da * Fb - db * Fa;
        const double Ga = da * Fab - db * Faa, Gb = da * Fbb - db * Fab;
        const double det = Fa * Gb - Fb * Ga;
        if (det == 0.0) return !strict;
        a += (G * Fb - F * Gb) / det;
        b += (F * Ga - G * Fa) / det;
    }
    return true;
}

bool slownessX(double& px, double& pz, double& dPsiDpx, double& dPsiDpz, double& psi, double v2, double w2,
               double eps, double delta, double g, double h, int newtonSteps) {
    return TangentialSolve(true, px, pz, dPsiDpx, dPsiDpz, psi, v2, w2, eps, delta, g, h, newtonSteps);
}

bool slownessZ(double& px, double& pz, double& dPsiDpx, double& dPsiDpz, double& psi, double v2, double w2,
               double eps, double delta, double g, double h, int newtonSteps) {
    return TangentialSolve(false, pz, px, dPsiDpz, dPsiDpx, psi, v2, w2, eps, delta, g, h, newtonSteps);
}

bool maxSlowness(double& px, double& pz, double dirX, double dirZ, double&, double&, double& psi, double v,
                 double w, double eps, double delta, double g, double h, int) {
    const bool second = w > 0.0;
    const double V = second ? w : v;
    if (!(V > 0.0)) return false;
    // a^2 + r b^2 - k a^2 b^2 = 1 / V^2 with k from V itself.
    const double k = second ? 2.0 * (delta - eps) * V * V : 2.0 * (eps - delta) * V * V;
    const Relation rel{second ? 1.0 : 1.0 + 2.0 * eps, -k, 1.0 / (V * V)};
    const double da = g * dirX + h * dirZ, db = h * dirX - g * dirZ;
    double a = da / V, b = db / V;
    if (!RayDirectionSolve(rel, da, db, a, b, 9999, 5, true)) return false;
    psi = rel.Value(a, b);
    px = h * b + g * a;
    pz = -g * b + h * a;
    return true;
}

double aniso::UpwindSlowness(bool alongX, double backward, double forward, double v, double w, double eps,
                             double delta, double g, double h, double& used) {
    const double v2 = v * v, w2 = w * w;
    double m = kSentinel;
    used = 0.0;
    double u = 0.0, dU, dQ, psi;
    auto solve = [&](double q) {
        return alongX
                   ? TangentialSolve(true, u, q, dU, dQ, psi, v2, w2, eps, delta, g, h, kTangentialNewton)
                   : TangentialSolve(false, u, q, dU, dQ, psi, v2, w2, eps, delta, g, h, kTangentialNewton);
    };
    // A candidate is upwind when the ray it gives runs away from its side.
    if (solve(backward) && dQ >= 0.0 && u > 0.0) {
        m = u;
        used = backward;
    }
    if (solve(forward) && dQ <= 0.0 && u > 0.0) {
        used = forward;
        if (u < m) m = u;
    }
    if (m > kFailed) {
        // Fall back to the ray along the advance, or along the line when a
        // tangential candidate is steeper than the velocity allows.
        double dirX = alongX ? 1.0 : 0.0, dirZ = alongX ? 0.0 : 1.0;
        if (backward * v < -1.0 || forward * v < -1.0) {
            dirX = alongX ? 0.0 : -1.0;
            dirZ = alongX ? -1.0 : 0.0;
        }
        if (backward * v > 1.0 || forward * v > 1.0) {
            dirX = alongX ? 0.0 : 1.0;
            dirZ = alongX ? 1.0 : 0.0;
        }
        double px, pz, unused1, unused2;
        if (maxSlowness(px, pz, dirX, dirZ, unused1, unused2, psi, v, w, eps, delta, g, h, 0)) {
            m = alongX ? px : pz;
            used = alongX ? pz : px;
        }
    }
    return m;
}

bool upwindX(double& px, double& pzUsed, double backward, double forward, double v, double w, double eps,
             double delta, double g, double h, int) {
    px = UpwindSlowness(true, backward, forward, v, w, eps, delta, g, h, pzUsed);
    return px < kFailed;
}

bool upwindZ(double& pxUsed, double& pz, double backward, double forward, double v, double w, double eps,
             double delta, double g, double h, int) {
    pz = UpwindSlowness(false, backward, forward, v, w, eps, delta, g, h, pxUsed);
    return pz < kFailed;
}

bool maxXslowness(double& px, double& pz, double& dPsiDpx, double& dPsiDpz, double& psi, double v, double w,
                  double eps, double delta, double g, double h, int) {
    const bool second = w > 0.0;
    const double V = second ? w : v;
    const Relation rel = Relation::Of(v * v, second ? w * w : 0.0, eps, delta);
    if (!(V > 0.0)) return false;
    pz = 0.0;
    px = 1.0 / (V * std::sqrt(rel.r * h * h + g * g));
    Evaluation ev = Evaluate(rel, px, pz, g, h);
    for (int i = 0; i < 100 && !(ev.dpx > 0.0 && ev.psi >= 0.0); ++i)
        ev = Evaluate(rel, px += 1e-4, pz, g, h);
    for (int step = 0; step < 4; ++step) {
        // Newton on {Psi = 0, dPsi/dpz = 0}: the point of largest px.
        const double a = g * px + h * pz, b = h * px - g * pz;
        const double Faa = 2.0 + 2.0 * rel.k4 * b * b;
        const double Fab = 4.0 * rel.k4 * a * b;
        const double Fbb = 2.0 * rel.r + 2.0 * rel.k4 * a * a;
        const double hxz = g * h * Faa + (h * h - g * g) * Fab - g * h * Fbb;
        const double hzz = h * h * Faa - 2.0 * g * h * Fab + g * g * Fbb;
        const double det = ev.dpx * hzz - ev.dpz * hxz;
        if (det == 0.0) break;
        const double nextPx = px + (ev.dpz * ev.dpz - ev.psi * hzz) / det;
        const double nextPz = pz + (ev.psi * hxz - ev.dpz * ev.dpx) / det;
        if (nextPx <= 0.0) break;
        px = nextPx;
        pz = nextPz;
        ev = Evaluate(rel, px, pz, g, h);
    }
    dPsiDpx = ev.dpx;
    dPsiDpz = ev.dpz;
    psi = ev.psi;
    return ev.dpx > 0.0 && ev.psi >= 0.0;
}
