// The host versions of the explosion source and the plain recording: the
// kernels' thread bodies called once per thread of the launch.
#include "gpu/HostReference.h"

#include "gpu/SourceKernels.h"

namespace {

// Position of thread i of a one-dimensional launch in blocks of kBlockList.
TThreadPos ListThread(int i) {
    return TThreadPos{i / devk::kBlockList, 0, i % devk::kBlockList, 0, devk::kBlockList, 1};
}

} // namespace

void CUDA_Sim25d_Kernel_ApplySig_CPU(T25DTask_Sig r) {
    // Every thread of the padded source list, as the launch runs them.
    const int threads = (r.nSrc + devk::kBlockList - 1) / devk::kBlockList * devk::kBlockList;
    for (int i = 0; i < threads; ++i)
        devk::ApplySigOmniThread(r, nullptr, ListThread(i));
}

void CUDA_Sim25d_Kernel_RecordSeis_CPU(T25DTask_Seis r) {
    for (int i = 0; i < r.nRec; ++i)
        devk::RecordSeisThread(r, nullptr, ListThread(i));
}
