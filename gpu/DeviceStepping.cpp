// The device stepping loop: per step the force sources, the window growth, the
// stress update, the stress sources, the window growth, the velocity update and
// the receivers, in the order and with the window of the CPU time step, so
// that both give the same plane.
#include "gpu/Cuda25D.h"
#include "gpu/DeviceBackend.h"
#include "gpu/GpuGlobals.h"

using namespace gpu25d;

namespace {

// The active window widens by one cell on each side before each half step,
// kept inside columns 1..nx-2 and rows 1..nz-2 where every stencil neighbour exists.
void GrowWindow() {
    dLoc.ix1 = dLoc.ix1 - 1 > 1 ? dLoc.ix1 - 1 : 1;
    dLoc.iz1 = dLoc.iz1 - 1 > 1 ? dLoc.iz1 - 1 : 1;
    dLoc.ix2 = dLoc.ix2 + 1 < dLoc.nx - 2 ? dLoc.ix2 + 1 : dLoc.nx - 2;
    dLoc.iz2 = dLoc.iz2 + 1 < dLoc.nz - 2 ? dLoc.iz2 + 1 : dLoc.nz - 2;
}

// Offset into the damping table while no disturbance can reach the border: a
// small window weakens the damping, by up to 25 entries.
int DampShift() {
    const int reachZ = dLoc.nz - dLoc.iz1 > dLoc.iz2 ? dLoc.nz - dLoc.iz1 : dLoc.iz2;
    const int reachX = dLoc.nx - dLoc.ix1 > dLoc.ix2 ? dLoc.nx - dLoc.ix1 : dLoc.ix2;
    const int reach = reachZ > reachX ? reachZ : reachX;
    const int o = 224 - reach;
    return o < 0 ? 0 : (o > 25 ? 25 : o);
}

// The window of the next update launch in all three update records.
TUpdateArea WindowArea() {
    TUpdateArea a = dU.a;
    a.ix0 = dLoc.ix1;
    a.iz0 = dLoc.iz1;
    a.ixEnd = dLoc.ix2;
    a.izEnd = dLoc.iz2;
    a.kShift = DampShift();
    dTau.a = dV.tau.a = dU.a = a;
    return a;
}

void Launch(EKernel kernel, TDim grid, TDim block, const void* record) {
    DeviceBackend().Launch(TKernelLaunch{kernel, grid, block, record, dPmlD});
}

// One thread per window cell, in blocks of 16 x 8; false for an empty window.
bool UpdateGrid(const TUpdateArea& a, TDim& grid) {
    const int columns = a.ixEnd - a.ix0 + 1, rows = a.izEnd - a.iz0 + 1;
    grid = TDim{(columns + devk::kBlockX - 1) / devk::kBlockX, (rows + devk::kBlockZ - 1) / devk::kBlockZ};
    return columns > 0 && rows > 0;
}

bool HasLayer() {
    return dPmlD != nullptr && dPmlH.width > 0;
}

int UpdateStresses() {
    TDim grid;
    if (!UpdateGrid(WindowArea(), grid)) return 0;
    const bool layer = HasLayer(), ortho = dLoc.ortho;
    const TDim block{devk::kBlockX, devk::kBlockZ};
    if (dV.v.mech > 0) {
        const EKernel k = ortho ? (layer ? EKernel::CUDA_Sim25d_Kernel_Step_Tau_V_ort_pml
                                         : EKernel::CUDA_Sim25d_Kernel_Step_Tau_V_ort)
                                : (layer ? EKernel::CUDA_Sim25d_Kernel_Step_Tau_V_pml
                                         : EKernel::CUDA_Sim25d_Kernel_Step_Tau_V);
        Launch(k, grid, block, &dV);
    } else {
        const EKernel k =
            ortho ? (layer ? EKernel::CUDA_Sim25d_Kernel_Step_Tau_ort_pml
                           : EKernel::CUDA_Sim25d_Kernel_Step_Tau_ort)
                  : (layer ? EKernel::CUDA_Sim25d_Kernel_Step_Tau_pml : EKernel::CUDA_Sim25d_Kernel_Step_Tau);
        Launch(k, grid, block, &dTau);
    }
    return CheckError("Model(T)");
}

int UpdateVelocities() {
    TDim grid;
    if (!UpdateGrid(WindowArea(), grid)) return 0;
    const EKernel k = !HasLayer() ? EKernel::CUDA_Sim25d_Kernel_Step_U
                                  : (dLoc.ortho ? EKernel::CUDA_Sim25d_Kernel_Step_U_ort_pml
                                                : EKernel::CUDA_Sim25d_Kernel_Step_U_pml);
    Launch(k, grid, TDim{devk::kBlockX, devk::kBlockZ}, &dU);
    return CheckError("Model(U)");
}

// Kernel of the source type; false for a type that injects nothing.
bool SourceKernel(int type, EKernel& k) {
    static const EKernel kByType[11] = {
        EKernel::CUDA_Sim25d_Kernel_ApplySigOmni,   EKernel::CUDA_Sim25d_Kernel_ApplySigDipX,
        EKernel::CUDA_Sim25d_Kernel_ApplySigDipY,   EKernel::CUDA_Sim25d_Kernel_ApplySigDipZ,
        EKernel::CUDA_Sim25d_Kernel_ApplySigMonX,   EKernel::CUDA_Sim25d_Kernel_ApplySigMonY,
        EKernel::CUDA_Sim25d_Kernel_ApplySigMonZ,   EKernel::CUDA_Sim25d_Kernel_ApplySigCouple,
        EKernel::CUDA_Sim25d_Kernel_ApplySigCouple, EKernel::CUDA_Sim25d_Kernel_ApplySigCouple,
        EKernel::CUDA_Sim25d_Kernel_ApplySigSliding};
    if (type < 0 || type > 10) return false;
    k = kByType[type];
    return true;
}

// Force sources (monopoles) go in before the stress update, stress sources
// after it, as in the CPU step.
bool IsForceSource(int type) {
    return type >= 4 && type <= 6;
}

int InjectSources() {
    EKernel k;
    if (dLoc.nSrc == 0 || !SourceKernel(dLoc.sourceType, k)) return 0;
    Launch(k, TDim{dLoc.nSrcPad / devk::kBlockList, 1}, TDim{devk::kBlockList, 1}, &dSig);
    return CheckError("ApSyg");
}

// Receivers after a step that ended at clock t, by the CPU plane job's rule:
// the reading belongs to sample S of the time before the step, and fills every
// row since the previous reading (the first reading leaves row 0 alone).
int RecordReceivers() {
    if (dLoc.nRec == 0 || dLoc.nSamples == 0) return 0;
    const double t = dLoc.time, dt = dLoc.dt, start = dLoc.recStart;
    int sample = t - dt + 1e-5 < start ? -1 : static_cast<int>((t - dt - start) / dLoc.recInterval + 1e-5);
    if (sample > dLoc.nSamples - 1) sample = dLoc.nSamples - 1;
    if (sample <= dLoc.lastSample) return 0;
    const int after = (dLoc.lastSample > 0 ? dLoc.lastSample : 0) + 1;
    dSeis.rowFirst = sample < after ? sample : after;
    dSeis.rowLast = sample;
    Launch(EKernel::CUDA_Sim25d_Kernel_RecordSeisAvg,
           TDim{(dLoc.nRec + devk::kBlockList - 1) / devk::kBlockList, 1}, TDim{devk::kBlockList, 1}, &dSeis);
    if (const int e = CheckError("Model(Seis)")) return e;
    dLoc.lastSample = sample;
    return 0;
}

int Step() {
    const size_t i = static_cast<size_t>(dSig.step);
    // A step whose wavelet value is 0 injects nothing (a NaN is injected).
    const bool inject = i < dLoc.signal.size() && !(dLoc.signal[i] == 0.0);
    const bool force = IsForceSource(dLoc.sourceType);
    if (inject && force)
        if (const int e = InjectSources()) return e;
    GrowWindow();
    if (const int e = UpdateStresses()) return e;
    if (inject && !force)
        if (const int e = InjectSources()) return e;
    GrowWindow();
    if (const int e = UpdateVelocities()) return e;
    ++dSig.step;
    dLoc.time += static_cast<double>(dLoc.dt);
    return RecordReceivers();
}

} // namespace

int CUDA_25D_RunModeling(int nSteps) {
    if (!dLoc.loaded) return kGpuNoPlane;
    for (int i = 0; i < nSteps; ++i)
        if (const int e = Step()) return e;
    return 0;
}

double CUDA_25D_Time() {
    return dLoc.time;
}

int CUDA_25D_RecordedSamples() {
    return dLoc.lastSample + 1;
}
