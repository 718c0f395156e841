// Grids, media and result handling shared by the travel-time tests.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "traveltime/Traveltime.h"

// A regular grid of nx x nz nodes at spacing d, its frame starting at (left, top).
struct TestGrid {
    int nx, nz;
    double d;
    double left = 0.0, top = 0.0;

    CRectR Frame() const { return CRectR(left, top, left + (nx - 1) * d, top + (nz - 1) * d); }
    CSizeN Size() const { return CSizeN(nx, nz); }
    double X(int i) const { return left + i * d; }
    double Z(int j) const { return top + j * d; }
    size_t At(int i, int j) const { return static_cast<size_t>(j) * nx + i; }

    // Values of f(x, z) at every node.
    std::vector<float> Fill(const std::function<double(double, double)>& f) const {
        std::vector<float> v(static_cast<size_t>(nx) * nz);
        for (int j = 0; j < nz; ++j)
            for (int i = 0; i < nx; ++i)
                v[At(i, j)] = static_cast<float>(f(X(i), Z(j)));
        return v;
    }
    std::vector<float> Constant(double value) const {
        return std::vector<float>(static_cast<size_t>(nx) * nz, static_cast<float>(value));
    }
};

// A grid returned by the library, released with delete[].
using Result = std::unique_ptr<float[]>;

// Largest |result - expected(x, z)| over the nodes where `use` holds.
double MaxError(
    const TestGrid& g, const float* result, const std::function<double(double, double)>& expected,
    const std::function<bool(int, int)>& use = [](int, int) { return true; });
