// Trace sampling and argument checks shared by the trace-stacking functions.
#pragma once

#include "foundation/Geometry.h"

namespace stack {

// Rows of the column weights that the stacking functions gather per column.
constexpr int kMaxRows = 8196;

// The samples of one trace: sample k at t0 + k * dt.
struct TraceAxis {
    const float* trace;
    int ns;
    double t0, dt;

    TraceAxis(const float* samples, int count, double first, double last)
        : trace(samples), ns(count), t0(first), dt((last - first) / (count - 1)) {}

    // Nearest sample of time tau: ns when it lies past the trace (the walk
    // ends), -1 when before it (the node is skipped).
    int Sample(double tau) const {
        const double k = (tau - t0) / dt + 0.5;
        if (!(k > -1.0)) return -1;
        if (k >= ns) return ns;
        return static_cast<int>(k);
    }
};

// True for a grid of at least 2 x 2 nodes over a frame of positive extent.
inline bool UsableGrid(const CSizeN& size, const CRectR& frame) {
    return size.cx > 1 && size.cy > 1 && frame.top < frame.bottom && frame.left < frame.right;
}

// True for a trace of at least two samples over a positive time span.
inline bool UsableTrace(const float* trace, int ns, double t0, double t1) {
    return trace && ns > 1 && t0 < t1;
}

} // namespace stack
