// Expanding-box solvers started from several sources at once: from straight
// rays around every shot, or from times the caller already holds.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/FaultSignals.h"
#include "traveltime/EikonalBox.h"
#include "traveltime/EikonalScheme.h"
#include "traveltime/Traveltime.h"

using namespace eikonal;

namespace {
// Both solvers here seed a single box that covers all shots, let BoxGrid::March grow it to the
// edges of the grid, and write the working times out. One seeds with straight rays and returns a
// new grid; the other copies the caller's times into the box and overwrites the caller's array
// with the result. Seeding has to come first, because the march ranks the sides by the times
// already on the box edges. A box with no cell in the grid is not marched, so its times come out
// as 0.
constexpr int kSeedHalfWidth = 11;
// Seed velocities below this are not used.
constexpr double kSeedVelocity = 300.0;

// Shots lie flat as x, z pairs. An odd trailing value is ignored: five values make two shots.
size_t ShotCount(const std::vector<double>& shots) {
    return shots.size() / 2;
}

// Working column and row of the cell nearest to shot s.
void ShotCell(const std::vector<double>& shots, size_t s, double dx, double dz, double x0, double z0, int& u,
              int& v) {
    // Adding 0.5 before truncation picks the nearest column. With x0 = -20 and dx = 10, a shot at
    // x = 34 gives 5.4 + 0.5 = 5.9, so column 5, which lies at x = 30.
    u = TruncIndex((shots[2 * s] - x0) / dx + 0.5);
    v = TruncIndex((shots[2 * s + 1] - z0) / dz + 0.5);
}

// Every working time unreached, and the box h cells around all shots.
void ShotBox(double* time, int nxp, int nzp, const std::vector<double>& shots, double dx, double dz,
             double x0, double z0, int h, int& left, int& top, int& right, int& bottom) {
    std::fill(time, time + static_cast<size_t>(nxp) * nzp, kUnreached);
    int uMin = 0, uMax = 0, vMin = 0, vMax = 0;
    for (size_t s = 0; s < ShotCount(shots); ++s) {
        int u, v;
        ShotCell(shots, s, dx, dz, x0, z0, u, v);
        // The first shot sets all four extremes; comparing it with the initial zeros would pull
        // the minimum to column 0.
        uMin = s == 0 ? u : std::min(uMin, u);
        uMax = s == 0 ? u : std::max(uMax, u);
        vMin = s == 0 ? v : std::min(vMin, v);
        vMax = s == 0 ? v : std::max(vMax, v);
    }
    // Clipping keeps the box off the two padding cells. Shots at columns 10 and 40 with h = 11
    // give left = max(-1, 2) = 2. Shots far outside the grid can leave left > right, which IsEmpty
    // detects.
    left = std::max(uMin - h, 2);
    right = std::min(uMax + h, nxp - 3);
    top = std::max(vMin - h, 2);
    bottom = std::min(vMax + h, nzp - 3);
}

bool IsEmpty(const Box& b) {
    return b.left > b.right || b.top > b.bottom;
}
} // namespace

// Each shot sweeps the whole common box, not just its own surroundings, so the work grows with the
// shot count times the box area.
void zap_multishot(double* time, int nxp, int nzp, const std::vector<double>& shots, double dx, double dz,
                   double x0, double z0, double* velocity, int h, int& left, int& top, int& right,
                   int& bottom) {
    ShotBox(time, nxp, nzp, shots, dx, dz, x0, z0, h, left, top, right, bottom);
    fprotect(true);
    for (size_t s = 0; s < ShotCount(shots); ++s) {
        const double x = shots[2 * s], z = shots[2 * s + 1];
        int u, v;
        ShotCell(shots, s, dx, dz, x0, z0, u, v);
        // A shot whose nearest node lies in the grid averages its node's
        // velocity into every ray; one outside uses the cells' own.
        const bool hasNode = u >= 2 && u <= nxp - 3 && v >= 2 && v <= nzp - 3;
        const double nodeVelocity = hasNode ? velocity[static_cast<size_t>(v) * nxp + u] : 0.0;
        for (int c = left; c <= right; ++c)
            for (int r = top; r <= bottom; ++r) {
                const size_t cell = static_cast<size_t>(r) * nxp + c;
                // A cell at 2000 with a node at 3000 gives 2500, so a ray 50 long takes 0.02 s.
                const double vel = hasNode ? 0.5 * (velocity[cell] + nodeVelocity) : velocity[cell];
                // The negated test also skips NaN and keeps zero out of the division. A skipped
                // cell keeps its time from earlier shots, or stays unreached.
                if (!(vel >= kSeedVelocity)) continue;
                const double ex = x0 + c * dx - x, ez = z0 + r * dz - z;
                // The minimum over shots keeps the first arrival, whatever order the shots come
                // in.
                time[cell] = std::min(time[cell], std::sqrt(ex * ex + ez * ez) / vel);
            }
    }
}

// Copies the given times over the box as they are; shots only decide where the box lies. Cells
// outside it stay unreached until the march gets to them.
void zap_ready_multishot(double* ready, double* time, int nxp, int nzp, const std::vector<double>& shots,
                         double dx, double dz, double x0, double z0, double* /*velocity*/, int h, int& left,
                         int& top, int& right, int& bottom) {
    ShotBox(time, nxp, nzp, shots, dx, dz, x0, z0, h, left, top, right, bottom);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const size_t cell = static_cast<size_t>(r) * nxp + c;
            time[cell] = ready[cell];
        }
}

float* EikonalMultishot(const float* velocity, const CRectR& frame, const CSizeN& size,
                        const std::vector<double>& shots) {
    BoxGrid g;
    float* out = g.StartWithOutput(frame, size, velocity);
    if (!out) return nullptr;
    if (ShotCount(shots) == 0) {
        std::fill(out, out + static_cast<size_t>(g.nx) * g.nz, 0.0f);
        return out;
    }
    Box box;
    zap_multishot(g.time, g.nxp, g.nzp, shots, g.dx, g.dz, g.x0, g.z0, g.velocity, kSeedHalfWidth, box.left,
                  box.top, box.right, box.bottom);
    if (!IsEmpty(box)) g.March(box, kNoDeferral, nullptr);
    g.WriteTimes(out);
    return out;
}

bool EikonalReadyMultishot(float* times, const float* velocity, const CRectR& frame, const CSizeN& size,
                           const std::vector<double>& shots) {
    // With no shot there is no box to start from.
    if (ShotCount(shots) == 0) return false;
    BoxGrid g;
    if (!g.Allocate(frame, size, true)) return false;
    fprotect(true);

    g.LoadVelocity(velocity);
    // The given times must be copied before WriteTimes stores the results in the same array.
    g.LoadReady(times);
    Box box;
    zap_ready_multishot(g.ready, g.time, g.nxp, g.nzp, shots, g.dx, g.dz, g.x0, g.z0, g.velocity,
                        kSeedHalfWidth, box.left, box.top, box.right, box.bottom);
    // The ready grid serves twice, as the seed and as a floor: where 0.30 was given and the march
    // computes 0.25, the cell keeps 0.30.
    if (!IsEmpty(box)) g.March(box, kNoDeferral, g.ready);
    g.WriteTimes(times);
    return true;
}
