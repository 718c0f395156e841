// Interpolation helpers shared by the grid conversions and the stacking functions.
#pragma once

#include "foundation/Geometry.h"

namespace grid {

// Values not above this are voids and are never blended.
constexpr double kVoidLimit = 1e-5;

// Blend of p (first node) and q at fraction f from p when both are above the
// void limit, otherwise the nearer node's value (p on a tie).
inline double GuardedBlend(double p, double q, double f) {
    if (p > kVoidLimit && q > kVoidLimit) return p * (1.0 - f) + q * f;
    return f > 1.0 - f ? q : p;
}

// Fractional source coordinate of destination node 0 and its increment per
// destination node along one axis (sources nodes n, destination nodes m).
struct Sampling {
    double start, step;
    static Sampling Of(double srcFirst, double srcLast, int n, double dstFirst, double dstLast, int m) {
        const double scale = (n - 1) / (srcLast - srcFirst);
        return {(dstFirst - srcFirst) * scale, (dstLast - dstFirst) / (m - 1) * scale};
    }
};

} // namespace grid
