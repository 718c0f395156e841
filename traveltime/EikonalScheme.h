// Upwind differences, step increments and index helpers shared by the eikonal
// marching schemes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

namespace eikonal {

// A cell the front has not reached (every working time starts here).
constexpr double kUnreached = 7000.0;
// Output times above this are unreached and come out as 0.
constexpr double kLargestTime = 100.0;

// Limiter of the second differences: 0 across a sign change, otherwise the
// one of smaller magnitude (a on a tie).
inline double MinMod(double a, double b) {
    if (a * b <= 0.0) return 0.0;
    return std::fabs(a) <= std::fabs(b) ? a : b;
}

// Second-order ENO backward and forward differences of u at k, per cell (not
// divided by the spacing); read u[k - 2] .. u[k + 2].
inline void EnoDifferences(const double* u, int k, double& backward, double& forward) {
    const double d2Left = u[k - 2] - 2.0 * u[k - 1] + u[k];
    const double d2 = u[k - 1] - 2.0 * u[k] + u[k + 1];
    const double d2Right = u[k] - 2.0 * u[k + 1] + u[k + 2];
    backward = u[k] - u[k - 1] + 0.5 * MinMod(d2, d2Left);
    forward = u[k + 1] - u[k] - 0.5 * MinMod(d2, d2Right);
}

// Upwind choice of a = backward and b = -forward: a difference above 100
// means the value at k is unreached next to a reached neighbour, and a
// one-sided difference pointing away from the front counts as 0.
inline double UpwindSlope(double a, double b) {
    if (a > 100.0) a = std::min(b, 0.0);
    if (b > 100.0) b = std::min(a, 0.0);
    return std::max(std::max(a, b), 0.0);
}

// Limited upwind difference of the line u at k.
inline double LimitedUpwind(const double* u, int k) {
    double backward, forward;
    EnoDifferences(u, k, backward, forward);
    return UpwindSlope(backward, -forward);
}

// Time to march a distance h across a line of spacing `spacing` at velocity V
// where the along-line difference per cell is G: integrates
// dT/dn = sqrt(1/V^2 - (dT/ds)^2).
inline double StepIncrement(double h, double V, double G, double spacing) {
    const double across = h / V;
    const double along = h * G / spacing;
    return std::sqrt(std::max(0.0, across * across - along * along));
}

// Truncation toward zero of a coordinate that may lie far outside any grid or
// not be a number; the result stays far outside every grid instead of
// overflowing.
inline int TruncIndex(double value) {
    constexpr double kFar = 1.0e9;
    if (!(value > -kFar)) return -static_cast<int>(kFar);
    if (value > kFar) return static_cast<int>(kFar);
    return static_cast<int>(value);
}

// Largest integer not above value, limited like TruncIndex.
inline int FloorIndex(double value) {
    return TruncIndex(std::floor(value));
}

// Smallest integer not below value, limited like TruncIndex.
inline int CeilIndex(double value) {
    return TruncIndex(std::ceil(value));
}

// Array of doubles or floats that reports a failed allocation as null.
template <class T> std::unique_ptr<T[]> TryAllocate(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// A grid of nx * nz floats that a solver returns for its caller to release with
// delete[] (a negative extent counts as 0); null when memory is short.
inline float* NewOutputGrid(int nx, int nz) {
    return new (std::nothrow) float[static_cast<size_t>(std::max(nx, 0)) * std::max(nz, 0)];
}

} // namespace eikonal
