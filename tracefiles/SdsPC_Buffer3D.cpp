// Regular 3-D volumes resampled from the traces of an open file (bilinear
// placement or receiver footprints, then gap filling), and the P velocity,
// density and S velocity correlation table.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/SdsPC.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace {
// Weight that marks a node filled by the gap filling.
constexpr float kFilledWeight = 99.0f;

// Adds trace, scaled by w, to the column of one grid node. The volume is stored as cz planes of
// plan nodes, so sample k of a node lies at k * plan + node and successive samples are a whole
// plane apart.
void AddTrace(float* volume, const float* trace, long long plan, long long node, int cz, double w) {
    for (int k = 0; k < cz; ++k)
        volume[k * plan + node] += static_cast<float>(trace[k] * w);
}

// Fills the nodes of zero weight from their nearest filled neighbours along
// the row and the column, pass after pass, until a pass fills nothing more or
// nothing is left empty. A volume that received no trace stays zero.
void FillGaps(float* volume, float* weights, int cx, int cy, int cz) {
    const long long plan = static_cast<long long>(cx) * cy;
    // A pass can meet a node whose row and column hold no filled node yet. With only node (2, 1)
    // filled, node (0, 0) stays empty in the first pass, but (2, 0) is filled from below and
    // serves (0, 0) in the second. Each repeated pass has filled at least one node, so the loop
    // ends.
    for (;;) {
        int filled = 0, empty = 0;
        for (int iy = 0; iy < cy; ++iy) {
            for (int ix = 0; ix < cx; ++ix) {
                const long long node = static_cast<long long>(iy) * cx + ix;
                if (weights[node] > 0) continue;
                // Distances in nodes to the right, left, below (larger Y) and above; 0 when none.
                int dist[4] = {0, 0, 0, 0};
                long long at[4] = {0, 0, 0, 0};
                // The four searches stop at the first node with a positive weight, which may be
                // one filled earlier in this same pass; the result therefore depends on the scan
                // order.
                for (int m = ix + 1; m < cx && !dist[0]; ++m)
                    if (weights[node + (m - ix)] > 0) {
                        dist[0] = m - ix;
                        at[0] = node + (m - ix);
                    }
                for (int m = ix - 1; m >= 0 && !dist[1]; --m)
                    if (weights[node - (ix - m)] > 0) {
                        dist[1] = ix - m;
                        at[1] = node - (ix - m);
                    }
                for (int m = iy + 1; m < cy && !dist[2]; ++m)
                    if (weights[static_cast<long long>(m) * cx + ix] > 0) {
                        dist[2] = m - iy;
                        at[2] = static_cast<long long>(m) * cx + ix;
                    }
                for (int m = iy - 1; m >= 0 && !dist[3]; --m)
                    if (weights[static_cast<long long>(m) * cx + ix] > 0) {
                        dist[3] = iy - m;
                        at[3] = static_cast<long long>(m) * cx + ix;
                    }
                const int S = dist[0] + dist[1] + dist[2] + dist[3];
                // A sum of zero means all four searches came back without a neighbour.
                if (S == 0) {
                    ++empty;
                    continue;
                }
                double w[4], wsum = 0.0;
                for (int d = 0; d < 4; ++d) {
                    w[d] = 0.0;
                    if (dist[d] > 0) {
                        // Nearer neighbours count more: distances 1 and 3 give S = 4 and weights
                        // 0.75 and 0.25. A lone neighbour has S equal to its own distance and
                        // would get weight 0, so it is given 1 and its trace is copied unchanged.
                        w[d] = static_cast<double>(S - dist[d]) / S;
                        if (w[d] == 0.0) w[d] = 1.0;
                    }
                    wsum += w[d];
                }
                for (int k = 0; k < cz; ++k) {
                    double v = 0.0;
                    for (int d = 0; d < 4; ++d)
                        if (w[d] > 0) v += w[d] * volume[k * plan + at[d]];
                    // The division is needed because the weights add up to 1 only for one or two
                    // neighbours; distances 1, 1 and 2 give 0.75 + 0.75 + 0.5 = 2.
                    volume[k * plan + node] = static_cast<float>(v / wsum);
                }
                // Marked only after its samples are stored, since from here on the searches of
                // other nodes may take this one as a source.
                weights[node] = kFilledWeight;
                ++filled;
            }
        }
        if (filled == 0 || empty == 0) return;
    }
}

