// Diffraction stacking of one trace into an image grid along the sum of two
// travel times, and into a velocity spectrum along double-square-root times.
//
// A sample found at row j of a column is spread over the rows that the time
// jump since the previous row covers, in steps of the time-step threshold
// (1 - 1/ratio) * dt; that count is bounded only for ratio > 1, which the
// spreading functions therefore require.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "traveltime/EikonalScheme.h"
#include "traveltime/GridSampling.h"
#include "traveltime/StackCommon.h"
#include "traveltime/Traveltime.h"

using eikonal::CeilIndex;
using eikonal::FloorIndex;
using eikonal::TruncIndex;
using stack::TraceAxis;

namespace {

// Largest n with jump >= n * step (step > 0), at most `limit`.
int StepsCovered(double jump, double step, int limit) {
    // The quotient is only a first guess: rounding in the division can put it one off, so the two
    // loops below settle the count on the products themselves.
    double n = std::floor(jump / step);
    // The negated test also catches an infinite or NaN quotient, so the cast at the end never sees
    // a value beyond the int range.
    if (!(n < limit)) return limit;
    while (n > 0 && jump < n * step)
        --n;
    while (n + 1 <= limit && jump >= (n + 1) * step)
        ++n;
    return static_cast<int>(n);
}

// Per-row weights of column c: its weight W times the source column's weight
// when asked for. With zeroAsOne a weight of 0 at the column counts as 1 and
// a source weight of 0 is left out.
void ColumnWeights(const float* W, int nx, int nz, int c, int cs, bool sourceWeight, bool zeroAsOne,
                   float* w) {
    for (int j = 0; j < nz; ++j) {
        // Without a weight grid each row weighs 1, and the source weight is ignored even when
        // asked for.
        if (!W) {
            w[j] = 1.0f;
            continue;
        }
        const float own = W[c + static_cast<size_t>(nx) * j];
        // This is read whether or not the source weight is wanted, so cs must be a valid column.
        // Both callers return before this point when it is not.
        const float source = W[cs + static_cast<size_t>(nx) * j];
        // Example: own 0 and source 0.5 give 0.5 with zeroAsOne and 0 without it; own 0.8 and
        // source 0 give 0.8 with it and 0 without it.
        const float base = zeroAsOne && own == 0.0f ? 1.0f : own;
        if (zeroAsOne)
            w[j] = sourceWeight && source != 0.0f ? base * source : base;
        else
            w[j] = sourceWeight ? base * source : base;
    }
}

// Core and margin variant: image columns c - hl of nx - hl - hr.
bool StackTwoTimes(const float* trace, int ns, double t0, double t1, double xs, double xr, const float* A,
                   const float* B, const float* W, const CSizeN& size, const CRectR& frame,
                   const float* leftHalf, const float* rightHalf, double ratio, int hl, int hr, bool margins,
                   float* image, int* count, bool sourceWeight) {
    const int nx = size.cx, nz = size.cy;
    // Writing the ratio test as a negation rejects NaN as well. A ratio above 1 keeps tauStep
    // positive, which the division in StepsCovered needs, and the row limit protects the
    // fixed-size weights array.
    if (!stack::UsableTrace(trace, ns, t0, t1) || !A || !B || !image || !leftHalf || !rightHalf ||
        !stack::UsableGrid(size, frame) || !(ratio > 1.0) || nz > stack::kMaxRows)
        return false;
    // At least two columns must remain between the margins.
    if (margins && (hl < 0 || hr < 0 || nx - hl - hr <= 1)) return false;

    const TraceAxis axis(trace, ns, t0, t1);
    // With ratio 2 and dt 0.004 the threshold is 0.002.
    const double tauStep = (1.0 - 1.0 / ratio) * axis.dt;
    const double dx = frame.Width() / (nx - 1);
    const double xm = (xs + xr) / 2.0 - frame.left;
    const int width = nx - hl - hr;
    // The column range comes from the aperture of the last row. The test per row can only narrow
    // it, so a higher row with a wider aperture is still cut to the last row's width.
    const int c0 = std::max(CeilIndex((xm - leftHalf[nz - 1]) / dx), hl);
    const int c1 = std::min(FloorIndex((xm + rightHalf[nz - 1]) / dx), nx - hr - 1);
    // Nearest column to the source. A source outside the grid adds nothing but still counts as
    // success, even when no source weight is wanted.
    const int cs = FloorIndex((xs - frame.left) / dx + 0.5);
    if (cs < 0 || cs >= nx) return true;

    float weights[stack::kMaxRows];
    for (int c = c0; c <= c1; ++c) {
        // The whole column is weighted beforehand because a sample found at row j is also written
        // to rows above and below it, each with its own weight.
        ColumnWeights(W, nx, nz, c, cs, sourceWeight, true, weights);
        bool havePrevious = false;
        double previous = 0.0;
        for (int j = 0; j < nz; ++j) {
            // A row outside the aperture is skipped without clearing the previous time, so the
            // next accepted row measures its jump across the gap.
            if (c < CeilIndex((xm - leftHalf[j]) / dx) || c > FloorIndex((xm + rightHalf[j]) / dx)) continue;
            const size_t node = c + static_cast<size_t>(nx) * j;
            const double a = A[node], b = B[node];
            // With margins both times must reach the threshold; otherwise being positive is
            // enough. The negated form drops NaN times too, and nodes the solver left at 0 fail
            // either test.
            if (margins ? !(a >= tauStep && b >= tauStep) : !(a > 0.0 && b > 0.0)) continue;
            const double tau = a + b;
            const int k = axis.Sample(tau);
            // Running past the end of the trace closes the column, which relies on times growing
            // with depth. A time before the start only skips its row, since deeper rows may still
            // fall inside.
            if (k >= ns) break;
            if (k < 0) continue;
            if (havePrevious && tau - previous >= tauStep) {
                // Example: a jump of 0.007 with a threshold of 0.002 gives n = 3, so the sample
                // goes to rows j to j + 2 and to rows j - 1 and j - 2, five rows with row j
                // written once.
                const int n = StepsCovered(tau - previous, tauStep, nz);
                auto add = [&](int r) {
                    // The image holds only the columns between the margins, hence the shift by hl
                    // and the narrower row length. The optional count grid has the same layout.
                    const size_t cell = (c - hl) + static_cast<size_t>(width) * r;
                    image[cell] += weights[r] * trace[k];
                    if (count) ++count[cell];
                };
                // Both loops stay within rows 1 to nz - 2. Row j itself is at least 1 here,
                // because a previous row must exist, so the top and bottom rows of the image are
                // never written.
                for (int r = j; r < j + n && r <= nz - 2; ++r)
                    add(r);
                for (int r = j - 1; r > j - n && r >= 1; --r)
                    add(r);
            }
            // The reference moves on even when the jump was too small to add anything, so small
            // jumps do not build up: times growing by 0.0015 per row under a threshold of 0.002
            // add nothing.
            havePrevious = true;
            previous = tau;
        }
    }
    return true;
}

// Second travel time from the grid G at the column's x and the map's vertical
// position; the empty value counts as 0.
double MappedTime(const float* G, const CSizeN& sizeG, const CRectR& frameG, double x, double mapValue) {
    // G has its own frame and size, so both coordinates are turned into fractional node positions
    // of G before interpolating.
    const double cx = (x - frameG.left) * (sizeG.cx - 1) / frameG.Width();
    const double cz = (mapValue - frameG.top) * (sizeG.cy - 1) / frameG.Height();
    const double t = biline(sizeG, G, cx, cz);
    // With a ratio above 1 the caller's threshold is positive, so this 0 makes it skip the node.
    return t == TT_EMPTY ? 0.0 : t;
}

// Shared body of the mapped-time variants. `centre(c, j)` gives the aperture
// centre of a node measured from the frame's left edge; `endsColumn(depth)`
// tells whether a node at that depth below G's top ends the column; `single`
// adds each sample once and unweighted at its node.
template <class Centre, class EndsColumn>
bool StackMapped(const float* trace, int ns, double t0, double t1, double xs, const float* A, const float* M,
                 const float* W, const CSizeN& size, const CRectR& frame, const float* G, const CSizeN& sizeG,
                 const CRectR& frameG, const float* leftHalf, const float* rightHalf, double ratio, int hl,
                 int hr, float* image, bool sourceWeight, double columnCentre, Centre centre,
                 EndsColumn endsColumn, bool single) {
    const int nx = size.cx, nz = size.cy;
    // Single mode never divides by tauStep, so it accepts ratios down to 0.5, where the threshold
    // becomes -dt and zero times pass. The spreading mode needs a ratio above 1.
    if (!stack::UsableTrace(trace, ns, t0, t1) || !A || !M || !G || !image || !leftHalf || !rightHalf ||
        !stack::UsableGrid(size, frame) || !(single ? ratio >= 0.5 : ratio > 1.0) || nz > stack::kMaxRows ||
        hl < 0 || hr < 0 || nx - hl - hr <= 1)
        return false;

    const TraceAxis axis(trace, ns, t0, t1);
    const double tauStep = (1.0 - 1.0 / ratio) * axis.dt;
    const double dx = frame.Width() / (nx - 1);
    const int width = nx - hl - hr;
    // The column range is fixed by columnCentre and the last row's aperture. When the centre
    // varies by node, the row test below moves the aperture only within this range. The offsets
    // 0.99 and 0.01 admit a column lying up to about a hundredth of a spacing outside the edge.
    const int c0 = std::max(TruncIndex((columnCentre - leftHalf[nz - 1]) / dx + 0.99), hl);
    const int c1 = std::min(TruncIndex((columnCentre + rightHalf[nz - 1]) / dx + 0.01), nx - hr - 1);
    const int cs = FloorIndex((xs - frame.left) / dx + 0.5);
    if (cs < 0 || cs >= nx) return true;

    float weights[stack::kMaxRows];
    for (int c = c0; c <= c1; ++c) {
        // Zero weights stay zero here, so a zero in W mutes its node, and a zero at the source
        // column mutes the whole row when the source weight is used.
        ColumnWeights(W, nx, nz, c, cs, sourceWeight, false, weights);
        const double x = frame.left + c * dx;
        bool havePrevious = false;
        double previous = 0.0;
        for (int j = 0; j < nz; ++j) {
            const size_t node = c + static_cast<size_t>(nx) * j;
            // Tested before the aperture, so a node outside the aperture can end the column too.
            if (endsColumn(M[node] - frameG.top)) break;
            const double mid = centre(node);
            if (c < TruncIndex((mid - leftHalf[j]) / dx + 0.99) ||
                c > TruncIndex((mid + rightHalf[j]) / dx + 0.01))
                continue;
            const double a = A[node];
            const double g = MappedTime(G, sizeG, frameG, x, M[node]);
            if (!(a >= tauStep && g >= tauStep)) continue;
            const double tau = a + g;
            const int k = axis.Sample(tau);
            if (k >= ns) break;
            if (k < 0) continue;
            // The first accepted row of a column only sets the reference, in single mode as well.
            // A zero sample adds nothing, but the reference still moves past it.
            if (havePrevious && trace[k] != 0.0f) {
                if (single) {
                    image[(c - hl) + static_cast<size_t>(width) * j] += trace[k];
                } else if (tau - previous >= tauStep) {
                    // The half step taken off means a jump must reach about 1.5 thresholds before
                    // anything is added. A jump of 3.8 thresholds gives 3.3 and so n = 3.
                    const int n = TruncIndex((tau - previous) / tauStep - 0.5);
                    // For n = 3 at row 10 of 100, forward is 3 and backward 2, covering rows 10 to
                    // 12 and 9 down to 8. The limits leave out the last row but let the upward
                    // part reach row 0.
                    const int forward = std::min(n, nz - j - 1), backward = std::min(n, j + 1) - 1;
                    for (int r = j; r < j + forward; ++r)
                        image[(c - hl) + static_cast<size_t>(width) * r] += weights[r] * trace[k];
                    for (int r = j - 1; r >= j - backward; --r)
                        image[(c - hl) + static_cast<size_t>(width) * r] += weights[r] * trace[k];
                }
            }
            havePrevious = true;
            previous = tau;
        }
    }
    return true;
}

} // namespace

