// First-arrival times in a tilted transversely isotropic medium: straight-ray
// seeding around the source, then the expanding box of the isotropic solver
// with anisotropic local updates.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "traveltime/AnisotropicLocal.h"
#include "traveltime/EikonalBox.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/Traveltime.h"

using namespace aniso;

namespace {
// The seeded square reaches this many nodes to each side of the source, 23 by 23 nodes unless the
// grid edge cuts it.
constexpr int kSeedHalfWidth = 11;
// A side moves one grid line in this many steps, so a 10 m spacing is crossed in steps of 2.5 m.
constexpr int kSubSteps = 4;
// Isotropic seeding needs a velocity above this.
constexpr double kSeedVelocity = 300.0;
// Lines whose three values around a position all exceed this are unreached.
constexpr double kUnreachedLine = 1000.0;

// The padded parameter grids of one call.
struct Medium {
    // Each grid has U * V cells with the same indexing as T. w is null when there is no second
    // velocity; s and c are the sine and cosine of the symmetry axis.
    const double *v, *w, *eps, *delta, *s, *c;
};

// One side advance: the current line is column `line` (alongX) or row `line`;
// it moves toward negative coordinates when `backward`.
void AdvanceSide(bool alongX, bool backward, int line, int first, int last, int U, int V, double* T,
                 const Medium& m, double dx, double dz, double* work, int n, bool skipUnreached) {
    // The geometry is reduced to index arithmetic so one routine serves four sides: node i of the
    // current line is base + i * stride, and next is the same node one line further out. With U =
    // 10, moving column 4 backward reads 4 + 10i and writes 3 + 10i. Here across is the node
    // spacing along the line and h the length of one substep.
    const int length = alongX ? V : U;
    const ptrdiff_t stride = alongX ? U : 1;
    const ptrdiff_t base = alongX ? line : static_cast<ptrdiff_t>(line) * U;
    const ptrdiff_t next = base + (backward ? -1 : 1) * (alongX ? 1 : U);
    const double across = alongX ? dz : dx;
    const double h = (alongX ? dx : dz) / n;
    // The work array must hold two lines of max(U, V) values: A is the current solution and B the
    // predicted one.
    double* A = work;
    double* B = work + std::max(U, V);
    for (int i = 0; i < length; ++i) {
        // Positions outside the box edge get kSentinel, so differences at the ends of the line do
        // not pick up times from outside first..last.
        A[i] = i >= first && i <= last ? T[base + i * stride] : kSentinel;
        B[i] = kSentinel;
    }

    // Increment over h at position i from the line u; false when the local
    // solve fails. A backward advance mirrors the axis across the advance.
    auto increment = [&](const double* u, int i, double& inc) {
        // The medium is sampled on the starting line for each substep, not interpolated toward the
        // next line.
        const ptrdiff_t cell = base + i * stride;
        const double v = m.v[cell];
        double qb, qf;
        eikonal::EnoDifferences(u, i, qb, qf);
        qb /= across;
        qf /= across;
        if (m.eps[cell] == 0.0 && m.delta[cell] == 0.0) {
            const double Vn = m.w ? SecondVelocity(m.w[cell], v) : v;
            const double G = eikonal::UpwindSlope(qb, -qf);
            // Isotropic eikonal equation solved for the advance direction. With h = 5, Vn = 2000
            // and G = 0.0003, the terms are 0.0025 and 0.0015, giving an increment of 0.002. Where
            // the slope along the line alone exceeds the slowness, the maximum with 0 avoids the
            // root of a negative number.
            inc = std::sqrt(std::max(0.0, (h / Vn) * (h / Vn) - (G * h) * (G * h)));
            return true;
        }
        double g = m.s[cell], hc = m.c[cell];
        // Flipping one component is enough for either mirror, since (s, -c) and (-s, c) describe
        // the same axis line.
        if (backward && alongX) hc = -hc;
        if (backward && !alongX) g = -g;
        const double w = m.w ? SecondVelocity(m.w[cell], v) : 0.0;
        double used;
        const double slowness = UpwindSlowness(alongX, qb, qf, v, w, m.eps[cell], m.delta[cell], g, hc, used);
        inc = slowness * h;
        return slowness < kFailed;
    };
    // Looks one node to both sides, so first must be at least 1 and last at most length - 2; the
    // limits in the four eikonal functions keep the box within that.
    auto unreached = [&](int i) {
        return skipUnreached && A[i - 1] > kUnreachedLine && A[i] > kUnreachedLine &&
               A[i + 1] > kUnreachedLine;
    };

    // Each substep is a predictor-corrector pair (Heun's method): B is A plus the increment found
    // from A, then A moves by the mean of the increments found from A and from B. Example: A = 1,
    // increments 0.002 and 0.0022, so B = 1.002 and the new A = 1.0021.
    for (int step = 0; step < n; ++step) {
        for (int i = first; i <= last; ++i) {
            if (unreached(i) || !(m.v[base + i * stride] > 0.0)) continue;
            double inc;
            // A failed local solve leaves the node at its previous time rather than spreading a
            // bad value.
            B[i] = increment(A, i, inc) ? A[i] + inc : A[i];
        }
        for (int i = first; i <= last; ++i) {
            if (unreached(i)) continue;
            // Nodes without velocity, such as the padding, are set to kSentinel so that no time
            // travels through them.
            if (!(m.v[base + i * stride] > 0.0)) {
                A[i] = kSentinel;
                continue;
            }
            double inc;
            // Slopes are taken from B, so overwriting A in place does not disturb the slope at the
            // next node. If the corrector fails, the prediction stands.
            A[i] = increment(B, i, inc) ? 0.5 * (A[i] + B[i] + inc) : B[i];
        }
    }
    for (int i = first; i <= last; ++i)
        T[next + i * stride] = A[i];
}

// Straight-ray time from the source over (ex, ez) at the averaged node
// parameters; false where the node cannot be seeded.
bool SeedTime(double ex, double ez, double v, double w, bool hasSecond, double eps, double delta, double g,
              double h, bool alwaysAnisotropic, double& t) {
    const double r = std::sqrt(ex * ex + ez * ez);
    // At the source itself the time is 0 whatever the velocity, and the divisions by r below are
    // avoided.
    if (r < 1e-8) {
        t = 0.0;
        return true;
    }
    if (alwaysAnisotropic || eps != 0.0 || delta != 0.0) {
        if (!(w > 0.0)) return false;
        const Relation rel = Relation::Of(v * v, hasSecond ? w * w : 0.0, eps, delta);
        // da and db are the offsets along and across the symmetry axis. a and b start as the
        // slowness of an isotropic ray of speed w, for which da * a + db * b equals r / w; the
        // time is that same product after the solve.
        const double da = g * ex + h * ez, db = h * ex - g * ez;
        double a = da / (r * w), b = db / (r * w);
        RayDirectionSolve(rel, da, db, a, b, 10000, 5, false);
        t = std::fabs(da * a + db * b);
        return true;
    }
    // The negated test also turns away a NaN. A rejected node keeps the kSentinel that SeedBox
    // filled in.
    if (!(w > kSeedVelocity)) return false;
    t = r / w;
    return true;
}

// Resets T to kSentinel, places the seed box around the source and gives its nodes straight-ray
// times. The box edges are outputs, inclusive, from which the expansion continues. On false, T has
// already been cleared and the edges have been set, but no node is seeded.
bool SeedBox(bool alwaysAnisotropic, double* T, int U, int rows, double xs, double zs, double dx, double dz,
             double x0, double z0, const double* v, const double* w, const double* eps, const double* delta,
             const double* s, const double* c, int half, int& left, int& top, int& right, int& bottom) {
    std::fill(T, T + static_cast<size_t>(U) * rows, kSentinel);
    // The box centres on the node nearest to the source.
    const int cs = eikonal::TruncIndex((xs - x0) / dx + 0.5);
    const int rs = eikonal::TruncIndex((zs - z0) / dz + 0.5);
    // Columns 2 to U - 3 and rows 2 to rows - 3 are the real nodes inside the two-cell padding, so
    // the box is clipped to them.
    left = std::max(cs - half, 2);
    right = std::min(cs + half, U - 3);
    top = std::max(rs - half, 2);
    bottom = std::min(rs + half, rows - 3);
    // Requires five nodes in each direction: left = 2 passes with right = 6 but not with right =
    // 5. A source far outside the grid fails here too, as clipping leaves the edges crossed.
    if (left + 3 >= right || top + 3 >= bottom) return false;

    // Parameters are averaged with the source's column, taken inside the grid.
    const int centre = std::min(std::max(cs, 2), U - 3);
    for (int j = top; j <= bottom; ++j)
        for (int k = left; k <= right; ++k) {
            const size_t node = static_cast<size_t>(j) * U + k;
            const size_t mid = static_cast<size_t>(j) * U + centre;
            const double vm = 0.5 * (v[node] + v[mid]);
            double wm = vm;
            if (w) {
                wm = 0.5 * (w[node] + w[mid]);
                // An unusable second velocity falls back to a fraction of the first, so vm = 3000
                // gives 2100. Without a second grid, wm simply equals vm.
                if (!(wm > 0.0)) wm = 0.7 * vm;
            }
            const double em = 0.5 * (eps[node] + eps[mid]), dm = 0.5 * (delta[node] + delta[mid]);
            double t;
            // The axis comes from the node itself, unaveraged, unlike the other parameters.
            if (SeedTime(x0 + k * dx - xs, z0 + j * dz - zs, vm, wm, w != nullptr, em, dm, s[node], c[node],
                         alwaysAnisotropic, t))
                T[node] = t;
        }
    return true;
}

// Padded copy of an input grid with a border of 0; velocities below 0.001 m/s
// (or not numbers) become 0 too.
void Pad(const float* in, int nx, int nz, double* out, bool isVelocity) {
    // Input node (i, j) lands at (i + 2, j + 2). With nx = 5, U is 9 and the first input value
    // goes to index 20. Thomsen-type parameters are passed with isVelocity false so that negative
    // values survive.
    const int U = nx + 4;
    std::fill(out, out + static_cast<size_t>(U) * (nz + 4), 0.0);
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            const double value = in[static_cast<size_t>(j) * nx + i];
            out[static_cast<size_t>(j + 2) * U + i + 2] = isVelocity && !(value >= 0.001) ? 0.0 : value;
        }
}
} // namespace

