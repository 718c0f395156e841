// Stacking of one trace along two-sided paths: nodes on the source's side of
// the source-receiver pair take their time from one pair of travel-time
// grids, nodes on the receiver's side from another.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "traveltime/EikonalScheme.h"
#include "traveltime/StackCommon.h"
#include "traveltime/Traveltime.h"

using eikonal::TruncIndex;
using stack::TraceAxis;

namespace {
// Partner times above this end a walk (unreached by the solvers).
constexpr double kUnreachedTime = 1000.0;
// Velocities below this are no medium.
constexpr double kNoMedium = 0.1;

// Column bounds and sides of one source-receiver pair.
struct PairGeometry {
    double dx;
    int first, last;       // column range
    int nearEnd, farStart; // Cl and Cr
    double xs, xr;

    PairGeometry(const CSizeN& size, const CRectR& frame, double sx, double rx, float f1, float f2, float f3,
                 float f4, int hl, int hr)
        : dx(frame.Width() / (size.cx - 1)), xs(sx), xr(rx) {
        // Ordered by position, so L is the left end of the pair whether the source or the receiver
        // stands there.
        const double L = std::min(xs, xr) - frame.left, R = std::max(xs, xr) - frame.left;
        // Limiting the range to hl..nx - hr - 1 keeps c - hl inside an image of nx - hl - hr
        // columns. With dx 10, L 100 and f1 -50, the range starts at column 5 if hl allows it.
        first = std::max(Column(L + f1), hl);
        last = std::min(Column(R + f4), size.cx - hr - 1);
        nearEnd = Column(L + f2);
        farStart = Column(R + f3);
    }
    // Rounds to the nearest column for x >= 0. Truncation goes toward zero, so slightly negative
    // positions, down to but not including -1.5 columns, also give column 0.
    int Column(double x) const { return TruncIndex(x / dx + 0.5); }
    // The source's side is the left part when the source stands left and the right part when it
    // stands right. With xs equal to xr no column is on it, and the receiver's pair serves them
    // all.
    bool SourceSide(int c) const { return (c <= nearEnd && xs < xr) || (c >= farStart && xs > xr); }
    // The inclusive form counts the border columns nearEnd and farStart as part of the gap; the
    // other form leaves them to be stacked.
    bool InGap(int c, bool inclusive) const {
        return inclusive ? c >= nearEnd && c <= farStart : c > nearEnd && c < farStart;
    }
};

bool UsableDuplex(const float* trace, int ns, double t0, double t1, const CSizeN& size, const CRectR& frame,
                  int hl, int hr) {
    // At least two columns must remain between the margins. Callers run this before building
    // TraceAxis and PairGeometry, whose divisions rely on ns > 1 and size.cx > 1.
    return stack::UsableTrace(trace, ns, t0, t1) && stack::UsableGrid(size, frame) && hl >= 0 && hr >= 0 &&
           size.cx - hl - hr > 1;
}

// Which pair times a node: by side (mode 0) or one pair everywhere.
bool UsesSourcePair(int mode, const PairGeometry& geo, int c) {
    // A negative mode therefore means the receiver's pair everywhere.
    return mode > 0 || (mode == 0 && geo.SourceSide(c));
}

// The row walk of the velocity-gated variants: every row from the left, a
// node that passes adds its sample when its time differs from the previous
// passing node's time of the row by the time to cross d5 columns at the
// node's velocity. `timeAt(c, j, tau)` returns 1 with the time, 0 to skip the
// node, -1 to end the row.
template <class TimeAt, class Skip>
void WalkRows(const TraceAxis& axis, int nx, int nz, int first, int last, const float* V, double dx,
              double d5, Skip skipColumn, TimeAt timeAt, bool needSample, bool absoluteJump, float* image,
              int imageWidth, int imageOffset) {
    for (int j = 0; j < nz; ++j) {
        // The reference time starts afresh in each row, so the first passing node only sets it and
        // adds nothing.
        bool havePrevious = false;
        double previous = 0.0;
        for (int c = first; c <= last; ++c) {
            if (skipColumn(c)) continue;
            const size_t node = c + static_cast<size_t>(nx) * j;
            const double v = V[node];
            // This comes before timeAt and the jump test, both of which may divide by the
            // velocity; a NaN is skipped as well.
            if (!(v >= kNoMedium)) continue;
            double tau;
            const int state = timeAt(c, j, tau);
            if (state < 0) break;
            if (state == 0) continue;
            const int k = axis.Sample(tau);
            // Sample returns -1 or ns for times off the trace, and neither may be used as an
            // index.
            if (k < 0 || k >= axis.ns) continue;
            const double jump = absoluteJump ? std::fabs(tau - previous) : tau - previous;
            // With dx 10, d5 2 and v 2000 the threshold is 0.01: after a node at 0.500, one at
            // 0.512 adds its sample and one at 0.505 does not. In the signed form a time that
            // falls along the row never passes, as the threshold is not negative.
            if ((!needSample || axis.trace[k] != 0.0f) && havePrevious && jump >= dx * d5 / v)
                image[(c - imageOffset) + static_cast<size_t>(imageWidth) * j] += axis.trace[k];
            // The reference moves even when the sample was not added, so the comparison is with
            // the last passing node, not the last stacked one. Skipped nodes leave it alone, and
            // the next jump may then span several columns.
            havePrevious = true;
            previous = tau;
        }
    }
}
} // namespace