bool add_trace_in_grid(const float* trace, int ns, double t0, double t1, double xs, double xr, const float* A,
                       const float* B, const float* W, const CSizeN& size, const CRectR& frame,
                       const float* leftHalf, const float* rightHalf, double ratio, float* image, int* count,
                       bool sourceWeight) {
    // Without margins the image has the full nx columns, and the two times need only be positive.
    return StackTwoTimes(trace, ns, t0, t1, xs, xr, A, B, W, size, frame, leftHalf, rightHalf, ratio, 0, 0,
                         false, image, count, sourceWeight);
}

bool add_trace_in_grid_ex(const float* trace, int ns, double t0, double t1, double xs, double xr,
                          const float* A, const float* B, const float* W, const CSizeN& size,
                          const CRectR& frame, const float* leftHalf, const float* rightHalf, double ratio,
                          int hl, int hr, float* image, int* count, bool sourceWeight) {
    // Passing hl = hr = 0 here is not the same as add_trace_in_grid, because the margin variant
    // also requires each time to reach the threshold.
    return StackTwoTimes(trace, ns, t0, t1, xs, xr, A, B, W, size, frame, leftHalf, rightHalf, ratio, hl, hr,
                         true, image, count, sourceWeight);
}

bool add_trace_in_grid_opt(const float* trace, int ns, double t0, double t1, double xs, double xr,
                           const float* A, const float* M, const float* W, const CSizeN& size,
                           const CRectR& frame, const float* G, const CSizeN& sizeG, const CRectR& frameG,
                           const float* leftHalf, const float* rightHalf, double ratio, int hl, int hr,
                           float* image, int*, bool sourceWeight) {
    const double xm = (xs + xr) / 2.0 - frame.left;
    // The aperture stays centred on the source-receiver midpoint at every depth and no node ends a
    // column early. The unnamed count argument is left untouched.
    return StackMapped(
        trace, ns, t0, t1, xs, A, M, W, size, frame, G, sizeG, frameG, leftHalf, rightHalf, ratio, hl, hr,
        image, sourceWeight, xm, [&](size_t) { return xm; }, [](double) { return false; }, false);
}

