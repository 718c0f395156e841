// Travel times from a source above the grid or in its upper part: straight
// rays near the source, then a downward march row by row.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/Traveltime.h"

using eikonal::TryAllocate;

namespace {
// Grid values not above this are outside the medium.
constexpr double kOutside = 1e-5;
// Rows closer than this below the source keep straight-ray times.
constexpr double kStraightRayDepth = 50.0;
// Border times of the upwind march's padded lines.
constexpr double kBorderTime = 5.0;

// Straight rays at velocity v; returns the first row left to the march (nz
// when every row is straight-ray). A row with a node outside the medium, or
// less than 50 m below the source, stays straight-ray.
int StraightRays(double v, const float* grid, const CRectR& frame, int nx, int nz, double dx, double dz,
                 const CPointR& source, float* T) {
    for (int i = 0; i < nz; ++i) {
        const double offset = frame.top + i * dz - source.y;
        bool touched = false;
        double ex = frame.left - source.x;
        for (int k = 0; k < nx; ++k, ex += dx) {
            const size_t node = k + static_cast<size_t>(nx) * i;
            if (grid[node] > kOutside) {
                T[node] = static_cast<float>(std::sqrt(ex * ex + offset * offset) / v);
            } else {
                T[node] = 0.0f;
                touched = true;
            }
        }
        if (!touched && offset >= kStraightRayDepth) return i + 1;
    }
    return nz;
}

// First-order step down to node k of row r from the two upper neighbours m
// (left) and o (right), at slowness squared s2 (velocity w).
float FirstOrderStep(double m, double o, double w, double s2, double dx, double dz) {
    if (std::min(m, o) <= 0.0) {
        // One neighbour without a time: straight down from the other.
        const double known = std::max(m, o);
        return static_cast<float>(known > 0.0 ? known + dz / w : known);
    }
    const double along = (o - m) / (2.0 * dx);
    return static_cast<float>(std::sqrt(std::max(0.0, s2 - along * along)) * dz + (o + m) / 2.0);
}

// Edge columns of row r: linear extrapolation of their two inner neighbours.
void ExtrapolateEdges(float* row, int nx) {
    row[nx - 1] = row[nx - 2] > 0.0f && row[nx - 3] > 0.0f ? 2.0f * row[nx - 2] - row[nx - 3] : 0.0f;
    row[0] = row[1] > 0.0f && row[2] > 0.0f ? 2.0f * row[1] - row[2] : 0.0f;
}

// A new output grid of a channel solver, null for a grid narrower than 3 or
// lower than 2 nodes or when memory is short.
float* NewChannelGrid(const CSizeN& size) {
    if (size.cx < 3 || size.cy < 2) return nullptr;
    float* T = eikonal::NewOutputGrid(size.cx, size.cy);
    if (T) fprotect(true);
    return T;
}
} // namespace

float* A_channel_in_grid(double v, const float* grid, const CRectR& frame, const CSizeN& size,
                         const CPointR& source) {
    float* T = NewChannelGrid(size);
    if (!T) return nullptr;
    const int nx = size.cx, nz = size.cy;
    const double dx = frame.Width() / (nx - 1), dz = frame.Height() / (nz - 1);
    for (int r = StraightRays(v, grid, frame, nx, nz, dx, dz, source, T); r < nz; ++r) {
        float* row = T + static_cast<size_t>(r) * nx;
        const float* above = row - nx;
        for (int k = 1; k <= nx - 2; ++k) {
            const float w = grid[k + static_cast<size_t>(nx) * r];
            if (w <= kOutside) {
                row[k] = 0.0f;
                continue;
            }
            const float s2 = 1.0f / (w * w);
            row[k] = FirstOrderStep(above[k - 1], above[k + 1], w, s2, dx, dz);
        }
        ExtrapolateEdges(row, nx);
    }
    return T;
}

void eiko2Downc(double ratio, int W, double* A, double* B, double* R) {
    for (int k = 2; k <= W - 3; ++k) {
        const double along = ratio * eikonal::LimitedUpwind(A, k);
        B[k] = A[k] + std::sqrt(std::max(0.0, R[k] - along * along));
    }
    for (int k = 2; k <= W - 3; ++k) {
        const double along = ratio * eikonal::LimitedUpwind(B, k);
        A[k] = 0.5 * (A[k] + B[k] + std::sqrt(std::max(0.0, R[k] - along * along)));
    }
}

