// Conversions between depth and two-way vertical time, and between interval,
// average and RMS velocities.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/GridSampling.h"
#include "traveltime/Traveltime.h"

using eikonal::FloorIndex;
using eikonal::NewOutputGrid;
using eikonal::TruncIndex;
using grid::Sampling;

namespace {
// Velocities below this are air or void: no medium.
constexpr double kNoMedium = 0.1;

// Nearest velocity column of fractional column cx, inside the grid.
int NearestColumn(double cx, int nx) {
    return std::min(std::max(TruncIndex(cx + 0.5), 0), nx - 1);
}

// A new grid of outSize whose nodes all start empty, filled column by column:
// column(out, i, cx, cn) for output column i at fractional velocity column cx,
// whose nearest velocity column is cn. Null when memory is short.
template <class Column>
float* ConvertColumns(const CRectR& velocityFrame, const CSizeN& velocitySize, const CRectR& outFrame,
                      const CSizeN& outSize, Column column) {
    float* out = NewOutputGrid(outSize.cx, outSize.cy);
    if (!out) return nullptr;
    fprotect(true);
    const int nxo = outSize.cx, nzo = outSize.cy, nxv = velocitySize.cx;
    if (nxo <= 0) return out;
    const Sampling cols =
        Sampling::Of(velocityFrame.left, velocityFrame.right, nxv, outFrame.left, outFrame.right, nxo);
    const float empty = static_cast<float>(TT_EMPTY);
    double cx = cols.start;
    for (int i = 0; i < nxo; ++i, cx += cols.step) {
        for (int j = 0; j < nzo; ++j)
            out[i + static_cast<size_t>(nxo) * j] = empty;
        column(out, i, cx, NearestColumn(cx, nxv));
    }
    return out;
}
} // namespace

float* depth_to_T0(const float* velocity, const CRectR& velocityFrame, const CSizeN& velocitySize,
                   const CRectR& outFrame, const CSizeN& outSize) {
    const int nxo = outSize.cx, nzo = outSize.cy, nxv = velocitySize.cx, nzv = velocitySize.cy;
    const double dzo = outFrame.Height() / (nzo - 1);
    const double rowScale = (nzv - 1) / velocityFrame.Height();
    const int l0 = FloorIndex((nzo - 1) * (velocityFrame.top - outFrame.top) / outFrame.Height() + 0.5);
    const double z0 = outFrame.top + l0 * dzo;
    auto column = [&](float* out, int i, double cx, int cn) {
        if (l0 >= nzo) return;
        int l = l0;
        double z = z0;
        if (l0 >= 0) {
            // Down to the first output row whose nearest velocity row holds medium.
            for (;;) {
                const int w = FloorIndex((z - velocityFrame.top) * rowScale + 0.5);
                if (w >= 0 && (w >= nzv || velocity[cn + static_cast<size_t>(nxv) * w] >= kNoMedium)) break;
                ++l;
                z += dzo;
                if (l == nzo) break;
            }
            if (l == nzo) return;
        }
        if (!(z <= outFrame.bottom)) return;
        // Rectangle rule with the velocity at the top of each step; a void
        // takes the velocity above it.
        double T = 0.0, previous = 0.0;
        for (bool first = true;; first = false) {
            if (l >= 0) out[i + static_cast<size_t>(nxo) * l] = static_cast<float>(T);
            double v = biline(velocitySize, velocity, cx, (z - velocityFrame.top) * rowScale);
            if (v < kNoMedium) {
                if (first) break;
                v = previous;
            }
            previous = v;
            z += dzo;
            ++l;
            T += 2.0 * dzo / v;
            if (l >= nzo) break;
            if (z > outFrame.bottom) {
                if (l >= 0) out[i + static_cast<size_t>(nxo) * l] = static_cast<float>(T);
                break;
            }
        }
    };
    return ConvertColumns(velocityFrame, velocitySize, outFrame, outSize, column);
}

float* T0_to_depth(const float* velocity, const CRectR& velocityFrame, const CSizeN& velocitySize,
                   const CRectR& outFrame, const CSizeN& outSize) {
    const int nxo = outSize.cx, nzo = outSize.cy, nxv = velocitySize.cx, nzv = velocitySize.cy;
    const double dzv = velocityFrame.Height() / (nzv - 1);
    const double dto = outFrame.Height() / (nzo - 1);
    const int k0 = FloorIndex((nzo - 1) * (0.0 - outFrame.top) / outFrame.Height() + 0.5);
    auto column = [&](float* out, int i, double cx, int cn) {
        int js = 0;
        while (js < nzv && !(velocity[cn + static_cast<size_t>(nxv) * js] >= kNoMedium))
            ++js;
        if (js == nzv) return;

        int k = k0;
        double t = 0.0, z = velocityFrame.top + js * dzv, previous = 0.0;
        for (bool first = true;; first = false) {
            if (t > outFrame.bottom) {
                if (k >= 0 && k < nzo) out[i + static_cast<size_t>(nxo) * k] = static_cast<float>(z);
                break;
            }
            if (k >= nzo) break;
            if (k >= 0) out[i + static_cast<size_t>(nxo) * k] = static_cast<float>(z);
            double v = biline(velocitySize, velocity, cx, (z - velocityFrame.top) / dzv);
            if (v < kNoMedium) {
                if (first) break;
                v = previous;
            }
            previous = v;
            ++k;
            t += dto;
            z += v * dto * 0.5;
        }
    };
    return ConvertColumns(velocityFrame, velocitySize, outFrame, outSize, column);
}