// Adds to what image already holds, so repeated calls accumulate traces. A false return leaves the
// image untouched. No velocity gate applies here, and the walk goes down each column instead of
// along rows.
bool add_trace_in_grid_duplex(const float* trace, int ns, double t0, double t1, double xs, double xr,
                              const float* A, const float* B, const float* C, const float* D,
                              const CSizeN& size, const CRectR& frame, float f1, float f2, float f3, float f4,
                              int hl, int hr, float* image) {
    if (!UsableDuplex(trace, ns, t0, t1, size, frame, hl, hr) || !A || !B || !C || !D || !image ||
        size.cy > stack::kMaxRows)
        return false;
    const int nx = size.cx, nz = size.cy, width = nx - hl - hr;
    const TraceAxis axis(trace, ns, t0, t1);
    const PairGeometry geo(size, frame, xs, xr, f1, f2, f3, f4, hl, hr);
    for (int c = geo.first; c <= geo.last; ++c) {
        if (geo.InGap(c, false)) continue;
        const bool sourceSide = geo.SourceSide(c);
        for (int j = 0; j < nz; ++j) {
            const size_t node = c + static_cast<size_t>(nx) * j;
            const double partner = sourceSide ? D[node] : C[node];
            // An unreached partner time drops the rest of this column, not just the node.
            if (partner > kUnreachedTime) break;
            // Both first times must be positive, even though only one of them enters the sum.
            if (!(A[node] > 0.0f && B[node] > 0.0f)) continue;
            const double tau = sourceSide ? A[node] + partner : B[node] + partner;
            const int k = axis.Sample(tau);
            // The test against t1 is not redundant, because Sample rounds: with 101 samples over
            // 0..1, a time of 1.004 would still land on sample 100.
            if (tau <= t1 && k >= 0 && k < ns) image[(c - hl) + static_cast<size_t>(width) * j] += trace[k];
        }
    }
    return true;
}

// Velocity-gated form of the stacking, walked by rows. The image is nx - hl - hr columns wide, and
// mode selects the pair of grids through UsesSourcePair.
bool add_trace_in_grid_duplex_ex(const float* trace, int ns, double t0, double t1, double xs, double xr,
                                 const float* V, const float* A, const float* B, const float* C,
                                 const float* D, const CSizeN& size, const CRectR& frame, float f1, float f2,
                                 float f3, float f4, int hl, int hr, double d5, float* image, int mode) {
    if (!UsableDuplex(trace, ns, t0, t1, size, frame, hl, hr) || !V || !A || !B || !C || !D || !image ||
        !(d5 >= 0.0))
        return false;
    const int nx = size.cx;
    const TraceAxis axis(trace, ns, t0, t1);
    const PairGeometry geo(size, frame, xs, xr, f1, f2, f3, f4, hl, hr);
    auto timeAt = [&](int c, int j, double& tau) {
        const size_t node = c + static_cast<size_t>(nx) * j;
        const bool sourcePair = UsesSourcePair(mode, geo, c);
        const double partner = sourcePair ? D[node] : C[node];
        // WalkRows runs across columns, so this ends the rest of the row, where the ungated
        // function ends a column.
        if (partner > kUnreachedTime) return -1;
        // Both times must exceed one sample interval here, not merely 0.
        if (!(A[node] > axis.dt && B[node] > axis.dt)) return 0;
        tau = (sourcePair ? A[node] : B[node]) + partner;
        return tau <= t1 ? 1 : 0;
    };
    WalkRows(
        axis, nx, size.cy, geo.first, geo.last, V, geo.dx, d5, [&](int c) { return geo.InGap(c, true); },
        timeAt, true, true, image, nx - hl - hr, hl);
    return true;
}

