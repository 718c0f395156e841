// Update kernels and border damping of the staggered-grid scheme. Each kernel
// updates the share of the active window that belongs to thread `thread` of
// `threads` (shares of equal cost, KernelShare.h) and reaches the plane only
// through the globals of KernelGlobals.h (KernelDispatch.cpp gathers them).
#pragma once

#include "fdengine/KernelGlobals.h"
#include "fdengine/KernelShare.h"

// Velocity half step (KernelVelocity.cpp).
void UpdateU(int thread, int threads);

// Elastic stress half step, general anisotropic stencil (KernelStressGeneral.cpp).
void UpdateTau(int thread, int threads);

// Elastic stress half step of an orthorhombic plane (KernelStressOrtho.cpp).
void UpdateTau_ort(int thread, int threads);

// Visco-elastic stress half steps with L relaxation mechanisms; dt in s
// (KernelStressGeneral.cpp). A cell relaxes unless its first record is the
// elastic record (0, 0, 1 s).
void UpdateTau_Visco(int thread, int threads, int L, float dt);
void UpdateTau_Visco_ort(int thread, int threads, int L, float dt);

// The stress phase of one thread as the time step and the workers run it: the
// orthorhombic or the general stencil, elastic when L <= 0, else visco-elastic.
void UpdateTauPhase(int thread, int threads, bool orthorhombic, int L, float dt);

// The time step's hand-out of kernel work (KernelDispatch.cpp). Called on
// thread 0 while the other threads wait at the barrier before a kernel phase,
// ArmKernelPhase makes the next kernel calls of `threads` threads share the
// window in units that a thread done with its own takes from the others, so
// that no thread waits long for one that started late; DisarmKernelPhases, at
// the end of the step, returns the kernels to the fixed share of each thread
// (as when they are called directly).
void ArmKernelPhase(int threads);
void DisarmKernelPhases();

// The two phases of a step in one pass (KernelDispatch.cpp): UpdateStep
// updates the stresses over stressWindow and the velocities over the current
// window (grown from it) of the rows a thread takes, except the velocities
// at the borders between its rows and another thread's, which UpdateStepEdges
// updates after a barrier. The results are bit for bit those of the two
// phases apart. Thread 0 arms the step while the others wait at the barrier
// before it; DisarmKernelPhases ends it. The stress sources and the border
// damping go between the two phases, so a step with either is not fused.
void ArmFusedStep(int threads, const fdkernel::Window& stressWindow);
bool FusedStepArmed();
void UpdateStep(int thread, int threads, bool orthorhombic, int L, float dt);
void UpdateStepEdges(int thread, int threads, bool orthorhombic, int L, float dt);

// Border damping of one thread's share (Calc25D_Step.cpp): what = 1 damps the
// stresses, 2 the velocities, anything else both.
void Supress(int thread, int threads, int what);
void InitSupress();

// Damping factor of cell (ix, iz) of an nx x nz grid for time step dt (s).
float GetK(int iz, int ix, int nz, int nx, float dt);

// Whether the velocities (stresses) in the rectangle still carry more than 1e-5
// of the step's largest magnitude.
bool HasU(int ixFirst, int ixLast, int izFirst, int izLast);
bool HasTau(int ixFirst, int ixLast, int izFirst, int izLast);

// Instruction sets the update kernels are built for. At start the kernels of
// the widest set the processor runs serve; every set gives the same bits.
enum class KernelIsa { kGeneric, kAvx2 };

// Whether this processor (and its operating system) runs kernels of the set.
bool KernelIsaSupported(KernelIsa isa);
// Makes the kernels of a supported set the ones every phase uses; false, with
// nothing changed, for an unsupported set. Only while no plane is stepped.
bool SelectKernelIsa(KernelIsa isa);
KernelIsa SelectedKernelIsa();
// "x86-64" or "AVX2".
const char* KernelIsaName(KernelIsa isa);