// Seeding used by AnisotropicEikonal: nodes whose averaged eps and delta are both zero take the
// plain r / w time and must exceed kSeedVelocity.
bool zapA(double* T, int U, int rows, double xs, double zs, double dx, double dz, double x0, double z0,
          const double* v, const double* w, const double* eps, const double* delta, const double* s,
          const double* c, int half, int& left, int& top, int& right, int& bottom) {
    return SeedBox(false, T, U, rows, xs, zs, dx, dz, x0, z0, v, w, eps, delta, s, c, half, left, top, right,
                   bottom);
}

// Seeds through the anisotropic solve even where eps and delta are zero, so kSeedVelocity does not
// apply and a positive velocity is enough.
bool zapA2(double* T, int U, int rows, double xs, double zs, double dx, double dz, double x0, double z0,
           const double* v, const double* w, const double* eps, const double* delta, const double* s,
           const double* c, int half, int& left, int& top, int& right, int& bottom) {
    return SeedBox(true, T, U, rows, xs, zs, dx, dz, x0, z0, v, w, eps, delta, s, c, half, left, top, right,
                   bottom);
}

// Moves the left edge out by one column and returns 1, or returns 0 with nothing changed at the
// limit. AdvanceSide needs the old edge, so left is decremented afterwards. The edge stops at
// column 1, leaving column 0 as a neighbour that can be read.
int eikonalX1A(int& left, int top, int, int bottom, int U, int V, double* T, const double* v, const double* w,
               const double* eps, const double* delta, const double* s, const double* c, double dx, double dz,
               double* work, int n) {
    if (left < 2) return 0;
    AdvanceSide(true, true, left, top, bottom, U, V, T, {v, w, eps, delta, s, c}, dx, dz, work, n, true);
    --left;
    return 1;
}