// One leg comes from A or C on the image's own grid, the other from the tables G1 or G2, sampled
// at the node's column position and at the vertical coordinate stored in M.
bool add_trace_in_grid_duplex_opt(const float* trace, int ns, double t0, double t1, double xs, double xr,
                                  const float* M, const float* V, const float* A, const float* C,
                                  const CSizeN& size, const CRectR& frame, const float* G1, const float* G2,
                                  const CSizeN& sizeG, const CRectR& frameG, float f1, float f2, float f3,
                                  float f4, double d5, int hl, int hr, float* image, int mode) {
    if (!UsableDuplex(trace, ns, t0, t1, size, frame, hl, hr) || !M || !V || !A || !C || !G1 || !G2 ||
        !image || !(d5 >= 0.0) || size.cx > stack::kMaxRows)
        return false;
    const int nx = size.cx;
    const TraceAxis axis(trace, ns, t0, t1);
    const PairGeometry geo(size, frame, xs, xr, f1, f2, f3, f4, hl, hr);
    const double columnScale = (sizeG.cx - 1) / frameG.Width(), rowScale = (sizeG.cy - 1) / frameG.Height();
    auto lookup = [&](const float* table, double cx, double mapValue) {
        const double t = biline(sizeG, table, cx, (mapValue - frameG.top) * rowScale);
        // A point outside the table becomes 0, which can never exceed the least time below, so the
        // node is skipped.
        return t == TT_EMPTY ? 0.0 : t;
    };
    auto timeAt = [&](int c, int j, double& tau) {
        const size_t node = c + static_cast<size_t>(nx) * j;
        const double cx = (frame.left + c * geo.dx - frameG.left) * columnScale;
        // Columns beyond the tables keep both times at 0 and are skipped in the same way.
        const bool inTables = cx >= 0.0 && cx <= sizeG.cx - 1;
        double first = 0.0, second = 0.0;
        if (inTables && UsesSourcePair(mode, geo, c)) {
            first = A[node];
            second = lookup(G2, cx, M[node]);
        } else if (inTables) {
            first = lookup(G1, cx, M[node]);
            second = C[node];
        }
        // Only the first time can end the row: A on the source's pair, the G1 value on the other.
        if (first > kUnreachedTime) return -1;
        // WalkRows has already rejected velocities below kNoMedium, so the division is by a
        // positive number.
        const double least = geo.dx * d5 / V[node];
        if (!(first > least && second > least)) return 0;
        // The sum is formed in single precision before it is compared with t1.
        tau = static_cast<float>(first) + static_cast<float>(second);
        return tau <= t1 ? 1 : 0;
    };
    // Unlike the other variants, the image here spans the full nx columns with no offset, the jump
    // is signed and zero samples are not filtered; hl and hr still limit the columns.
    WalkRows(
        axis, nx, size.cy, geo.first, geo.last, V, geo.dx, d5, [&](int c) { return geo.InGap(c, false); },
        timeAt, false, false, image, nx, 0);
    return true;
}

