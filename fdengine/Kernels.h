// Update kernels and border damping of the staggered-grid scheme. Each kernel
// updates the share of the active window that belongs to thread `thread` of
// `threads` and reaches the plane only through the globals of KernelGlobals.h.
#pragma once

#include <cstdint>

#include "fdengine/KernelGlobals.h"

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

// Row-order positions [first, last) of the active window owned by thread
// `thread` of `threads`: floor(i*T/N) .. floor((i+1)*T/N), T = window cells.
inline void WindowShare(int thread, int threads, int64_t& first, int64_t& last) {
    const int64_t w = ix2 - ix1 + 1;
    const int64_t h = iz2 - iz1 + 1;
    const int64_t total = (w > 0 && h > 0) ? w * h : 0;
    first = thread * total / threads;
    last = (thread + 1) * total / threads;
}

// Calls row(iz, ixFirst, ixLast) (ends included) for every row piece of the
// thread's share, in row order, so kernels loop over contiguous cells.
template <class RowFn> inline void ForEachShareRow(int thread, int threads, RowFn&& row) {
    int64_t p, last;
    WindowShare(thread, threads, p, last);
    const int64_t w = ix2 - ix1 + 1;
    while (p < last) {
        const int iz = iz1 + static_cast<int>(p / w);
        const int64_t col = p % w;
        const int64_t n = (last - p < w - col) ? last - p : w - col;
        row(iz, ix1 + static_cast<int>(col), ix1 + static_cast<int>(col + n - 1));
        p += n;
    }
}
