// The GPU module's entry for run control: device choice at start and one plane
// on the device, with the messages of the run driver and the plane job.
#include "gpu/GpuPlane.h"

#include <algorithm>
#include <math.h>
#include <new>

#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"
#include "foundation/Print.h"
#include "gpu/Cuda25D.h"

namespace {

// Gather buffers in the order of the device's seismogram sub-buffers
// (u3, u1, u2, normal stress; real, then imaginary).
constexpr int kSeismogramOrder[8] = {2, 0, 1, 3, 6, 4, 5, 7};

// Weights of the gather buffers: velocities times 1000, stresses times 0.01.
constexpr float kVelocityScale = 1000.0f;
constexpr float kStressScale = 0.01f;

// Most steps one device call runs.
constexpr int kMaxStepsPerCall = 20;

void Details(int code) {
    u_Print("DETAILS: %s\n", CUDA_Error_Explain(code));
}

// Source taper at clock t (s): 0 until t0 + 1/f, rising as sin^2 to 1 at
// t0 + 4/f; 1 without a taper frequency (the CPU step's factor).
float SourceTaper(double t, double f, double t0) {
    // Returning here also keeps the divisions by f below from meeting a zero frequency.
    if (f <= 0.0) return 1.0f;
    // The ramp lasts 3/f, so dividing by 3 maps it onto b from 0 to 1/f, and the sine's argument
    // runs from 0 to pi/2. With f = 10 and t0 = 0, t = 0.1 gives b = 0 and factor 0, t = 0.25
    // gives b = 0.05 and sin^2(pi/4) = 0.5, and t = 0.4 gives b = 0.1 and factor 1.
    const double b = (t - 1.0 / f - t0) / 3.0;
    if (b <= 0.0) return 0.0f;
    if (b >= 1.0 / f) return 1.0f;
    const float s = static_cast<float>(sin(f * 3.14159265358979323846 / 2.0 * b));
    return s * s;
}

// Makes the calculator ready for the CPU time loop: a process that computes on
// the GPU allocates no CPU memories of the relaxation mechanisms.
bool PrepareCpuPlane(CCalc25D& calc) {
    // Nothing is needed without mechanisms, without their records (the plane is then stepped as
    // elastic), or when the memories already exist.
    if (calc.m_nL < 1 || !calc.m_pViscoM || calc.m_pViscoG) return true;
    // One record per mechanism and cell; the cast comes first so that the whole product is
    // computed in size_t and cannot overflow int.
    const size_t records = static_cast<size_t>(calc.m_nL) * calc.m_nx * calc.m_nz;
    calc.m_pViscoG = new (std::nothrow) TViscoG[records];
    if (!calc.m_pViscoG) {
        u_Error("Error! Relaxation memories: Memory Allocation Error!\n");
        return false;
    }
    // The global VG must point to the same array as the calculator's member, so both are set
    // together.
    VG = calc.m_pViscoG;
    return true;
}

} // namespace

