// Run-control values that the finite-difference engine reads while a plane is
// stepped: boundary choice, thread count, lock-step barriers and the exit flag.
#pragma once

#include <atomic>

#include "foundation/CString.h"

class CCalc25D;

// Absorbing boundary is the perfectly matched layer (else the damping border).
// Written by the task reader ([2.5D] "PML") before any plane; initially true.
extern bool g_bUsePML;

// The layer uses its split scheme (anisotropy allowed and the plane not
// orthorhombic). Written by the plane set-up right after CCalc25D::Prepare.
extern bool g_bUsePML_N;

// Margins in metres added around the plane's model area (left and right,
// top and bottom) when the plane job places the sources; the widened area
// becomes the calculator's model area, the frame of the plane's snapshots.
// 0 unless a caller sets them; no task key does.
extern double shiftx;
extern double shiftz;

// Nonzero ends the stepping of a plane: 1 from the velocity update on
// instability or from the plane job at the end of a plane, 2 for an instability
// the GPU reported. Several kernel threads may store 1 in one phase, so it is
// atomic; readers look at it only after a barrier.
extern std::atomic<int> threads_exit;

// Threads stepping one plane, main thread included. Written by the task reader
// and by the plane job (the plane's own count while its CPU loop runs;
// lowered to 1 on the GPU path or a failed thread set-up).
extern int g_nNumThreads;

// Nonzero when planes run on the GPU; written by run control at start-up.
extern int g_nGPU;

// The two lock-step barriers of a CPU plane, each for g_nNumThreads threads;
// created and destroyed by the plane job for every plane, null otherwise.
extern CAsyncBarrier* barrier1;
extern CAsyncBarrier* barrier2;

// The calculator the workers step; set by the plane job before they start.
extern CCalc25D* pCalc;

// Body of CPU worker thread `thread` (1 .. g_nNumThreads-1): runs the kernel
// phases of every step in lock-step with CCalc25D::ModelingStep until
// threads_exit is nonzero after barrier1. Always returns 0.
int sim25_calc_thread(int thread, bool orthorhombic);