bool add_trace_in_grid_opt_vsp(const float* trace, int ns, double t0, double t1, double xs, double xr,
                               double zr, const float* A, int wellFlag, int secondWellFlag, const float* M,
                               const float* W, const CSizeN& size, const CRectR& frame, const float* G,
                               const CSizeN& sizeG, const CRectR& frameG, const float* leftHalf,
                               const float* rightHalf, double ratio, int hl, int hr, float* image, int*,
                               bool sourceWeight, short type) {
    if (!M) return false;
    // Reflection point of a flat reflector at depth V between a source at the
    // surface at xs and a receiver at depth zr in a well at xr.
    auto reflectionPoint = [&](double V) {
        // Example: xs = 0, xr = 300, zr = 1000 and V = 2000 give 600000 / 3000 = 200; the ray then
        // slopes 200 in 2000 going down and 100 in 1000 coming up. With zr = 0 the point is the
        // midpoint, with V = zr it is xr.
        const double denominator = 2.0 * V - zr;
        // At V = zr / 2 the formula has no finite value, so the receiver position stands in.
        if (denominator == 0.0) return xr - frame.left;
        return (xr * V + xs * (V - zr)) / denominator - frame.left;
    };
    const bool inWell = wellFlag != 0;
    // With wellFlag set the aperture stays on the receiver. Otherwise the column range is centred
    // on the reflection point for the full height of G's frame, while each node uses its own
    // mapped depth.
    const double columnCentre = inWell ? xr - frame.left : reflectionPoint(frameG.bottom - frameG.top);
    auto centre = [&](size_t node) {
        return inWell ? xr - frame.left : reflectionPoint(M[node] - frameG.top);
    };
    auto endsColumn = [&](double depth) {
        if (inWell && ((type == 1 && depth > zr) || (type == 2 && depth < zr))) return true;
        // This limit holds for any type and without wellFlag: the first node deeper than zr closes
        // the column. Depths are measured from G's top, so zr must be too.
        return secondWellFlag != 0 && depth > zr;
    };
    // Either flag selects single mode, so W and the spreading over rows take effect only when both
    // flags are 0.
    return StackMapped(trace, ns, t0, t1, xs, A, M, W, size, frame, G, sizeG, frameG, leftHalf, rightHalf,
                       ratio, hl, hr, image, sourceWeight, columnCentre, centre, endsColumn,
                       inWell || secondWellFlag != 0);
}

