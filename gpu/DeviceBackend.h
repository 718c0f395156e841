// The device services the GPU module uses, behind one interface with two
// implementations: the CUDA runtime (gpu/CudaRuntimeBackend.h, built with nvcc)
// and a host emulation for tests (gpu/EmulatedDevice.h).
#pragma once

#include <stddef.h>

#include "gpu/KernelList.h"

// What the module reads of a device.
struct TDeviceProperties {
    char name[256];
    int major, minor; // compute capability
};

enum class ECopy { kHostToDevice, kDeviceToHost };

// Every call returns the runtime's code (0 for success) and, on failure, also
// leaves it as the last error, which GetLastError returns and clears. A launch
// reports its failure through the last error only, as the runtime does.
class IDeviceBackend {
  public:
    virtual ~IDeviceBackend() = default;
    virtual int GetDeviceCount(int* count) = 0;
    virtual int GetDeviceProperties(TDeviceProperties* properties, int device) = 0;
    virtual int DriverGetVersion(int* version) = 0;  // 1000*major + 10*minor
    virtual int RuntimeGetVersion(int* version) = 0; // 1000*major + 10*minor
    virtual int SetDevice(int device) = 0;
    virtual int Malloc(void** pointer, size_t bytes) = 0;
    virtual int Free(void* pointer) = 0;
    virtual int Memset(void* pointer, int value, size_t bytes) = 0;
    virtual int Memcpy(void* destination, const void* source, size_t bytes, ECopy kind) = 0;
    virtual void Launch(const TKernelLaunch& launch) = 0;
    virtual int GetLastError() = 0;
    // The runtime's name of a code ("cudaErrorMemoryAllocation"), null when the
    // runtime has none.
    virtual const char* ErrorName(int code) = 0;
};

// The backend of the module: the one set last, or else a runtime without any
// device (every call fails with cudaErrorNoDevice).
IDeviceBackend& DeviceBackend();

// Makes backend the module's backend (null: the runtime without device). The
// GPU-capable program sets the CUDA runtime once at start; tests set the emulation.
void SetDeviceBackend(IDeviceBackend* backend);
