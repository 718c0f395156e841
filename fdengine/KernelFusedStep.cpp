// The fused time step (Kernels.h): the stress and the velocity phase of a
// step in one pass down the rows of the window.
#include <algorithm>
#include <atomic>

#include "fdengine/KernelPhase.h"
#include "fdengine/Kernels.h"

namespace {

using fdkernel::CellCost;
using fdkernel::KernelExtremes;
using fdkernel::kMaxUnits;
using fdkernel::Phase;
using fdkernel::Window;

// The fused step: both phases of a time step in one pass down the rows, so
// that the velocities of a row are updated while the stresses around it are
// still in cache. The rows of the velocity window are cut into units of equal
// cost. A unit updates the stresses of its rows in blocks and, a row behind
// them, the velocities: the stress of row r reads the velocities of rows
// r - 1 .. r + 1, the velocity of row r the stresses of rows r - 1 .. r + 1,
// so every value is read before it is overwritten and after it is written,
// exactly as with a barrier between the phases. The velocity row at a border
// with another unit is read by that unit's stresses; it waits for the edge
// pass after the barrier.
constexpr int kFusedUnitsPerThread = 2;

struct FusedWork {
    bool armed = false;
    Window stressWin{};
    int units = 0;
    std::atomic<bool> bodyTaken[kMaxUnits];
    std::atomic<bool> edgesTaken[kMaxUnits];
};
FusedWork g_fused;

// Rows of velocities a stress row reads on either side, and stress rows per
// kernel call (the general stencil forms each row of strains once per call).
constexpr int kReach = 1;
int BlockOf(bool orthorhombic) {
    return orthorhombic ? 2 : 4;
}

// Rows za..zb of the phase's window (clipped to it) through its kernel.
void RunRows(const Phase& p, int za, int zb, KernelExtremes& e) {
    const Window& win = p.k.win;
    if (za < win.z1) za = win.z1;
    if (zb > win.z2) zb = win.z2;
    if (za > zb || win.Cells() == 0) return;
    p.kernel(p.k, (za - win.z1) * win.Width(), (zb - win.z1 + 1) * win.Width(), e);
}

// Rows of unit u of the velocity window: the cost cuts of the two phases
// together, rounded to whole rows.
struct UnitRows {
    int first, last;         // rows
    int bodyFirst, bodyLast; // velocity rows of the fused pass
};

UnitRows RowsOfUnit(const Phase& s, const Phase& v, int u, int units) {
    const Window& win = v.k.win;
    if (win.Cells() == 0) return UnitRows{1, 0, 1, 0};
    const CellCost cost{s.cost.interior + v.cost.interior, s.cost.strip + v.cost.strip};
    const int64_t width = win.Width();
    auto rowStart = [&](int unit) {
        int64_t first = 0, last = 0;
        fdkernel::ShareOfWindow(win, v.k.gx, v.k.gz, v.k.w, cost, unit, units, first, last);
        return win.z1 + static_cast<int>((first + width / 2) / width);
    };
    UnitRows r;
    r.first = rowStart(u);
    r.last = u + 1 < units ? rowStart(u + 1) - 1 : win.z2;
    r.bodyFirst = r.first > win.z1 ? r.first + kReach : r.first;
    r.bodyLast = r.last < win.z2 ? r.last - kReach : r.last;
    return r;
}

void FusedBody(const Phase& s, const Phase& v, int block, const UnitRows& r, KernelExtremes& se,
               KernelExtremes& ve) {
    int next = r.bodyFirst;
    for (int z = r.first; z <= r.last; z += block) {
        const int end = std::min(z + block - 1, r.last);
        RunRows(s, z, end, se);
        const int upTo = std::min(end - kReach, r.bodyLast);
        if (upTo >= next) {
            RunRows(v, next, upTo, ve);
            next = upTo + 1;
        }
    }
    if (r.bodyLast >= next) RunRows(v, next, r.bodyLast, ve);
}

void FusedEdges(const Phase& v, const UnitRows& r, KernelExtremes& ve) {
    if (r.bodyFirst > r.bodyLast) {
        RunRows(v, r.first, r.last, ve);
        return;
    }
    RunRows(v, r.first, r.bodyFirst - 1, ve);
    RunRows(v, r.bodyLast + 1, r.last, ve);
}

Phase FusedStressPhase(bool orthorhombic, int L, float dt) {
    Phase s = fdkernel::StressPhase(orthorhombic, L > 0, L, dt);
    s.k.win = g_fused.stressWin;
    return s;
}

} // namespace

void fdkernel::DisarmFusedStep() {
    g_fused.armed = false;
}

void ArmFusedStep(int threads, const fdkernel::Window& stressWindow) {
    const int perThread = std::max(1, std::min(kFusedUnitsPerThread, kMaxUnits / std::max(threads, 1)));
    g_fused.stressWin = stressWindow;
    g_fused.units = threads > 1 ? perThread * threads : 1;
    for (int u = 0; u < g_fused.units; ++u) {
        g_fused.bodyTaken[u].store(false, std::memory_order_relaxed);
        g_fused.edgesTaken[u].store(false, std::memory_order_relaxed);
    }
    g_fused.armed = true;
}

bool FusedStepArmed() {
    return g_fused.armed;
}

void UpdateStep(int thread, int threads, bool orthorhombic, int L, float dt) {
    const Phase s = FusedStressPhase(orthorhombic, L, dt);
    const Phase v = fdkernel::VelocityPhase();
    const int block = BlockOf(orthorhombic);
    KernelExtremes se, ve;
    fdkernel::TakeUnits(g_fused.bodyTaken, g_fused.units, thread, threads,
                        [&](int u) { FusedBody(s, v, block, RowsOfUnit(s, v, u, g_fused.units), se, ve); });
    fdkernel::MergeStressExtremes(se);
    fdkernel::MergeVelocityExtremes(ve);
}

void UpdateStepEdges(int thread, int threads, bool orthorhombic, int L, float dt) {
    const Phase s = FusedStressPhase(orthorhombic, L, dt);
    const Phase v = fdkernel::VelocityPhase();
    KernelExtremes ve;
    fdkernel::TakeUnits(g_fused.edgesTaken, g_fused.units, thread, threads,
                        [&](int u) { FusedEdges(v, RowsOfUnit(s, v, u, g_fused.units), ve); });
    fdkernel::MergeVelocityExtremes(ve);
}
