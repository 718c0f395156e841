// The CUDA runtime as the GPU module's backend; defined in the library
// sim25d_gpu_cuda, built only where nvcc is found.
#pragma once

#include "gpu/DeviceBackend.h"

// The process's CUDA runtime backend, with the device kernels compiled for the device.
IDeviceBackend& CudaRuntimeBackend();
