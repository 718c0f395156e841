// The device kernels of the module in one list: kernel name, thread body (in
// StressKernels.h, VelocityKernels.h, SourceKernels.h) and parameter record.
// Both backends expand the list, so a kernel exists for the device and for the
// host emulation or for neither.
#pragma once

#include "gpu/SourceKernels.h"
#include "gpu/VelocityKernels.h"

#define SIM25D_DEVICE_KERNELS(X)                                                                             \
    X(square_array, devk::SquareArrayThread, TSquareTask)                                                    \
    X(CUDA_Sim25d_Kernel_Step_Tau, devk::StepTauThread, T25DTask_Tau)                                        \
    X(CUDA_Sim25d_Kernel_Step_Tau_ort, devk::StepTauOrtThread, T25DTask_Tau)                                 \
    X(CUDA_Sim25d_Kernel_Step_Tau_pml, devk::StepTauPmlThread, T25DTask_Tau)                                 \
    X(CUDA_Sim25d_Kernel_Step_Tau_ort_pml, devk::StepTauOrtPmlThread, T25DTask_Tau)                          \
    X(CUDA_Sim25d_Kernel_Step_Tau_V, devk::StepTauVThread, T25DTask_Tau_V)                                   \
    X(CUDA_Sim25d_Kernel_Step_Tau_V_ort, devk::StepTauVOrtThread, T25DTask_Tau_V)                            \
    X(CUDA_Sim25d_Kernel_Step_Tau_V_pml, devk::StepTauVPmlThread, T25DTask_Tau_V)                            \
    X(CUDA_Sim25d_Kernel_Step_Tau_V_ort_pml, devk::StepTauVOrtPmlThread, T25DTask_Tau_V)                     \
    X(CUDA_Sim25d_Kernel_Step_U, devk::StepUThread, T25DTask_U)                                              \
    X(CUDA_Sim25d_Kernel_Step_U_pml, devk::StepUPmlThread, T25DTask_U)                                       \
    X(CUDA_Sim25d_Kernel_Step_U_ort_pml, devk::StepUOrtPmlThread, T25DTask_U)                                \
    X(CUDA_Sim25d_Kernel_ApplySigOmni, devk::ApplySigOmniThread, T25DTask_Sig)                               \
    X(CUDA_Sim25d_Kernel_ApplySigDipX, devk::ApplySigDipXThread, T25DTask_Sig)                               \
    X(CUDA_Sim25d_Kernel_ApplySigDipY, devk::ApplySigDipYThread, T25DTask_Sig)                               \
    X(CUDA_Sim25d_Kernel_ApplySigDipZ, devk::ApplySigDipZThread, T25DTask_Sig)                               \
    X(CUDA_Sim25d_Kernel_ApplySigMonX, devk::ApplySigMonXThread, T25DTask_Sig)                               \
    X(CUDA_Sim25d_Kernel_ApplySigMonY, devk::ApplySigMonYThread, T25DTask_Sig)                               \
    X(CUDA_Sim25d_Kernel_ApplySigMonZ, devk::ApplySigMonZThread, T25DTask_Sig)                               \
    X(CUDA_Sim25d_Kernel_ApplySigCouple, devk::ApplySigCoupleThread, T25DTask_Sig)                           \
    X(CUDA_Sim25d_Kernel_ApplySigSliding, devk::ApplySigSlidingThread, T25DTask_Sig)                         \
    X(CUDA_Sim25d_Kernel_RecordSeisAvg, devk::RecordSeisAvgThread, T25DTask_Seis)                            \
    X(CUDA_Sim25d_Kernel_RecordSeis, devk::RecordSeisThread, T25DTask_Seis)

// Identifier of each kernel of the list.
enum class EKernel {
#define SIM25D_KERNEL_ID(Name, Thread, Record) Name,
    SIM25D_DEVICE_KERNELS(SIM25D_KERNEL_ID)
#undef SIM25D_KERNEL_ID
};

struct TDim {
    int x, y;
};

// One kernel launch: grid of blocks, threads per block, the kernel's record
// (a host object of the kernel's record type, passed by value) and the device
// address of the layer record (kernels without layer ignore it).
struct TKernelLaunch {
    EKernel kernel;
    TDim grid, block;
    const void* record;
    const T25DPML* pml;
};