// The local gpus carries the decision: it starts as the device count, drops to 0 where this
// process must not compute on a device, and is returned as choice.gpus. A result of 0 with ok
// still true means the run goes on without a GPU here.
GpuChoice ChooseGpuDevice(bool& useCuda, int requestedDevice, int node, bool master, int threads) {
    GpuChoice choice;
    int gpus = 0;
    if (useCuda)
        gpus = CUDA_GetDeviceCount();
    else
        u_Print("CUDA: Disabled (forced CPU).\n");
    // Dropping the count skips the device checks, the selection and the self-test, so the master
    // ends at its own start line below.
    if (master) gpus = 0;
    // Device numbers start at 0, so with 2 devices a request for 2 is already out of range.
    // Clearing useCuda, which is the caller's own flag, makes the "not found" test below pass over
    // this case, and the process continues on the CPU instead of ending.
    if (useCuda && gpus > 0 && requestedDevice >= gpus) {
        u_Print(
            "CUDA: Specified device (%d) is larger then total device count [0..%d]. Will calculate on CPU!\n",
            requestedDevice, gpus - 1);
        useCuda = false;
        gpus = 0;
    }
    if (gpus > 0) {
        u_Print("CUDA: Found a GPU card! Using module version %s...\n", CUDA_25D_GetVersion());
        const int d = requestedDevice < 0 ? 0 : requestedDevice;
        u_Print("CUDA: Using %s\n", CUDA_GetDeviceName(d));
        const double capability = CUDA_GetDeviceCapability(d);
        // A low capability, like an old driver or runtime version below, only prints a warning; it
        // is the self-test that can still reject the device.
        if (capability < 2.0)
            u_Print("CUDA: WARNING GPU compute capability %g is not supported! Continue at your own risk.\n",
                    capability);
        else
            u_Print("CUDA: Compute capability %.1f - OK\n", capability);
        const double driver = CUDA_GetDriverVersion(d);
        if (driver < 4.0)
            u_Print(
                "CUDA: Driver version %.1f is too old! Minimum 4.0 is required. Continue at your own risk.\n",
                driver);
        else
            u_Print("CUDA: Driver version %.1f - OK\n", driver);
        const double runtime = CUDA_GetRuntimeVersion(d);
        if (runtime < 4.0)
            u_Print("CUDA: Runtime version %.1f is too old! Minimum 4.0 is required. Continue at your own "
                    "risk.\n",
                    runtime);
        else
            u_Print("CUDA: Runtime version %.1f - OK\n", runtime);
    }
    // useCuda is still set here only if no device was counted, since a request out of range has
    // cleared it. That ends the process rather than falling back to the CPU.
    if (useCuda && gpus == 0 && !master) {
        u_Print("CUDA: CUDA 2.0 compatible GPU not found (Please check if CUDA drivers are installed)!\n");
        choice.ok = false;
        return choice;
    }
    if (gpus > 0) {
        // With one device and none named the runtime's default device serves.
        const int device = requestedDevice >= 0 ? requestedDevice : (gpus > 1 ? node % gpus : -1);
        // In the automatic choice, nodes 1, 2 and 3 on two devices take devices 1, 0 and 1. The
        // value -1 skips the selection altogether.
        if (device >= 0) {
            const int e = CUDA_SetDevice(device);
            if (e != 0) {
                u_Line();
                u_Error("Error! CUDA: FAILED to acquire GPU CUDA device #%d (error %d)!\n", device, e);
                Details(e);
                u_Line();
                choice.ok = false;
                return choice;
            }
            if (requestedDevice >= 0)
                u_Print("CUDA: Requested device #%d successfully acquired!\n", device);
            else
                u_Print("CUDA: GPU CUDA Device #%d successfully acquired!\n", device);
        }
        // The test comes after the selection so that it runs on the device chosen above. A failure
        // ends the process; there is no fallback to the CPU at this point.
        const int e = CUDA_IsCalcTestOK();
        if (e != 0) {
            u_Line();
            u_Error("Error! CUDA: Failed to run a test calculation! Possible causes:\n");
            u_Error("      1. NVidia CUDA driver is not installed.\n");
            u_Error("      2. The GPU card is not CUDA 2.0 computation compatible.\n");
            Details(e);
            u_Line();
            choice.ok = false;
            return choice;
        }
        u_Print("CUDA: Test calculation on GPU - OK\n");
    } else if (master) {
        u_Print("Master node started...\n");
    } else {
        u_Print("Calculating on CPU...\n");
        u_Print("CPU: Threads = %d\n", threads);
    }
    choice.gpus = gpus;
    return choice;
}

CGpuPlane::~CGpuPlane() {
    // Covers a plane abandoned midway, for example after a failed step or a field with NaN. After
    // a failed upload or a successful Seismograms the flag is already false and nothing is freed
    // twice.
    if (m_bLoaded) CUDA_25D_FreeData();
}

