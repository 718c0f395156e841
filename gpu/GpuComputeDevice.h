// The GPU as the compute device of run control: the device choice of the
// process and the time loop of a plane on the device.
#pragma once

#include "run/ComputeDevice.h"

// Computes planes through CGpuPlane on the module's device backend, which the
// program sets before the run (DeviceBackend.h). Runs on the main thread only;
// reads the run settings g_bUseCUDA, g_nCUDA_Device, g_nNode, g_bMasterNode;
// writes g_nGPU at the choice and when an upload fails, and g_nNumThreads
// (1 once a plane runs on the device).
class CGpuComputeDevice : public IComputeDevice {
  public:
    int ChooseDevice() override;
    EDevicePlane RunPlane(CPlaneJob& job) override;
};