float* A_channel_in_grid2(double v, const float* grid, const CRectR& frame, const CSizeN& size,
                          const CPointR& source) {
    float* T = NewChannelGrid(size);
    if (!T) return nullptr;
    const int nx = size.cx, nz = size.cy;
    const int W = nx + 4;
    auto work = TryAllocate<double>(3 * static_cast<size_t>(W));
    if (!work) {
        delete[] T;
        return nullptr;
    }
    double* A = work.get();
    double* B = A + W;
    double* R = B + W;
    const double dx = frame.Width() / (nx - 1), dz = frame.Height() / (nz - 1);
    for (int r = StraightRays(v, grid, frame, nx, nz, dx, dz, source, T); r < nz; ++r) {
        float* row = T + static_cast<size_t>(r) * nx;
        const float* above = row - nx;
        for (int k = 0; k < nx; ++k) {
            const double w = grid[k + static_cast<size_t>(nx) * r];
            A[k + 2] = B[k + 2] = above[k];
            R[k + 2] = w * w == 0.0 ? 0.0 : dz * dz / (w * w);
        }
        A[0] = A[1] = A[nx + 2] = A[nx + 3] = kBorderTime;
        B[0] = B[1] = B[nx + 2] = B[nx + 3] = kBorderTime;
        R[0] = R[1] = R[2];
        R[nx + 2] = R[nx + 3] = R[nx + 1];
        eiko2Downc(dz / dx, W, A, B, R);
        for (int k = 0; k < nx; ++k)
            row[k] = R[k + 2] != 0.0 ? static_cast<float>(A[k + 2]) : 0.0f;
    }
    return T;
}

float* A_channel(const float* velocity, const CRectR& velocityFrame, const CSizeN& velocitySize,
                 const CPointR& source, const CRectR& outFrame, const CSizeN& outSize) {
    float* T = NewChannelGrid(outSize);
    if (!T) return nullptr;
    const int nx = outSize.cx, nz = outSize.cy;
    const double dx = outFrame.Width() / (nx - 1), dz = outFrame.Height() / (nz - 1);
    const double columnScale = (velocitySize.cx - 1) / velocityFrame.Width();
    const double rowScale = (velocitySize.cy - 1) / velocityFrame.Height();
    const double columnStep = dx * columnScale, rowStep = dz * rowScale;
    const double cx0 = (outFrame.left - velocityFrame.left) * columnScale;

    // Harmonic mean of the velocities between the source depth and the top of
    // the output frame, over every output column.
    double slowness = 0.0;
    int samples = 0;
    double cx = cx0;
    for (int i = 0; i < nx; ++i, cx += columnStep) {
        double cz = (source.y - velocityFrame.top) * rowScale;
        for (double z = source.y; z < outFrame.top; z += dz, cz += rowStep) {
            const double v = biline(velocitySize, velocity, cx, cz);
            if (v != TT_EMPTY && v > 0.0) {
                slowness += dz / v;
                ++samples;
            }
        }
    }
    if (samples == 0) {
        delete[] T;
        return nullptr;
    }
    const double average = samples * dz / slowness;

    const double height = outFrame.top - source.y;
    double ex = outFrame.left - source.x;
    for (int i = 0; i < nx; ++i, ex += dx)
        T[i] = static_cast<float>(std::sqrt(ex * ex + height * height) / average);

    double cz = (outFrame.top - velocityFrame.top) * rowScale;
    for (int r = 1; r < nz; ++r) {
        cz += rowStep;
        float* row = T + static_cast<size_t>(r) * nx;
        const float* above = row - nx;
        cx = cx0 + columnStep;
        for (int k = 1; k <= nx - 2; ++k, cx += columnStep) {
            const double w = biline(velocitySize, velocity, cx, cz);
            row[k] = w > 0.0 ? FirstOrderStep(above[k - 1], above[k + 1], w, 1.0 / (w * w), dx, dz) : 0.0f;
        }
        ExtrapolateEdges(row, nx);
    }
    return T;
}

bool A_channel_checkup(const CPointR& source, CRectR& frame, CSizeN& size) {
    fprotect(true);
    bool usable = true;
    if (size.cx <= 4) {
        size.SetSize(5, size.cy);
        usable = false;
    }
    if (size.cy < 3) {
        size.SetSize(size.cx, 3);
        usable = false;
    }
    if (frame.right - frame.left <= 0) {
        frame.left = source.x - 1;
        frame.right = source.x + 1;
        usable = false;
    }
    if (frame.bottom - frame.top <= 0) {
        frame.bottom = frame.top + 50;
        usable = false;
    }
    return usable;
}