EGpuUpload CGpuPlane::Upload(CCalc25D& calc, const GpuPlaneTimes& times, const std::vector<double>& signal) {
    const int nx = calc.m_nx, nz = calc.m_nz;
    m_dEnd = times.end;
    m_fDt = calc.m_fDt;
    m_dTaperFreq = calc.m_dSuppressFreq;
    m_dTaperStart = calc.m_dT0;
    m_nBorder = calc.m_nBorder;

    std::vector<int> sources;
    // Sources are stored as x, z pairs and become row-major cell indices: with nx = 100 the pair
    // (5, 3) gives 3 * 100 + 5 = 305. The k + 1 bound leaves out an unpaired last value.
    for (size_t k = 0; k + 1 < calc.m_vSources.size(); k += 2)
        sources.push_back(calc.m_vSources[k + 1] * nx + calc.m_vSources[k]);
    const int nSrc = static_cast<int>(sources.size());
    // A fault slip takes the angles of its first sources; sources past them inject nothing.
    const int nSlip =
        calc.m_nSourceType == 10 ? static_cast<int>(std::min<size_t>(calc.m_vSlipAngles.size(), nSrc)) : 0;
    float damping[kDampTableSize];
    for (int d = 0; d < kDampTableSize; ++d)
        damping[d] = GetK(d, d, nz, nx, calc.m_fDt);
    // Without relaxation records the CPU steps a plane as elastic, without attenuation factors.
    const bool visco = calc.m_nL > 0 && calc.m_pViscoM;
    // Three cases result: m_nL = 0 sends the attenuation factors, m_nL = 2 with records sends the
    // records, and m_nL = 2 without records sends neither.
    const bool attenuation = calc.m_nL < 1;

    // The request holds pointers into the calculator and into locals such as sources and damping,
    // so these must stay alive and unchanged until the load call returns.
    T25DUpload u;
    u.nx = nx;
    u.nz = nz;
    u.model = calc.m_pModel;
    u.attsP = attenuation ? calc.m_pAttsP : nullptr;
    u.attsS = attenuation ? calc.m_pAttsS : nullptr;
    u.time = times.start;
    u.dt = calc.m_fDt;
    u.k2dx = static_cast<float>(calc.m_dK2 * static_cast<double>(calc.m_fDx));
    u.sourceType = calc.m_nSourceType;
    u.nSrc = nSrc;
    u.srcCells = sources.data();
    // Weights are passed only if there is exactly one per source; otherwise the pointer stays
    // null.
    const bool weighted = calc.m_bUseImpedance && static_cast<int>(calc.m_vSourceWeights.size()) == nSrc;
    u.weights = weighted ? calc.m_vSourceWeights.data() : nullptr;
    u.nSlip = nSlip;
    u.slip = calc.m_vSlipAngles.data();
    u.nSignal = static_cast<int>(signal.size());
    u.signal = signal.data();
    u.nRec = static_cast<int>(calc.m_vReceivers.size());
    u.recCells = calc.m_vReceivers.data();
    u.recStart = times.recordStart;
    u.recEnd = times.recordEnd;
    u.recInterval = times.sampleInterval;
    u.ortho = calc.m_bOrtho;
    u.L = visco ? calc.m_nL : 0;
    u.visco = visco ? calc.m_pViscoM : nullptr;
    u.damping = damping;
    // The active window comes from globals, not from the calculator, so they must already describe
    // this plane when Upload is called.
    u.window[0] = ix1;
    u.window[1] = iz1;
    u.window[2] = ix2;
    u.window[3] = iz2;
    u.surfaceType = calc.m_nSurfaceType;
    u.surfaceRows = static_cast<int>(calc.m_vSurfaceRow.size()) == nx ? calc.m_vSurfaceRow.data() : nullptr;

    // Set before the load, because a load that fails partway may leave allocations that have to be
    // released.
    m_bLoaded = true;
    int e = CUDA_25D_LoadData(u);
    const char* failure =
        "Error! CUDA: Unable to copy data into DEVICE memory. Possible out of memory on GPU!\n";
    // The layer is loaded only after the plane's data. Its code replaces e, so a failure of either
    // load takes the same path below.
    if (e == 0 && g_bUsePML) {
        // A layer of no width (or sized for another grid) leaves the border to
        // the damping, so that the plane still absorbs.
        const int width = pml.width > 0 && pml.nx == nx && pml.nz == nz ? pml.width : 0;
        e = CUDA_25D_LoadPML(width, pml, g_bUsePML_N ? devk::kLayerSplit : devk::kLayerConvolutional);
        failure = "Error! CUDA: Unable to copy PML into DEVICE memory. Possible out of memory on GPU!\n";
    }
    if (e == 0) return EGpuUpload::kOnDevice;

    u_Line();
    u_Error("%s", failure);
    Details(e);
    u_Line();
    // Whatever was loaded is released before the plane goes to the CPU, also when only the layer
    // failed.
    CUDA_25D_FreeData();
    m_bLoaded = false;
    return PrepareCpuPlane(calc) ? EGpuUpload::kRedoOnCpu : EGpuUpload::kFailed;
}

