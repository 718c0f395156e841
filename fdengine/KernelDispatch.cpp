// Entry points of the update kernels: the plane's globals gathered into a
// KernelPlane, the thread's share of the window cut by cost, the kernels of
// the selected instruction set, and the step extremes merged under their locks.
#include <algorithm>
#include <atomic>

#include "fdengine/FdGlobals.h"
#include "fdengine/KernelCell.h"
#include "fdengine/KernelPhase.h"
#include "fdengine/Kernels.h"

namespace fdkernel {
const KernelSet kGenericKernels = {VelocityKernel, StressOrthoKernel, StressGeneralKernel,
                                   StressViscoOrthoKernel, StressViscoGeneralKernel};
}

namespace {

using fdkernel::CellCost;
using fdkernel::KernelExtremes;
using fdkernel::KernelFn;
using fdkernel::KernelPlane;
using fdkernel::KernelSet;
using fdkernel::MergeStressExtremes;
using fdkernel::MergeVelocityExtremes;
using fdkernel::Phase;
using fdkernel::StressPhase;
using fdkernel::VelocityPhase;

// Relative time per interior cell and the extra time per layer strip a cell
// lies in; they only steer the sharing. The interior weights keep the ratios
// timed per kernel on one thread of a 2000 x 1000 plane; the strip weights
// follow the strip and interior planes of the bench (BM_LayerCells), where a
// whole step costs 1.1 to 1.4 times as much in a strip cell as in an interior cell.
constexpr CellCost kVelocityCost{4, 1};      // convolutional layer
constexpr CellCost kVelocitySplitCost{4, 1}; // split layer (general planes)
constexpr CellCost kOrthoCost{4, 1};
constexpr CellCost kGeneralCost{4, 2};
constexpr CellCost kViscoOrthoCost{16, 1};
constexpr CellCost kViscoGeneralCost{12, 3};

bool IsX86() {
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    return false;
#endif
}

const KernelSet* KernelsOf(KernelIsa isa) {
#if defined(__x86_64__) || defined(__i386__)
    if (isa == KernelIsa::kAvx2) return &fdkernel::kAvx2Kernels;
#endif
    return &fdkernel::kGenericKernels;
}

KernelIsa WidestSupported() {
    return KernelIsaSupported(KernelIsa::kAvx2) ? KernelIsa::kAvx2 : KernelIsa::kGeneric;
}

// The instruction set in use; chosen at first use, so that no order of static
// initialisation can undo a selection.
KernelIsa& Chosen() {
    static KernelIsa isa = WidestSupported();
    return isa;
}

// Width of the layer strips the kernels apply to the current grid, 0 when the
// layer is off or its arrays were sized for another grid.
int ActiveLayerWidth() {
    if (!g_bUsePML || pml.width <= 0 || pml.nx != nx || pml.nz != nz) return 0;
    return pml.width;
}

KernelPlane CurrentPlane() {
    KernelPlane k{};
    float* const field = reinterpret_cast<float*>(v1);
    for (int q = 0; q < fdkernel::kCell; ++q)
        k.field[q] = field ? field + q : nullptr;
    for (int s = 0; s < fdkernel::kModelCell; ++s)
        k.mat[s] = Ro ? Ro + s : nullptr;
    k.lp = LP;
    k.ls = LS;
    k.k2dx = CompIk2.imag();
    k.taper = dempf;
    k.gx = nx;
    k.gz = nz;
    k.w = ActiveLayerWidth();
    k.splitLayer = g_bUsePML_N;
    k.extraMemory = pml.pmlX8[0] && pml.pmlX8[1] && pml.pmlX8[2] && pml.pmlX8[3] && pml.pmlZ8[0] &&
                    pml.pmlZ8[1] && pml.pmlZ8[2] && pml.pmlZ8[3];
    k.win = fdkernel::Window{ix1, iz1, ix2, iz2};
    return k;
}

// Points the plane at the relaxation records and memory variables of L
// mechanisms; false when the plane has none, so no cell can relax.
bool WithRelaxation(KernelPlane& k, int L, float dt) {
    if (!VM || !VG || L <= 0) return false;
    k.records = VM;
    k.memories = VG;
    k.L = L;
    k.dt = dt;
    return true;
}

// The work of a kernel phase of a stepped plane, cut into units of equal cost
// (kUnitsPerThread per thread). Thread i first takes its own units, i*k to
// i*k + k-1, then whatever units of the others are still untaken: a thread
// that started late or lost its processor for a while delays the phase only
// by the units it has begun. Each unit is taken by exactly one thread, so
// every cell is still updated once. Thread 0 arms the phase while the other
// threads wait at the barrier before it.
constexpr int kUnitsPerThread = 4;
using fdkernel::kMaxUnits;

struct PhaseWork {
    bool armed = false;
    int units = 0;
    std::atomic<bool> taken[kMaxUnits];
};
PhaseWork g_phase;

KernelExtremes RunShare(const KernelPlane& k, KernelFn kernel, CellCost cost, int thread, int threads) {
    KernelExtremes e;
    int64_t first = 0, last = 0;
    if (!g_phase.armed || threads < 2) {
        fdkernel::ShareOfWindow(k.win, k.gx, k.gz, k.w, cost, thread, threads, first, last);
        if (last > first) kernel(k, first, last, e);
        return e;
    }
    fdkernel::TakeUnits(g_phase.taken, g_phase.units, thread, threads, [&](int u) {
        fdkernel::ShareOfWindow(k.win, k.gx, k.gz, k.w, cost, u, g_phase.units, first, last);
        if (last > first) kernel(k, first, last, e);
    });
    return e;
}

} // namespace

