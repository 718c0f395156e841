// Stress updates of this build that have no stencil yet (general anisotropic and
// visco-elastic planes): they fail the plane cleanly instead of stepping it.
#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"

namespace {

void RefusePlane(int thread, const char* kind) {
    if (thread == 0)
        u_Error("Error! The %s stress update is not available in this build.\n", kind);
    threads_exit.store(1);
}

} // namespace

void UpdateTau(int thread, int) { RefusePlane(thread, "general anisotropic"); }

void UpdateTau_Visco(int thread, int, int, float) { RefusePlane(thread, "visco-elastic anisotropic"); }

void UpdateTau_Visco_ort(int thread, int, int, float) { RefusePlane(thread, "visco-elastic orthorhombic"); }