// Turns the weighted sums collected by AddTrace into weighted means. It has to run before
// FillGaps, which copies finished values between nodes and overwrites zero weights with its
// marker.
void Normalise(float* volume, const float* weights, long long plan, int cz) {
    for (long long node = 0; node < plan; ++node) {
        // Nodes that no trace reached keep their zeros; dividing them would give 0 / 0, a NaN.
        if (weights[node] == 0.0f) continue;
        for (int k = 0; k < cz; ++k)
            volume[k * plan + node] /= weights[node];
    }
}
} // namespace

// Spreads a trace over the grid nodes around its position, divides by the collected weights and
// then fills the gaps. With null positions the file's own table and receiver coordinates are used
// and count is ignored; otherwise nTrace of an entry picks the trace and its x, y place it. When a
// trace cannot be read, the volume is left with undivided sums.
bool CSdsPC::Get3D_buf(C3DSizeN size, CCubeR cube, float* volume, SDS_TRACEINFO_ALL* positions, int count) {
    const time_t started = time(nullptr);
    const int cx = size.cx, cy = size.cy, cz = size.cz;
    if (!volume || cx < 1 || cy < 1 || cz < 1) return false;
    const long long plan = static_cast<long long>(cx) * cy;
    std::memset(volume, 0, sizeof(float) * static_cast<size_t>(plan * cz));
    double dx = cx > 1 ? (cube.x2 - cube.x1) / (cx - 1) : 0.0;
    double dy = cy > 1 ? (cube.y2 - cube.y1) / (cy - 1) : 0.0;
    const double dz = cz > 1 ? (cube.z2 - cube.z1) / (cz - 1) : 0.0;
    if (dx <= 0 && dy <= 0) {
        u_Print("Get3D_buf step error: X=%g, Y=%g, Z=%g", dx, dy, dz);
        return false;
    }
    // A grid of a single row or column has no step of its own in that direction and borrows the
    // other one, which keeps the divisions below defined.
    if (dx <= 0) dx = dy;
    if (dy <= 0) dy = dx;
    std::vector<float> weights(static_cast<size_t>(plan), 0.0f);
    std::unique_ptr<float[]> trace(new (std::nothrow) float[cz + 1]);
    if (!trace) {
        u_Print("Get3D_buf memory allocation error!\n");
        return false;
    }
    const double axis[3] = {cube.z1, cube.z2, dz};
    const int nTraces = positions ? count : GetNumTrace();
    for (int t = 0; t < nTraces; ++t) {
        const int n = positions ? positions[t].nTrace : t;
        const double X = positions ? positions[t].x : m_pSR[n].recX;
        const double Y = positions ? positions[t].y : m_pSR[n].recY;
        if (!GetTrace(n, trace.get(), axis, nullptr)) {
            u_Print("Error! Get3D_buf(%s): trace %d cannot be read\n", m_szFileName, n);
            return false;
        }
        const double fx = (X - cube.x1) / dx, fy = (Y - cube.y1) / dy;
        // Written as negated comparisons so that a NaN position is skipped too. The bound keeps
        // the casts to int, and the ix + 1 and iy + 1 that follow, within range.
        if (!(std::fabs(fx) < 2e9) || !(std::fabs(fy) < 2e9)) continue;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        // Bilinear shares, in the node order of nodeX and nodeY. For fx = 2.25 and fy = 1.5 they
        // are 0.375 and 0.125 on row 1, and the same again on row 2.
        const double w[4] = {(ix + 1 - fx) * (iy + 1 - fy), (fx - ix) * (iy + 1 - fy),
                             (ix + 1 - fx) * (fy - iy), (fx - ix) * (fy - iy)};
        const int nodeX[4] = {ix, ix + 1, ix, ix + 1}, nodeY[4] = {iy, iy, iy + 1, iy + 1};
        for (int c = 0; c < 4; ++c) {
            // A trace exactly on a grid line has zero shares on the far side; skipping these also
            // avoids touching nodes outside the grid.
            if (!(w[c] > 0) || nodeX[c] < 0 || nodeX[c] >= cx || nodeY[c] < 0 || nodeY[c] >= cy) continue;
            const long long node = static_cast<long long>(nodeY[c]) * cx + nodeX[c];
            AddTrace(volume, trace.get(), plan, node, cz, w[c]);
            weights[node] += static_cast<float>(w[c]);
        }
    }
    Normalise(volume, weights.data(), plan, cz);
    FillGaps(volume, weights.data(), cx, cy, cz);
    u_Print("Get3D_buf(%s) elapsed time %6.0f seconds.\n\n", m_szFileName, difftime(time(nullptr), started));
    return true;
}