bool add_trace(const float* trace, int ns, double t0, double t1, double xs, double xr, const float* A,
               const float* B, const float* W, const CRectR& timeFrame, const CSizeN& timeSize,
               const float* leftHalf, const float* rightHalf, double ratio, const float* M, float* image,
               int* count, const CRectR& imageFrame, const CSizeN& imageSize, bool sourceWeight) {
    const int nx = imageSize.cx, nz = imageSize.cy;
    // The threshold is only compared with and never divided by, so ratios down to 0.5 are
    // accepted; at 1 or below it is zero or negative and equal times on successive rows still add.
    if (!stack::UsableTrace(trace, ns, t0, t1) || !A || !B || !M || !image || !leftHalf || !rightHalf ||
        !stack::UsableGrid(timeSize, timeFrame) || !stack::UsableGrid(imageSize, imageFrame) ||
        !(ratio >= 0.5))
        return false;

    const double dx = imageFrame.Width() / (nx - 1);
    // The threshold comes from the image's row spacing rather than the trace's sample interval:
    // ratio 2 and rows 0.004 apart give 0.002.
    const double threshold = (1.0 - 1.0 / ratio) * imageFrame.Height() / (nz - 1);
    const double xm = (xs + xr) / 2.0 - imageFrame.left;
    const int c0 = std::max(CeilIndex((xm - leftHalf[nz - 1]) / dx), 0);
    const int c1 = std::min(FloorIndex((xm + rightHalf[nz - 1]) / dx), nx - 1);
    const int cs = FloorIndex((xs - imageFrame.left) / dx + 0.5);
    if (cs < 0 || cs >= nx) return true;

    const double columnScale = (timeSize.cx - 1) / timeFrame.Width();
    const double rowScale = (timeSize.cy - 1) / timeFrame.Height();
    // A, B and W all share the time frame. M supplies the vertical position in that frame for an
    // image node, so the image may have a different shape.
    auto sampleAt = [&](const float* grid, double x, double mapValue) {
        return biline(timeSize, grid, (x - timeFrame.left) * columnScale,
                      (mapValue - timeFrame.top) * rowScale);
    };
    auto weightAt = [&](double x, double mapValue) {
        const double w = W ? sampleAt(W, x, mapValue) : 1.0;
        // A point outside the weight grid counts as weight 1, the same as having no grid.
        return w == TT_EMPTY ? 1.0 : w;
    };
    for (int c = c0; c <= c1; ++c) {
        const double x = imageFrame.left + c * dx;
        bool havePrevious = false;
        double previous = 0.0;
        for (int j = 0; j < nz; ++j) {
            if (c < CeilIndex((xm - leftHalf[j]) / dx) || c > FloorIndex((xm + rightHalf[j]) / dx)) {
                // Leaving the aperture clears the reference, unlike in the spreading functions, so
                // the first row after a gap adds nothing.
                havePrevious = false;
                continue;
            }
            const size_t node = c + static_cast<size_t>(nx) * j;
            const double a = sampleAt(A, x, M[node]);
            // An empty or too late first time ends the column, whereas an empty second time is
            // negative and only skips the row.
            if (a == TT_EMPTY || a > t1) break;
            const double b = sampleAt(B, x, M[node]);
            if (!(a > 0.0 && b > 0.0)) continue;
            const double tau = a + b;
            if (tau < t0) continue;
            if (tau > t1) break;
            if (havePrevious && tau - previous >= threshold) {
                double w = weightAt(x, M[node]);
                // The source weight is taken at the source column's mapped position in the same
                // row j, which needs cs to be a valid column.
                if (sourceWeight) w *= weightAt(xs, M[cs + static_cast<size_t>(nx) * j]);
                // Example: t0 = 0, t1 = 2, ns = 501 and tau = 1.001 give position 250.25, so
                // samples 250 and 251 are blended with fraction 0.25.
                const double position = (tau - t0) / (t1 - t0) * (ns - 1);
                // Capping at ns - 2 keeps the second sample inside the trace. At tau = t1 the
                // index is ns - 2 and the fraction 1.
                const int i0 = std::min(std::max(TruncIndex(position), 0), ns - 2);
                image[node] +=
                    static_cast<float>(w * grid::GuardedBlend(trace[i0], trace[i0 + 1], position - i0));
                if (count) ++count[node];
            }
            havePrevious = true;
            previous = tau;
        }
    }
    return true;
}

