// Host versions of two device kernels, with the kernels' own arithmetic, on
// arrays in host memory that the records point to: the explosion source and
// the plain receiver recording. The run never calls them; they check what a
// device computed against the host.
#pragma once

#include "gpu/DeviceRecords.h"

// The explosion source of the record's step for every source thread, whatever
// the record's type: t11, t22 and t33 of each source cell lose the sample
// times the source's weight (real parts).
void CUDA_Sim25d_Kernel_ApplySig_CPU(T25DTask_Sig r);
// The plain recording of every receiver into rows rowFirst..rowLast.
void CUDA_Sim25d_Kernel_RecordSeis_CPU(T25DTask_Seis r);
