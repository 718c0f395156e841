// Entry of the GPU module for run control: the device choice of a process at
// start, and one plane computed on the device in place of the CPU time loop.
#pragma once

#include <vector>

#include "fdengine/Calc25D.h"

// Outcome of the device choice.
struct GpuChoice {
    int gpus = 0;   // devices the process computes on; 0: it computes on the CPU
    bool ok = true; // false: the process cannot use the GPU the task asks for and ends with -1
};

// The device choice of a GPU-capable process before the phases, with the run
// driver's lines: counts the devices, selects the task's device (automatic:
// the node's share of several), prints its name, capability and versions and
// runs the self-test. useCuda: the task asks for the GPU; cleared when the
// requested device does not exist. requestedDevice: -1 for automatic. node:
// the MPI rank. master: process 0 of several, which never computes. threads:
// CPU threads per process, printed when the process computes on the CPU.
GpuChoice ChooseGpuDevice(bool& useCuda, int requestedDevice, int node, bool master, int threads);

// Time axis of a plane, s.
struct GpuPlaneTimes {
    double start = 0.0;          // clock before the first step
    double end = 0.0;            // the time loop runs while the clock is at most this
    double recordStart = 0.0;    // first trace sample
    double recordEnd = 0.0;      // last trace sample
    double sampleInterval = 0.0; // trace sample interval
};

enum class EGpuUpload {
    kOnDevice,  // the plane is on the device: step it with Advance
    kRedoOnCpu, // the device could not take it (messages printed): compute this plane and the next ones on
                // the CPU (g_nGPU = 0); the calculator is ready for the CPU time loop
    kFailed     // neither (message printed): the plane fails
};

enum class EGpuResult {
    kOk,
    kUnstable, // the field holds NaN: the plane diverged
    kFailed    // a download failed (messages printed)
};

// One plane on the device: uploads the plane that the calculator holds (cells
// prepared, sources placed, receivers set), steps it, downloads snapshots and
// seismograms, and releases the device data when destroyed. Reads the
// calculator, the layer object `pml` and the run flags g_bUsePML and
// g_bUsePML_N; the plane job keeps g_nNumThreads at 1 while a plane is on the device.
class CGpuPlane {
  public:
    CGpuPlane() = default;
    ~CGpuPlane();
    CGpuPlane(const CGpuPlane&) = delete;
    CGpuPlane& operator=(const CGpuPlane&) = delete;

    // signal: the source value of each step (0 beyond the end).
    EGpuUpload Upload(CCalc25D& calc, const GpuPlaneTimes& times, const std::vector<double>& signal);
    // One pass of the time loop: one step, or up to 20 while the source taper is
    // 1 and no snapshot is wanted, never beyond the end; t becomes the plane's
    // clock. False after the error lines when the device failed.
    bool Advance(double& t, bool snapshots);
    // Snapshot of gather buffer k (0..7: real Ux Uy Uz Uc, imaginary Ux Uy Uz
    // Uc) without the calculator's border cells: (nx - 2 border) * (nz - 2 border) values.
    EGpuResult Snapshot(int k, float* out);
    // The recorded traces into the plane job's eight gather buffers, in the
    // order of Snapshot, then the release of the device data.
    EGpuResult Seismograms(float* const buffers[8]);

  private:
    bool m_bLoaded = false;
    double m_dEnd = 0.0;
    float m_fDt = 0.0f;
    double m_dTaperFreq = 0.0, m_dTaperStart = 0.0;
    int m_nBorder = 0;
};