bool add_trace_in_grid_duplex_auto(const float* trace, int ns, double t0, double t1, double xs, double xr,
                                   const float* V, const float* A, const float* B, const float* C,
                                   const float* D, const CSizeN& size, const CRectR& frame, float f1,
                                   float f2, float f3, int hl, int hr, double d5, float* image, int mode) {
    if (!UsableDuplex(trace, ns, t0, t1, size, frame, hl, hr) || !V || !A || !B || !C || !D || !image ||
        !(d5 >= 0.0))
        return false;
    const int nx = size.cx;
    const TraceAxis axis(trace, ns, t0, t1);
    // The range runs from L + f1 to R + f2 without a gap.
    const PairGeometry geo(size, frame, xs, xr, f1, 0.0f, 0.0f, f2, hl, hr);
    // The mode alone picks the pair for the whole range; 0 and below mean the receiver's.
    const bool sourcePair = mode >= 1;
    const int pivot = geo.Column((sourcePair ? xs : xr) - frame.left);
    if (pivot < 0 || pivot >= nx) return false;
    const float* partnerGrid = sourcePair ? D : C;
    // The index pivot without a row offset reads row 0. With a partner time of 0.4 there and f3
    // 0.05, only sums later than 0.45 are stacked.
    const double earliest = f3 + partnerGrid[pivot];
    auto timeAt = [&](int c, int j, double& tau) {
        const size_t node = c + static_cast<size_t>(nx) * j;
        const double partner = partnerGrid[node];
        if (partner > kUnreachedTime) return -1;
        if (!(A[node] > axis.dt && B[node] > axis.dt)) return 0;
        tau = (sourcePair ? A[node] : B[node]) + partner;
        return tau <= t1 && tau > earliest ? 1 : 0;
    };
    WalkRows(
        axis, nx, size.cy, geo.first, geo.last, V, geo.dx, d5, [](int) { return false; }, timeAt, true, true,
        image, nx - hl - hr, hl);
    return true;
}

// Stacks down to a row limit per column and drops sums not later than an arrival computed from the
// grids. It returns false, with the image untouched, when the source or receiver column lies
// outside the grid or holds no medium.
bool add_trace_in_grid_duplex_in_depth(const float* trace, int ns, double t0, double t1, double xs, double xr,
                                       const float* V, const float* A, const float* B, const float* C,
                                       const float* D, const CSizeN& size, const CRectR& frame,
                                       const int* rowLimits, float f1, float f2, float f3, float f4, float f5,
                                       int hl, int hr, double d5, float* image, int mode) {
    if (!UsableDuplex(trace, ns, t0, t1, size, frame, hl, hr) || !V || !A || !B || !C || !D || !rowLimits ||
        !image || !(d5 >= 0.0))
        return false;
    const int nx = size.cx, nz = size.cy;
    const TraceAxis axis(trace, ns, t0, t1);
    const PairGeometry geo(size, frame, xs, xr, f1, f2, f3, f4, hl, hr);
    // First row of medium under a column, -1 when it has none or lies outside.
    auto topOfMedium = [&](int c) {
        if (c < 0 || c >= nx) return -1;
        for (int j = 0; j < nz; ++j)
            if (V[c + static_cast<size_t>(nx) * j] >= kNoMedium) return j;
        return -1;
    };
    const int sourceColumn = geo.Column(xs - frame.left), receiverColumn = geo.Column(xr - frame.left);
    const int js = topOfMedium(sourceColumn), jr = topOfMedium(receiverColumn);
    if (js < 0 || jr < 0) return false;
    // Arrivals before the direct wave between the surface points are left out.
    const double earliest = std::min(static_cast<double>(D[sourceColumn + static_cast<size_t>(nx) * js]),
                                     static_cast<double>(C[receiverColumn + static_cast<size_t>(nx) * jr])) +
                            f5;
    const bool sourcePair = mode >= 1;
    auto timeAt = [&](int c, int j, double& tau) {
        const size_t node = c + static_cast<size_t>(nx) * j;
        // The limit row itself is still stacked. Deeper nodes are skipped without ending the row,
        // since the next column may have a deeper limit; rowLimits is indexed by full grid column,
        // without taking off hl.
        if (j > rowLimits[c]) return 0;
        if (!(A[node] > axis.dt && B[node] > axis.dt)) return 0;
        tau = sourcePair ? A[node] + D[node] : B[node] + C[node];
        // Partner times are not compared with kUnreachedTime here, so large ones are dropped only
        // through the limit t1, node by node.
        return tau <= t1 && tau > earliest ? 1 : 0;
    };
    WalkRows(
        axis, nx, nz, geo.first, geo.last, V, geo.dx, d5, [&](int c) { return geo.InGap(c, true); }, timeAt,
        true, true, image, nx - hl - hr, hl);
    return true;
}
