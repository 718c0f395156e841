// The GPU as run control's compute device: the device choice with the run
// settings, and a plane's time loop on the device with its snapshots and
// seismograms, in the CPU time loop's order and conventions.
#include "gpu/GpuComputeDevice.h"

#include <memory>
#include <new>
#include <vector>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"
#include "foundation/ReformatGrid.h"
#include "gpu/GpuPlane.h"
#include "run/PlaneJob.h"
#include "run/RunControl.h"
#include "run/RunGlobals.h"

namespace {

enum class ESnapshot {
    kWritten,
    kUnstable,      // the field holds NaN
    kNotDownloaded, // a download failed (messages printed)
    kNotWritten     // no values or a file that cannot be written (messages printed)
};

// Snapshot J of every buffer's part and component. The device gives the plane
// without its border cells over the model area; that grid is resampled onto
// the fitted output grid exactly as the CPU snapshot does. grid holds the
// downloads, allocated at the plane's first snapshot.
ESnapshot WriteSnapshots(CGpuPlane& gpu, const CPlaneJob& job, int J, std::unique_ptr<float[]>& grid) {
    u_FaceState("Saving snapshots...\n");
    const CCalc25D& calc = job.Calc();
    const int b = calc.m_nBorder;
    const CSizeN deviceSize(calc.m_nx - 2 * b, calc.m_nz - 2 * b);
    CSizeN size;
    CRectR rect;
    job.SnapshotGrid(size, rect);
    const bool fitted = size.cx == deviceSize.cx && size.cy == deviceSize.cy;
    if (!grid && deviceSize.cx > 0 && deviceSize.cy > 0)
        grid.reset(new (std::nothrow) float[static_cast<size_t>(deviceSize.cx) * deviceSize.cy]);
    for (int k = 0; k < kPlaneBuffers; ++k) {
        std::unique_ptr<float[]> resampled;
        const float* values = nullptr;
        if (grid) {
            const EGpuResult r = gpu.Snapshot(k, grid.get());
            if (r == EGpuResult::kUnstable) return ESnapshot::kUnstable;
            if (r == EGpuResult::kFailed) return ESnapshot::kNotDownloaded;
            if (!fitted) resampled.reset(reformat_grid(grid.get(), calc.m_rcArea, deviceSize, rect, size));
            values = fitted ? grid.get() : resampled.get();
        }
        if (!job.WriteSnapshot(k, J, values, size, rect)) return ESnapshot::kNotWritten;
    }
    return ESnapshot::kWritten;
}

// The plane job's time loop on the device; the upload has succeeded.
bool StepOnDevice(CGpuPlane& gpu, CPlaneJob& job) {
    const PlaneTimeAxis& axis = job.Axis();
    const bool snapshots = axis.snapshotCode >= 0;
    std::unique_ptr<float[]> grid;
    bool snapshotLost = false;
    int lastSnapshot = -1;
    double t = job.StartTime();
    while (t <= axis.loopEnd) {
        if (!gpu.Advance(t, snapshots)) return false;
        const int J = snapshots ? job.SnapshotIndex(t) : -1;
        if (J > lastSnapshot) {
            lastSnapshot = J;
            switch (WriteSnapshots(gpu, job, J, grid)) {
            case ESnapshot::kWritten:
                break;
            case ESnapshot::kUnstable:
                threads_exit.store(2);
                break;
            case ESnapshot::kNotDownloaded:
                // The plane fails, but later snapshot times are still written.
                snapshotLost = true;
                break;
            case ESnapshot::kNotWritten:
                return false;
            }
        }
        job.ShowProgress(t);
        if (threads_exit.load() != 0) {
            ReportInstability();
            return false;
        }
    }
    if (snapshotLost) return false;

    float* buffers[kPlaneBuffers];
    for (int k = 0; k < kPlaneBuffers; ++k)
        buffers[k] = job.Buffer(k);
    const EGpuResult r = gpu.Seismograms(buffers);
    if (r == EGpuResult::kUnstable) ReportInstability();
    return r == EGpuResult::kOk;
}

} // namespace

int CGpuComputeDevice::ChooseDevice() {
    const GpuChoice choice =
        ChooseGpuDevice(g_bUseCUDA, g_nCUDA_Device, g_nNode, g_bMasterNode, g_nNumThreads);
    g_nGPU = choice.ok ? choice.gpus : 0;
    return choice.ok ? 0 : -1;
}

EDevicePlane CGpuComputeDevice::RunPlane(CPlaneJob& job) {
    // The device is driven by this thread alone, for the rest of the run.
    g_nNumThreads = 1;
    const PlaneTimeAxis& axis = job.Axis();
    GpuPlaneTimes times;
    times.start = job.StartTime();
    times.end = axis.loopEnd;
    times.recordStart = axis.recordStart;
    times.recordEnd = axis.recordEnd;
    times.sampleInterval = axis.sampleStep;
    std::vector<double> signal(static_cast<size_t>(job.SignalLength()));
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = job.SignalValue(static_cast<int>(i));

    CGpuPlane gpu;
    switch (gpu.Upload(job.Calc(), times, signal)) {
    case EGpuUpload::kOnDevice:
        return StepOnDevice(gpu, job) ? EDevicePlane::kComputed : EDevicePlane::kFailed;
    case EGpuUpload::kRedoOnCpu:
        g_nGPU = 0;
        return EDevicePlane::kLeftToCpu;
    case EGpuUpload::kFailed:
        break;
    }
    // The calculator could not be made ready for the CPU either: the next
    // plane sets its material up anew, as a CPU process does.
    g_nGPU = 0;
    SetPlaneMaterialBuilt(false);
    return EDevicePlane::kFailed;
}
