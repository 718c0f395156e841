// The update kernels built for AVX2 (compile options in CMakeLists.txt); the
// time step picks them at run time where the processor runs them.
#if defined(__x86_64__) || defined(__i386__)
#define FDKERNEL_ISA avx2
#include "fdengine/KernelStressGeneral.cpp"
#include "fdengine/KernelStressOrtho.cpp"
#include "fdengine/KernelVelocity.cpp"

namespace fdkernel {
const KernelSet kAvx2Kernels = {VelocityKernel, StressOrthoKernel, StressGeneralKernel,
                                StressViscoOrthoKernel, StressViscoGeneralKernel};
}
#endif
