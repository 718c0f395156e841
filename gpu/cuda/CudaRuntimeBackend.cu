// The CUDA runtime behind the GPU module's backend interface, and the device
// kernels: thin wrappers that take the thread's position from the launch and
// call the thread bodies shared with the host emulation.
#include <cuda_runtime.h>
#include <string.h>

#include "gpu/CudaRuntimeBackend.h"

namespace {

__device__ __forceinline__ TThreadPos CurrentThread() {
    return TThreadPos{static_cast<int>(blockIdx.x),  static_cast<int>(blockIdx.y),
                      static_cast<int>(threadIdx.x), static_cast<int>(threadIdx.y),
                      static_cast<int>(blockDim.x),  static_cast<int>(blockDim.y)};
}

} // namespace

#define SIM25D_CUDA_KERNEL(Name, Thread, Record)                                                             \
    __global__ void Name(Record r, const T25DPML* pml) {                                                     \
        Thread(r, pml, CurrentThread());                                                                     \
    }
SIM25D_DEVICE_KERNELS(SIM25D_CUDA_KERNEL)
#undef SIM25D_CUDA_KERNEL

namespace {

class CCudaRuntime : public IDeviceBackend {
  public:
    int GetDeviceCount(int* count) override {
        *count = 0;
        return cudaGetDeviceCount(count);
    }
    int GetDeviceProperties(TDeviceProperties* properties, int device) override {
        cudaDeviceProp p;
        const cudaError_t e = cudaGetDeviceProperties(&p, device);
        if (e != cudaSuccess) return e;
        memset(properties, 0, sizeof(*properties));
        strncpy(properties->name, p.name, sizeof(properties->name) - 1);
        properties->major = p.major;
        properties->minor = p.minor;
        return cudaSuccess;
    }
    int DriverGetVersion(int* version) override { return cudaDriverGetVersion(version); }
    int RuntimeGetVersion(int* version) override { return cudaRuntimeGetVersion(version); }
    int SetDevice(int device) override { return cudaSetDevice(device); }
    int Malloc(void** pointer, size_t bytes) override { return cudaMalloc(pointer, bytes); }
    int Free(void* pointer) override { return cudaFree(pointer); }
    int Memset(void* pointer, int value, size_t bytes) override { return cudaMemset(pointer, value, bytes); }
    int Memcpy(void* destination, const void* source, size_t bytes, ECopy kind) override {
        return cudaMemcpy(destination, source, bytes,
                          kind == ECopy::kHostToDevice ? cudaMemcpyHostToDevice : cudaMemcpyDeviceToHost);
    }
    void Launch(const TKernelLaunch& l) override {
        const dim3 grid(l.grid.x, l.grid.y), block(l.block.x, l.block.y);
        switch (l.kernel) {
#define SIM25D_CUDA_LAUNCH(Name, Thread, Record)                                                             \
    case EKernel::Name:                                                                                      \
        Name<<<grid, block>>>(*static_cast<const Record*>(l.record), l.pml);                                 \
        break;
            SIM25D_DEVICE_KERNELS(SIM25D_CUDA_LAUNCH)
#undef SIM25D_CUDA_LAUNCH
        }
    }
    int GetLastError() override {
        return cudaGetLastError();
    }
    const char* ErrorName(int code) override {
        const char* name = cudaGetErrorName(static_cast<cudaError_t>(code));
        return name && strncmp(name, "cuda", 4) == 0 ? name : nullptr;
    }
};

} // namespace

IDeviceBackend& CudaRuntimeBackend() {
    static CCudaRuntime runtime;
    return runtime;
}