namespace fdkernel {

void MergeStressExtremes(const KernelExtremes& e) {
    crT.Acquire();
    Tmin = std::min(Tmin, e.lo);
    Tmax = std::max(Tmax, e.hi);
    crT.Release();
}

void MergeVelocityExtremes(const KernelExtremes& e) {
    if (e.unstable) threads_exit.store(1);
    crU.Acquire();
    Umin = std::min(Umin, e.lo);
    Umax = std::max(Umax, e.hi);
    crU.Release();
}

Phase VelocityPhase() {
    const KernelPlane k = CurrentPlane();
    return Phase{k, KernelsOf(Chosen())->velocity, k.splitLayer ? kVelocitySplitCost : kVelocityCost};
}

// Without records (or without memory variables, or mechanisms) no cell can
// relax; such a plane is stepped as elastic, without attenuation factors,
// rather than read through a null pointer.
Phase StressPhase(bool orthorhombic, bool visco, int L, float dt) {
    const KernelSet* kernels = KernelsOf(Chosen());
    Phase p{CurrentPlane(), orthorhombic ? kernels->stressOrtho : kernels->stressGeneral,
            orthorhombic ? kOrthoCost : kGeneralCost};
    if (!visco) return p;
    if (WithRelaxation(p.k, L, dt)) {
        p.kernel = orthorhombic ? kernels->stressViscoOrtho : kernels->stressViscoGeneral;
        p.cost = orthorhombic ? kViscoOrthoCost : kViscoGeneralCost;
    } else {
        p.k.lp = p.k.ls = nullptr;
    }
    return p;
}

} // namespace fdkernel

namespace {

void RunStressPhase(const Phase& s, int thread, int threads) {
    MergeStressExtremes(RunShare(s.k, s.kernel, s.cost, thread, threads));
}

} // namespace

void ArmKernelPhase(int threads) {
    if (threads < 2) {
        g_phase.armed = false;
        return;
    }
    const int perThread = std::max(1, std::min(kUnitsPerThread, kMaxUnits / threads));
    g_phase.units = perThread * threads;
    for (int u = 0; u < g_phase.units; ++u)
        g_phase.taken[u].store(false, std::memory_order_relaxed);
    g_phase.armed = true;
}

void DisarmKernelPhases() {
    g_phase.armed = false;
    fdkernel::DisarmFusedStep();
}

bool KernelIsaSupported(KernelIsa isa) {
    if (isa == KernelIsa::kGeneric) return true;
    if (!IsX86()) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (isa == KernelIsa::kAvx2) return __builtin_cpu_supports("avx2");
#endif
    return false;
}

bool SelectKernelIsa(KernelIsa isa) {
    if (!KernelIsaSupported(isa)) return false;
    Chosen() = isa;
    return true;
}

KernelIsa SelectedKernelIsa() {
    return Chosen();
}

const char* KernelIsaName(KernelIsa isa) {
    return isa == KernelIsa::kAvx2 ? "AVX2" : "x86-64";
}

void UpdateU(int thread, int threads) {
    const Phase v = VelocityPhase();
    MergeVelocityExtremes(RunShare(v.k, v.kernel, v.cost, thread, threads));
}

void UpdateTauPhase(int thread, int threads, bool orthorhombic, int L, float dt) {
    RunStressPhase(StressPhase(orthorhombic, L > 0, L, dt), thread, threads);
}

void UpdateTau(int thread, int threads) {
    UpdateTauPhase(thread, threads, false, 0, 0.0f);
}

void UpdateTau_ort(int thread, int threads) {
    UpdateTauPhase(thread, threads, true, 0, 0.0f);
}

void UpdateTau_Visco(int thread, int threads, int L, float dt) {
    RunStressPhase(StressPhase(false, true, L, dt), thread, threads);
}

void UpdateTau_Visco_ort(int thread, int threads, int L, float dt) {
    RunStressPhase(StressPhase(true, true, L, dt), thread, threads);
}