bool add_trace_in_vel_spectrum(double x, const float* trace, int ns, double t0, double t1, double xs,
                               double xr, const float* leftHalf, const float* rightHalf, double ratio,
                               double firstVelocity, double lastVelocity, int nv, const CSizeN& size,
                               const CRectR& frame, float* spectrum) {
    const int nx = size.cx, nz = size.cy;
    // At least two velocities are needed because their step divides by nv - 1.
    if (!stack::UsableTrace(trace, ns, t0, t1) || !leftHalf || !rightHalf || !spectrum ||
        !stack::UsableGrid(size, frame) || !(ratio >= 0.5) || nv <= 1)
        return false;

    const TraceAxis axis(trace, ns, t0, t1);
    const double tauStep = (1.0 - 1.0 / ratio) * axis.dt;
    const double dx = frame.Width() / (nx - 1), dz = frame.Height() / (nz - 1);
    const double mid = (xs + xr) / 2.0;
    // The frame's horizontal axis is the signed offset xr - xs, and the whole trace goes to the
    // nearest offset column. An offset outside the frame adds nothing and still returns true.
    const int offsetColumn = TruncIndex((xr - xs - frame.left) / dx + 0.5);
    if (offsetColumn < 0 || offsetColumn >= nx) return true;
    if (x < mid - leftHalf[nz - 1] || x > mid + rightHalf[nz - 1]) return true;

    const double toReceiver = (x - xr) * (x - xr), toSource = (x - xs) * (x - xs);
    for (int i = 0; i < nv; ++i) {
        // Both end velocities are included: 1500 to 3500 with nv = 5 gives steps of 500.
        const double V = firstVelocity + (lastVelocity - firstVelocity) * i / (nv - 1);
        bool havePrevious = false;
        double previous = 0.0;
        for (int j = 0; j < nz; ++j) {
            if (x < mid - leftHalf[j] || x > mid + rightHalf[j]) continue;
            // Double square root: source to the image point and back up to
            // the receiver, T being the two-way vertical time of the row.
            const double T = frame.top + j * dz;
            // Example: x midway between source and receiver 1200 apart, V = 2000 and T = 0.8 give
            // sqrt(0.09 + 0.16) = 0.5 for each leg, so tau = 1.0.
            const double tau =
                std::sqrt(toReceiver / (V * V) + T * T / 4.0) + std::sqrt(toSource / (V * V) + T * T / 4.0);
            const int k = axis.Sample(tau);
            if (k >= ns) break;
            if (k < 0) continue;
            // Each sample goes to one cell without spreading. Offset runs fastest, then velocity,
            // then row: with nx = 10 and nv = 5, offset column 3, velocity 2 and row 4 land at 3 +
            // 20 + 200 = 223.
            if (havePrevious && tau - previous >= tauStep)
                spectrum[offsetColumn + static_cast<size_t>(nx) * i + static_cast<size_t>(nx) * nv * j] +=
                    trace[k];
            havePrevious = true;
            previous = tau;
        }
    }
    return true;
}