bool CGpuPlane::Advance(double& t, bool snapshots) {
    const float taper = SourceTaper(t, m_dTaperFreq, m_dTaperStart);
    int steps = 1;
    // One taper factor holds for all steps of a device call, so steps are grouped only once it has
    // reached 1, where it stays. Snapshots need control back after each step.
    if (taper >= 1.0f && !snapshots) {
        // Rounds the remaining time to whole steps: 0.0104 s at dt = 0.001 s gives 10. The clamp
        // turns 50 into 20, and 0 into 1 so that the caller's loop still advances when the clock
        // stands at the end.
        steps = static_cast<int>((m_dEnd - t) / m_fDt + 0.5);
        steps = steps < 1 ? 1 : (steps > kMaxStepsPerCall ? kMaxStepsPerCall : steps);
    }
    CUDA_25D_SetDempf(taper);
    const int e = CUDA_25D_RunModeling(steps);
    // The clock is read back rather than computed as t + steps * dt, so the caller's loop test and
    // snapshot index follow the module's own accumulated time. It is updated even if the call
    // failed.
    t = CUDA_25D_Time();
    if (e == 0) return true;
    u_Line();
    u_Print("Error! CUDA: Error running simulation on GPU!\n");
    Details(e);
    u_Line();
    return false;
}

EGpuResult CGpuPlane::Snapshot(int k, float* out) {
    const int e = CUDA_25D_GrabSnapshot2(out, k, m_nBorder, kVelocityScale, kStressScale);
    if (e == 0) return EGpuResult::kOk;
    // NaN prints nothing here, since the caller reports the instability itself.
    if (e == kGpuNaN) return EGpuResult::kUnstable;
    u_Line();
    u_Error("Error! CUDA: Error copying snapshot from DEVICE to HOST!\n");
    Details(e);
    u_Line();
    return EGpuResult::kFailed;
}

EGpuResult CGpuPlane::Seismograms(float* const buffers[8]) {
    u_Print("Calculation on GPU successfully complete!\n");
    float* b[8];
    // Reorders pointers only, no samples: b[0] is buffers[2] (real Uz), b[1] is buffers[0] (real
    // Ux) and b[4] is buffers[6] (imaginary Uz).
    for (int i = 0; i < 8; ++i)
        b[i] = buffers[kSeismogramOrder[i]];
    const int e =
        CUDA_25D_GrabSeigmogram(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], kVelocityScale, kStressScale);
    // On this return and on a failed download the device data stays held until the destructor
    // releases it.
    if (e == kGpuNaN) return EGpuResult::kUnstable;
    if (e != 0) {
        u_Line();
        u_Error("Error! CUDA: Error copying seismorgam from DEVICE to HOST!\n");
        Details(e);
        u_Line();
        return EGpuResult::kFailed;
    }
    CUDA_25D_FreeData();
    m_bLoaded = false;
    return EGpuResult::kOk;
}