int velmodel2vel(const float* velocity, const CRectR& frame, const CSizeN& size, float* averageVelocity,
                 float* twoWayTime) {
    if (!averageVelocity || !twoWayTime) return 0;
    const int nx = size.cx, nz = size.cy;
    const double dz = frame.Height() / (nz - 1);
    for (int i = 0; i < nx; ++i) {
        // Depth and time both count from the top of the medium in the column
        // (below the air above it); a void inside the medium passes the time
        // on at the velocity above it, so below the void depth and time agree.
        int lastAir = -1;
        bool inMedium = false;
        double tau = 0.0, previous = 0.0;
        for (int j = 0; j < nz; ++j) {
            const size_t node = i + static_cast<size_t>(nx) * j;
            const double v = velocity[node];
            if (!(v >= kNoMedium)) {
                twoWayTime[node] = 0.0f;
                if (!inMedium)
                    lastAir = j;
                else
                    tau += dz / previous;
                continue;
            }
            inMedium = true;
            twoWayTime[node] = static_cast<float>(2.0 * tau);
            if (tau > 0.0) averageVelocity[node] = static_cast<float>((j - lastAir - 1) * dz / tau);
            tau += dz / v;
            previous = v;
        }
        const int fillFrom = std::min(nz - 1, lastAir + 2);
        for (int j = 0; j <= std::min(nz - 1, lastAir + 1); ++j)
            averageVelocity[i + static_cast<size_t>(nx) * j] =
                averageVelocity[i + static_cast<size_t>(nx) * fillFrom];
    }
    return 1;
}

namespace {
// The state of the Dix conversion while the picks go by.
struct DixFill {
    float* out;
    int nx, nz;
    int group = -1; // column of the previous group, -1 for none

    // Rows a..b toward P at column c: left of c, a line from the previous
    // group's column (or P itself from column 0 when there is none).
    void TowardP(int a, int b, int c, float P) {
        for (int r = std::max(a, 0); r <= std::min(b, nz - 1); ++r) {
            float* row = out + static_cast<size_t>(r) * nx;
            if (group < 0) {
                for (int k = 0; k <= c; ++k)
                    row[k] = P;
            } else {
                const float edge = row[group];
                const int span = c - group;
                for (int m = 1; m <= span; ++m)
                    row[group + m] = (m * P + (span - m) * edge) / span;
            }
        }
    }
};
} // namespace

int avg_vel_to_layer_vel(int count, const float* picks, const CSizeN& size, const CRectR& frame, float* out) {
    const int nx = size.cx, nz = size.cy;
    if (!picks || !out || count <= 0 || nx < 2 || nz < 2 || !(frame.top < frame.bottom) ||
        !(frame.left < frame.right))
        return 0;
    auto column = [&](int k) {
        const float x = picks[3 * k];
        return std::min(std::max(TruncIndex((x - frame.left) * (nx - 1) / frame.Width() + 0.5), 0), nx - 1);
    };
    auto row = [&](int k) {
        const float z = picks[3 * k + 1] * picks[3 * k + 2] * 0.5f;
        return std::min(std::max(TruncIndex((z - frame.top) * (nz - 1) / frame.Height() + 0.5), 0), nz - 1);
    };

    DixFill fill{out, nx, nz};
    float P = picks[2];
    fill.TowardP(0, row(0), column(0), P);
    float lastT = picks[1], lastV = picks[2];
    for (int k = 1; k < count; ++k) {
        const int c = column(k), r = row(k), cPrev = column(k - 1), rPrev = row(k - 1);
        const float t = picks[3 * k + 1], v = picks[3 * k + 2];
        if (c == cPrev) {
            // Dix's formula; an interval without a real velocity (no time
            // between the picks, or a falling v^2 t) keeps the one above.
            if (lastT == 0.0f) {
                P = v;
            } else {
                const float radicand = (v * v * t - lastV * lastV * lastT) / (t - lastT);
                if (t > lastT && radicand > 0.0f) P = std::sqrt(radicand);
            }
            fill.TowardP(rPrev, r, c, P);
        } else {
            fill.TowardP(rPrev, nz - 1, cPrev, P);
            if (c > cPrev) {
                for (int rr = 0; rr <= r; ++rr) {
                    float* line = out + static_cast<size_t>(rr) * nx;
                    const float edge = line[cPrev];
                    const int span = c - cPrev;
                    for (int m = 1; m <= span; ++m)
                        line[cPrev + m] = (m * v + (span - m) * edge) / span;
                }
            }
            if (cPrev == nx - 1) return 1;
            P = v;
            fill.group = cPrev;
        }
        lastT = t;
        lastV = v;
    }
    const int cLast = column(count - 1);
    fill.TowardP(row(count - 1), nz - 1, cLast, P);
    for (int r = 0; r < nz; ++r) {
        float* line = out + static_cast<size_t>(r) * nx;
        for (int k = cLast + 1; k < nx; ++k)
            line[k] = line[cLast];
    }
    return 1;
}