// Gives a trace a footprint one receiver step wide to each side, so a grid finer than the receiver
// spacing is covered by tapered overlaps. Where no receiver grid can be derived, Get3D_buf does
// the work on all traces of the table.
bool CSdsPC::Get3D_buf2(C3DSizeN size, CCubeR cube, float* volume, float* timeMap) {
    const time_t started = time(nullptr);
    const CRectR extent = GetXYRect(1, CPointR());
    const CSizeN grid = GetXYSize(CPointR());
    if (grid.cx < 1 || grid.cy < 1 || extent.IsEmpty()) {
        u_Print("Get3D_buf2 forwarded to Get3D_buf\n");
        return Get3D_buf(size, cube, volume, nullptr, 0);
    }
    if (!volume) return false;
    // Sizes below 1 are raised in the local copy only, so the caller's size is unchanged and
    // volume must hold at least one value.
    if (size.cz < 1) {
        u_Print("----- Get3D_buf2: szBuf.cz=%d set to 1\n", size.cz);
        size.cz = 1;
    }
    if (size.cx < 1) {
        u_Print("----- Get3D_buf2: szBuf.cx=%d set to 1\n", size.cx);
        size.cx = 1;
    }
    if (size.cy < 1) {
        u_Print("----- Get3D_buf2: szBuf.cy=%d set to 1\n", size.cy);
        size.cy = 1;
    }
    const int cx = size.cx, cy = size.cy, cz = size.cz;
    const long long plan = static_cast<long long>(cx) * cy;
    std::memset(volume, 0, sizeof(float) * static_cast<size_t>(plan * cz));
    std::unique_ptr<float[]> weights(new (std::nothrow) float[plan]());
    if (!weights) {
        u_Print("----- Memory allocation error in Get3D_buf2: new float[%d] returned 0.\n",
                static_cast<int>(plan));
        return false;
    }
    std::unique_ptr<float[]> trace(new (std::nothrow) float[cz + 1]);
    if (!trace) {
        u_Print("----- Memory allocation error in Get3D_buf2: new float[%d] returned 0.\n", cz);
        return false;
    }
    const double dx = cx > 1 ? (cube.x2 - cube.x1) / (cx - 1) : 1.0;
    const double dy = cy > 1 ? (cube.y2 - cube.y1) / (cy - 1) : 1.0;
    // Receiver spacing, which is also the half-width of the footprint: 25 columns over 600 m give
    // 25 m. A single column or row falls back to 1.
    double rx = grid.cx > 1 ? extent.Width() / (grid.cx - 1) : 1.0;
    double ry = grid.cy > 1 ? extent.Height() / (grid.cy - 1) : 1.0;
    if (!(rx > 0)) rx = 1.0;
    if (!(ry > 0)) ry = 1.0;
    const double dz = cz > 1 ? (cube.z2 - cube.z1) / (cz - 1) : 0.0;
    const double axis[3] = {cube.z1, cube.z2, dz};
    // Limits an index to 0..n-1 while it is still a double, so that far-off values never reach the
    // cast; with n = 10, -3 becomes 0 and 12 becomes 9. NaN becomes 0.
    auto clip = [](double v, int n) {
        if (!(v > 0)) return 0;
        return v >= n - 1 ? n - 1 : static_cast<int>(v);
    };
    for (int n = 0; n < m_nTraceCount; ++n) {
        const double X = m_pSR[n].recX, Y = m_pSR[n].recY;
        // Passes over traces whose footprint does not reach the cube, before any reading is done
        // for them.
        if (!(X - rx < cube.x2 && X + rx > cube.x1 && Y - ry < cube.y2 && Y + ry > cube.y1)) continue;
        // These bounds only narrow the search, and the distance tests in the loops decide. With x1
        // = 0, dx = 10, rx = 25 and X = 100 the columns are 8 to 13, and column 13, 30 m away, is
        // then rejected.
        const int ix0 = clip(std::floor((X - rx - cube.x1) / dx + 0.5), cx);
        const int ix1 = clip(std::floor((X + rx - cube.x1) / dx + 0.5), cx);
        const int iy0 = clip(std::floor((Y - ry - cube.y1) / dy + 0.5), cy);
        const int iy1 = clip(std::floor((Y + ry - cube.y1) / dy + 0.5), cy);
        bool read;
        // With a single output plane, timeMap supplies the sample position for each trace, taken
        // at the grid node nearest to the receiver and counted from cube.z1.
        if (timeMap && cz == 1) {
            const int nx = clip(std::floor((X - cube.x1) / dx + 0.5), cx);
            const int ny = clip(std::floor((Y - cube.y1) / dy + 0.5), cy);
            const double t = timeMap[static_cast<long long>(ny) * cx + nx] - cube.z1;
            // An axis whose first and last values coincide and whose step is 0 asks for the one
            // sample at t.
            const double at[3] = {t, t, 0.0};
            read = GetTrace(n, trace.get(), at, nullptr);
        } else
            read = GetTrace(n, trace.get(), axis, nullptr);
        if (!read) {
            u_Print("Error! Get3D_buf2(%s): trace %d cannot be read\n", m_szFileName, n);
            return false;
        }
        for (int iy = iy0; iy <= iy1; ++iy) {
            const double ey = std::fabs(Y - (cube.y1 + iy * dy));
            if (!(ey < ry)) continue;
            for (int ix = ix0; ix <= ix1; ++ix) {
                const double ex = std::fabs(X - (cube.x1 + ix * dx));
                if (!(ex < rx)) continue;
                // The weight falls linearly from 1 at the receiver to 0 at the footprint's edge,
                // and the two directions multiply: with rx = 25, a node 20 m off in X on the
                // receiver's own row gets 0.2.
                const double wy = ry - ey, wx = rx - ex;
                double w = 1.0;
                if (wx != 0 && wy != 0)
                    w = (wx / rx) * (wy / ry);
                else if (wx == 0 && wy != 0)
                    w = wy / ry;
                else if (wy == 0 && wx != 0)
                    w = wx / rx;
                const long long node = static_cast<long long>(iy) * cx + ix;
                AddTrace(volume, trace.get(), plan, node, cz, w);
                weights[node] += static_cast<float>(w);
            }
        }
    }
    Normalise(volume, weights.get(), plan, cz);
    FillGaps(volume, weights.get(), cx, cy, cz);
    u_Print("Get3D_buf2(%s) elapsed time %6.0f seconds.\n\n", m_szFileName, difftime(time(nullptr), started));
    return true;
}