// Mirror case on the right: the edge stops at U - 2, so column U - 1 remains readable.
int eikonalX2A(int, int top, int& right, int bottom, int U, int V, double* T, const double* v,
               const double* w, const double* eps, const double* delta, const double* s, const double* c,
               double dx, double dz, double* work, int n) {
    if (right >= U - 2) return 0;
    AdvanceSide(true, false, right, top, bottom, U, V, T, {v, w, eps, delta, s, c}, dx, dz, work, n, false);
    ++right;
    return 1;
}

// Row version: the line runs from left to right inclusive, and top stops at 1.
int eikonalZ1A(int left, int& top, int right, int, int U, int V, double* T, const double* v, const double* w,
               const double* eps, const double* delta, const double* s, const double* c, double dx, double dz,
               double* work, int n) {
    if (top < 2) return 0;
    AdvanceSide(false, true, top, left, right, U, V, T, {v, w, eps, delta, s, c}, dx, dz, work, n, false);
    --top;
    return 1;
}

// V is the number of rows, and bottom stops at V - 2.
int eikonalZ2A(int left, int, int right, int& bottom, int U, int V, double* T, const double* v,
               const double* w, const double* eps, const double* delta, const double* s, const double* c,
               double dx, double dz, double* work, int n) {
    if (bottom >= V - 2) return 0;
    AdvanceSide(false, false, bottom, left, right, U, V, T, {v, w, eps, delta, s, c}, dx, dz, work, n, false);
    ++bottom;
    return 1;
}

