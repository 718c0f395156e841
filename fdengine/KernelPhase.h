// A kernel phase of the plane in work as the time step runs it, shared by
// the phase-by-phase step (KernelDispatch.cpp) and the fused step
// (KernelFusedStep.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include "fdengine/KernelPlane.h"

namespace fdkernel {

using KernelFn = void (*)(const KernelPlane&, int64_t first, int64_t last, KernelExtremes&);

// The plane, the kernel that updates it and that kernel's cost per cell.
struct Phase {
    KernelPlane k;
    KernelFn kernel;
    CellCost cost;
};

// Most work units a phase is cut into.
constexpr int kMaxUnits = 4096;

// Calls work(u) for the units of `units` (units / threads per thread) that
// thread `thread` takes: its own first, then those of the others that no
// thread has begun. Each unit is taken by exactly one thread.
template <class Work>
void TakeUnits(std::atomic<bool>* taken, int units, int thread, int threads, Work&& work) {
    const int perThread = units / (threads > 1 ? threads : 1);
    for (int turn = 0; turn < threads; ++turn) {
        const int owner = (thread + turn) % threads;
        for (int u = owner * perThread; u < (owner + 1) * perThread; ++u) {
            if (taken[u].load(std::memory_order_relaxed) ||
                taken[u].exchange(true, std::memory_order_relaxed))
                continue;
            work(u);
        }
    }
}

// The velocity phase, and the stress phase of the orthorhombic or the general
// stencil, elastic or visco-elastic with L mechanisms, of the current plane
// with the kernels of the selected instruction set.
Phase VelocityPhase();
Phase StressPhase(bool orthorhombic, bool visco, int L, float dt);

// Merge a thread's extremes into the step's, under their locks; an unstable
// velocity ends the plane.
void MergeStressExtremes(const KernelExtremes& e);
void MergeVelocityExtremes(const KernelExtremes& e);

// Ends a fused step (KernelFusedStep.cpp).
void DisarmFusedStep();

} // namespace fdkernel