// Looks value up in the column of from and interpolates linearly in the column of to. An unknown
// code gives 0, and equal codes return value untouched, whatever its size.
float CSdsPC::InterpolatePQR(int from, int to, float value) {
    // P velocity (m/s), density (kg/m3) and S velocity (m/s) at 16 points.
    static const float fP[16] = {0,    300,  1500, 2000, 2500, 3000, 4000, 5000,
                                 6000, 6500, 7000, 7500, 8000, 8500, 9000, 10000};
    static const float fQ[16] = {0,    1000, 1970, 2010, 2200, 2200, 2350, 2500,
                                 2650, 2810, 2970, 3130, 3300, 3400, 3500, 3800};
    static const float fR[16] = {0,    0,    900,  1150, 1450, 1730, 2310, 2900,
                                 3510, 3750, 4050, 4350, 4650, 4800, 5000, 6000};
    // The order of the columns is the meaning of the codes 0, 1 and 2.
    static const float* const kTable[3] = {fP, fQ, fR};
    if (from < 0 || from > 2 || to < 0 || to > 2) return 0.0f;
    if (from == to) return value;
    // Catches NaN as well as zero and negative values, and guarantees below that value lies above
    // the first table entry.
    if (!(value > 0)) return 0.0f;
    const float* f = kTable[from];
    const float* g = kTable[to];
    // No extrapolation: values at or past the last point get the last entry.
    if (value >= f[15]) return g[15];
    int i = 1;
    // Stops at the first point not below value. Repeated entries, such as density 2200, therefore
    // resolve to the earlier point, here P velocity 2500, and the interval used below never has
    // zero length.
    while (i < 15 && f[i] < value)
        ++i;
    if (f[i] == value) return g[i];
    // t is the share of the lower point, 1 at f[i - 1] and 0 at f[i].
    double t = (f[i] - value) / static_cast<double>(f[i] - f[i - 1]);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    // The result is cut to a whole number: P velocity 3250 gives t = 0.75 and density 0.25 * 2350
    // + 0.75 * 2200 = 2237.5, returned as 2237.
    return static_cast<float>(std::trunc((1 - t) * g[i] + t * g[i - 1]));
}
