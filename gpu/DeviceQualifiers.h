// Qualifiers and small helpers that let one kernel body compile for the device
// under nvcc and for the host emulation under the host compiler.
#pragma once

#include <math.h>

#if defined(__CUDACC__)
#define SIM25D_HD __host__ __device__ __forceinline__
#else
#define SIM25D_HD inline
#endif

namespace devk {

SIM25D_HD int MinInt(int a, int b) {
    return a < b ? a : b;
}

// Adds v to *p. Device threads of one launch may share a cell (two sources in
// one cell), so the device adds atomically; the emulation runs one thread at a time.
SIM25D_HD void AtomicAdd(float* p, float v) {
#if defined(__CUDA_ARCH__)
    atomicAdd(p, v);
#else
    *p += v;
#endif
}

} // namespace devk
