// Body of the CPU worker threads that step a plane in lock-step with thread 0.
#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"

int sim25_calc_thread(int thread, bool orthorhombic) {
    const int threads = g_nNumThreads;
    for (;;) {
        // barrier1: thread 0 has placed the force sources and the window, or set
        // threads_exit to end the plane.
        barrier1->waitB();
        if (threads_exit.load() != 0) {
            u_Print("Thread %d passed last barrier.\n", thread);
            return 0;
        }
        if (FusedStepArmed()) {
            UpdateStep(thread, threads, orthorhombic, pCalc->m_nL, pCalc->m_fDt);
            // barrier2: every stress and every velocity away from the unit borders is written.
            barrier2->waitB();
            UpdateStepEdges(thread, threads, orthorhombic, pCalc->m_nL, pCalc->m_fDt);
            // barrier2: every velocity of the step is written.
            barrier2->waitB();
            continue;
        }
        UpdateTauPhase(thread, threads, orthorhombic, pCalc->m_nL, pCalc->m_fDt);
        // barrier2: every stress of the step is written.
        barrier2->waitB();
        if (!g_bUsePML) {
            barrier1->waitB();
            Supress(thread, threads, 1);
            // barrier2: the stress bands are damped.
            barrier2->waitB();
        }
        // barrier1: thread 0 has injected the stress sources and widened the window.
        barrier1->waitB();
        UpdateU(thread, threads);
        // barrier2: every velocity of the step is written.
        barrier2->waitB();
        if (!g_bUsePML) {
            barrier1->waitB();
            Supress(thread, threads, 2);
            // barrier2: the velocity bands are damped.
            barrier2->waitB();
        }
    }
}
