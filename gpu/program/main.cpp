// The GPU-capable program: planes are computed on a CUDA device where the
// task asks for one, else by the CPU threads.
#include "gpu/CudaRuntimeBackend.h"
#include "gpu/GpuComputeDevice.h"
#include "run/RunControl.h"

int main(int argc, char** argv) {
    SetDeviceBackend(&CudaRuntimeBackend());
    CGpuComputeDevice device;
    SetComputeDevice(&device);
    return sim25d_main(argc, argv);
}
