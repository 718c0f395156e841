// The seam between run control and a device back end (the GPU): the device
// choice at start-up and the time loop of one plane. A program without a
// device back end computes every plane with the CPU threads.
#pragma once

class CPlaneJob;

// What became of a plane handed to the device.
enum class EDevicePlane {
    kComputed, // the eight buffers hold the plane's traces
    kFailed,   // the plane failed (messages printed)
    kLeftToCpu // the device could not take the plane (messages printed) and
               // takes no further one (g_nGPU is 0): the CPU computes it
};

class IComputeDevice {
  public:
    virtual ~IComputeDevice() = default;

    // The device choice of this process, after the task is read and before
    // any plane: counts and reports the devices, selects and tests one and
    // sets g_nGPU (0: this process computes on the CPU; the master never
    // computes, g_bMasterNode). Returns 0, or -1 after its messages when this
    // process cannot compute as the task asks; the run then ends with -1.
    virtual int ChooseDevice() = 0;

    // Runs the time loop of job's plane on the device: sources, receivers and
    // material are in job.Calc(), the time loop starts at job.StartTime().
    // Fills the eight buffers and writes the snapshots through
    // job.WriteSnapshot.
    virtual EDevicePlane RunPlane(CPlaneJob& job) = 0;
};

// The device back end of this program; null (the default) for CPU only. Set
// by the program's main before sim25d_main.
void SetComputeDevice(IComputeDevice* device);
IComputeDevice* GetComputeDevice();