// Pads the inputs, seeds the source area, grows the box side by side and crops the padding. w may
// be null; theta is in degrees. The result is an nx by nz array that the caller must release with
// delete[]. Null is returned for too small a grid, a failed allocation or a source that cannot be
// seeded.
float* AnisotropicEikonal(const float* v, const float* w, const float* eps, const float* delta,
                          const float* theta, const CRectR& frame, const CSizeN& size,
                          const CPointR& source) {
    const int nx = size.cx, nz = size.cy;
    // Protects the divisions by nx - 1 and nz - 1 below. Grids of two to four nodes in a direction
    // pass here but are refused by zapA.
    if (nx < 2 || nz < 2) return nullptr;
    const int U = nx + 4, V = nz + 4;
    const size_t cells = static_cast<size_t>(U) * V;
    // The size must match the pointer layout below, where work starts at 8 * cells and needs two
    // lines of the longer side.
    auto block = eikonal::TryAllocate<double>(8 * cells + 2 * static_cast<size_t>(std::max(U, V)));
    if (!block) return nullptr;
    float* out = eikonal::NewOutputGrid(nx, nz);
    if (!out) return nullptr;
    fprotect(true);

    double* pv = block.get();
    double* pw = pv + cells;
    double* pe = pw + cells;
    double* pd = pe + cells;
    double* ps = pd + cells;
    double* pc = ps + cells;
    double* T = pc + cells;
    double* work = T + 2 * cells;
    Pad(v, nx, nz, pv, true);
    if (w) Pad(w, nx, nz, pw, true);
    Pad(eps, nx, nz, pe, false);
    Pad(delta, nx, nz, pd, false);
    // The tilt becomes the axis (sin, cos of -theta); the border holds no axis.
    const double pi = std::acos(-1.0);
    std::fill(ps, ps + cells, 0.0);
    std::fill(pc, pc + cells, 0.0);
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            const double angle = -theta[static_cast<size_t>(j) * nx + i] * pi / 180.0;
            const size_t cell = static_cast<size_t>(j + 2) * U + i + 2;
            ps[cell] = std::sin(angle);
            pc[cell] = std::cos(angle);
        }
    // Without w the pw area is not filled, and the null pointer keeps the solver from reading it.
    const double* pw2 = w ? pw : nullptr;

    const double dx = frame.Width() / (nx - 1), dz = frame.Height() / (nz - 1);
    // The origin moves out by two cells so that padded column 2 falls on frame.left and row 2 on
    // frame.top.
    const double x0 = frame.left - 2.0 * dx, z0 = frame.top - 2.0 * dz;
    eikonal::Box b;
    if (!zapA(T, U, V, source.x, source.y, dx, dz, x0, z0, pv, pw2, pe, pd, ps, pc, kSeedHalfWidth, b.left,
              b.top, b.right, b.bottom)) {
        delete[] out;
        return nullptr;
    }
    // The callback first advances the requested side, which moves the edge in b, and then returns
    // the smallest time on the new edge line. At a grid limit the edge stays put and the minimum
    // is that of the existing line.
    eikonal::GrowBox(b, T, U, V, kSentinel, [&](eikonal::BoxSide side) {
        switch (side) {
        case eikonal::kLeftSide:
            eikonalX1A(b.left, b.top, b.right, b.bottom, U, V, T, pv, pw2, pe, pd, ps, pc, dx, dz, work,
                       kSubSteps);
            return eikonal::ColumnMin(T, U, b, b.left, kSentinel);
        case eikonal::kRightSide:
            eikonalX2A(b.left, b.top, b.right, b.bottom, U, V, T, pv, pw2, pe, pd, ps, pc, dx, dz, work,
                       kSubSteps);
            return eikonal::ColumnMin(T, U, b, b.right, kSentinel);
        case eikonal::kTopSide:
            eikonalZ1A(b.left, b.top, b.right, b.bottom, U, V, T, pv, pw2, pe, pd, ps, pc, dx, dz, work,
                       kSubSteps);
            return eikonal::RowMin(T, U, b, b.top, kSentinel);
        default:
            eikonalZ2A(b.left, b.top, b.right, b.bottom, U, V, T, pv, pw2, pe, pd, ps, pc, dx, dz, work,
                       kSubSteps);
            return eikonal::RowMin(T, U, b, b.bottom, kSentinel);
        }
    });
    // Drops the padding: out[0] comes from T[2 * U + 2]. A node still at kSentinel is copied as
    // such.
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i)
            out[static_cast<size_t>(j) * nx + i] =
                static_cast<float>(T[static_cast<size_t>(j + 2) * U + i + 2]);
    return out;
}
