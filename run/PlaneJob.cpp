// The plane job: set-up of the shot's plane, a plane found already computed,
// the sources and the start time, the CPU or device time loop, the receiver
// files and the reply to the job master.
#include "run/PlaneJob.h"

#include <algorithm>
#include <complex>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/ComputeDevice.h"
#include "run/FileNames.h"
#include "run/PlaneJobInternal.h"
#include "run/RunControl.h"

namespace {

// A plane job initialises the model, takes its time axis and receiver count from it, and stops
// early when the plane's files are already whole. Otherwise it sets up zeroed buffers, sources and
// start time, and offers the plane to the device before the CPU. Both fill the same buffers, so
// the checks and the saving that follow are shared. Each return of the job sends one reply to the
// master: a positive value count for success, 0 for failure. The device pointer is null until one
// is set, and null means the CPU.
IComputeDevice* g_pComputeDevice = nullptr;

// Start of the plane after the calculation start, in periods of the highest
// source frequency, by source type: sources at the free surface, elsewhere.
const double kStartShift[11][2] = {{-0.25, 0.25}, {0.25, 0.5},   {0.25, 0.5},  {-0.25, 0.375},
                                   {0.25, 0.375}, {0.25, 0.375}, {0.25, 0.25}, {0.125, 0.25},
                                   {0.0, 0.0},    {0.0, 0.0},    {0.0, 0.0}};

// Result 0 marks the failure in the reply; returning false lets a caller reply and leave in one
// statement.
bool Fail(int shot) {
    SendJobReply(shot, 0);
    u_FaceState("sim25_calc_step returns 'false'\n");
    return false;
}

// Whether a particle velocity of the plane is not zero after its last step.
// A source in a void can only load the stresses of its own cell, and nothing
// moves; a radiating source leaves its waves, their tails and the rounding of
// the absorbing layers in the velocities.
bool SomethingMoves(const CCalc25D& calc) {
    const size_t cells = static_cast<size_t>(calc.m_nx) * static_cast<size_t>(calc.m_nz);
    const std::complex<float>* field = calc.m_pField;
    // Each cell holds nine values in a row and the first three are tested: cell 2 looks at entries
    // 18 to 20. The scan ends at the first non-zero value, and a NaN counts as one.
    for (size_t c = 0; c < cells; ++c)
        for (int k = 0; k < 3; ++k)
            if (field[9 * c + k] != 0.0f) return true;
    return false;
}

// Whether some receiver recorded a value (the field of a device plane stays
// on the device; distant receivers of an evanescent plane may record zeros).
bool RecordedAnything(const CPlaneJob& job) {
    const size_t values = static_cast<size_t>(job.Receivers()) * job.Axis().samples;
    for (int k = 0; k < kPlaneBuffers; ++k) {
        const float* buffer = job.Buffer(k);
        if (std::any_of(buffer, buffer + values, [](float v) { return v != 0.0f; })) return true;
    }
    return false;
}

} // namespace

// Only the pointer is kept and nothing here deletes it, so the device must outlive the planes that
// use it.
void SetComputeDevice(IComputeDevice* device) {
    g_pComputeDevice = device;
}

IComputeDevice* GetComputeDevice() {
    return g_pComputeDevice;
}

// Entry 0 of pszComp is skipped: k = 5 gives "im" and pszComp[2]. The result becomes part of the
// plane's file names.
CString PlaneBufferComponent(int k) {
    CString name(k < 4 ? "re" : "im");
    name += pszComp[k % 4 + 1];
    return name;
}

// Reads g_Doc and the calculator's receivers as they stand now, so the model must be initialised
// for the shot first.
CPlaneJob::CPlaneJob(CCalc25D& calc, double k2) : m_calc(calc), m_nShot(calc.m_nShot), m_dK2(k2) {
    const CDocHeader& h = g_Doc.m_Header;
    const DOC_RANGE& ft = h.Range(RG_F, RA_T);
    const DOC_RANGE& ht = h.Range(RG_H, RA_T);
    m_axis.recordStart = ft.min;
    m_axis.recordEnd = ft.max;
    m_axis.sampleStep = ft.step;
    m_axis.firstSnapshot = ht.min;
    m_axis.snapshotCode = h.m_Gcr[0];
    // Code 0 takes a snapshot at every ht.step and code 3 at every fourth; code -1 gives an
    // interval of 0, which SnapshotIndex refuses.
    m_axis.snapshotStep = (h.m_Gcr[0] + 1) * ht.step;
    // Counts both ends and rounds: 0 to 2 s at 0.004 s gives 500 + 1.5, cut to 501 samples. A step
    // of 0 gives no samples, which makes the job fail.
    m_axis.samples = ft.step > 0 ? static_cast<int>((ft.max - ft.min) / ft.step + 1.5) : 0;
    m_axis.loopEnd = ft.max + ft.step;
    m_nReceivers = static_cast<int>(calc.m_vReceivers.size());
}

// Outside kind 4 neighbouring samples are summed: a table 1, 3, 2 gives 1, 4, 5 and then 0. A
// missing table gives 0 at every step.
double CPlaneJob::SignalValue(int step) const {
    const double* s = g_Doc.m_pSignTbl;
    if (!s || step < 0 || step >= g_Doc.m_nSignTbl) return 0.0;
    double v = s[step];
    if (step >= 1 && g_Doc.m_nPrSig != 4) v += s[step - 1];
    const int type = m_calc.m_nSourceType;
    if (type == 4 || type == 7 || ((type == 0 || type == 3) && m_calc.AreSourcesAtFreeSurface())) v = -v;
    return v;
}

int CPlaneJob::SignalLength() const {
    return g_Doc.m_pSignTbl ? std::max(g_Doc.m_nSignTbl, 0) : 0;
}

// Blends the two run percentages by time: from 20 to 30, halfway through the loop, shows 25.
// loopEnd must not be 0, as it is the divisor.
void CPlaneJob::ShowProgress(double t) const {
    const double T = m_axis.loopEnd;
    u_Percent(static_cast<int>(100 * t / T),
              static_cast<int>((m_nProgressTo * t + m_nProgressFrom * (T - t)) / T + 0.5),
              static_cast<int>(1000 * t), static_cast<int>(1000 * T));
}

void ReportInstability() {
    u_Error("!!!WARNING: The calculation scheme is unstable: further calculations are impossible! Please "
            "decrease dt.\n");
}

// With the first snapshot at 0.1 s and an interval of 0.05 s, t = 0.22 gives 2. The index has no
// upper limit; SnapshotTime caps the time instead.
int CPlaneJob::SnapshotIndex(double t) const {
    if (t < m_axis.firstSnapshot || !(m_axis.snapshotStep > 0)) return -1;
    return static_cast<int>((t - m_axis.firstSnapshot) / m_axis.snapshotStep);
}

double CPlaneJob::SnapshotTime(int J) const {
    return std::min(m_axis.firstSnapshot + J * m_axis.snapshotStep, m_axis.loopEnd);
}

void CPlaneJob::SnapshotGrid(CSizeN& size, CRectR& rect) const {
    PlaneSnapshotGrid(m_calc, size, rect);
}

// The border is taken off both sides: 240 cells with a border of 20 leave 200. PlaneFilesExist
// compares snapshot files with this size, so it must match what the snapshot writers put out.
void PlaneSnapshotGrid(CCalc25D& calc, CSizeN& size, CRectR& rect) {
    const int b = calc.m_nBorder;
    size = CSizeN(calc.m_nx - 2 * b, calc.m_nz - 2 * b);
    rect = calc.m_rcArea;
    calc.FitStepSize(size, rect);
}

bool sim25_calc_step(CCalc25D& calc, double k2, int from, int to) {
    const int shot = calc.m_nShot;
    if (InitModel(calc, shot, false) < 0) {
        u_Error("Error! nShot=%d: Model Initialization Error!\n", shot);
        return Fail(shot);
    }
    CTimer jobTimer;
    jobTimer.Start();
    CPlaneJob job(calc, k2);
    const int L = job.Axis().samples;
    const int nRec = job.Receivers();
    // The success reply is nRec * L, so both must be positive for the master to tell it from a
    // failure.
    if (L < 1 || nRec < 1) {
        if (L < 1) u_Print("nShot=%d: the gather trace length %d is insufficient value!\n", shot, L);
        if (nRec < 1) u_Print("nShot=%d: %d receivers for a seismogram is insufficient value!\n", shot, nRec);
        return Fail(shot);
    }

    if (PlaneFilesExist(job)) {
        u_Print("The gather files of the shot #%d, k2=%g were found.\n\n", shot, k2);
        SendJobReply(shot, nRec * L);
        return true;
    }

    const size_t values = static_cast<size_t>(nRec) * L;
    for (int k = 0; k < kPlaneBuffers; ++k) {
        // The trailing () zeroes the buffer, which RecordedAnything relies on to find a silent
        // plane. nothrow turns short memory into a reply instead of an exception.
        job.m_pBuffers[k].reset(new (std::nothrow) float[values]());
        if (!job.m_pBuffers[k]) {
            u_Error("Error! Gather %d: Memory Allocation Error!\n", k);
            return Fail(shot);
        }
    }

    std::vector<double> positions;
    std::vector<int> cells;
    const int b = calc.m_nBorder;
    if (g_Doc.m_Header.m_Gcn[2] == 2)
        g_Doc.GetCurShotpoints(b, positions, cells, calc.m_vSlipAngles);
    else
        g_Doc.GetCurShotpoints(b, positions, cells);
    if (cells.empty()) {
        u_Print("Shot # %d: No shotpoints found!\n", shot);
        return Fail(shot);
    }
    const DOC_RANGE& wx = g_Doc.m_Header.Range(RG_G, RA_X);
    const DOC_RANGE& wz = g_Doc.m_Header.Range(RG_G, RA_Y);
    calc.SetShotPos(cells, static_cast<float>(k2), g_Doc.m_ExplPoints.GetCurPoint(),
                    CRectR(wx.min - shiftx, wz.min - shiftz, wx.max + shiftx, wz.max + shiftz));
    // The layer memories of the previous plane must not leak into this one.
    if (g_bUsePML) pml.ClearMemories();

    const double fmax = g_Doc.m_Header.Range(RG_S, RA_T).step;
    const double tc = g_Doc.m_Header.Range(RG_G, RA_T).min;
    // Keeps the index within the 11 rows of kStartShift; a type above 10 uses the last row, which
    // has no shift.
    const int type = std::min(std::max(calc.m_nSourceType, 0), 10);
    const double Q = kStartShift[type][calc.AreSourcesAtFreeSurface() ? 0 : 1];
    // With fmax = 25 and type 1, the start moves 0.01 s for sources at the free surface and 0.02 s
    // elsewhere. Without a positive fmax the division is avoided and the plane starts at tc.
    double t0 = fmax > 0 ? tc + Q / fmax : tc;
    float* buffers[kPlaneBuffers];
    for (int k = 0; k < kPlaneBuffers; ++k)
        buffers[k] = job.Buffer(k);
    calc.LoadRecoveryInfo(t0, g_Doc.m_ExplPoints.GetCurPoint(), g_strModelNameP, buffers,
                          static_cast<int>(values), false);
    job.m_dStartTime = t0;
    job.m_nProgressFrom = from;
    job.m_nProgressTo = to;
    CTimer loopTimer;
    loopTimer.Start();
    u_FaceState("\nContinuing Wavefield...\n");

    // The workers of an earlier plane are dismissed by setting this flag; left set, it would make
    // the CPU loop report instability after its first step.
    threads_exit.store(0);
    for (int d = 0; d < kDampTableSize; ++d)
        _K[d] = GetK(d, d, calc.m_nz, calc.m_nx, calc.m_fDt);
    // A plane the device cannot take is computed here on the CPU.
    IComputeDevice* device = GetComputeDevice();
    const EDevicePlane onDevice = g_nGPU > 0 && device ? device->RunPlane(job) : EDevicePlane::kLeftToCpu;
    // A plane the device took but did not finish is a failure; it is not tried again on the CPU.
    bool ok = onDevice == EDevicePlane::kComputed;
    if (onDevice == EDevicePlane::kLeftToCpu) ok = RunPlaneOnCpu(job);
    loopTimer.Stop();
    calc.m_avgPlaneTime.AddSample(loopTimer.GetElapsedSec());

    // Only a CPU plane has its field here to look at. A still field fails the job before anything
    // is saved, while silent receivers alone only bring a warning.
    if (ok && onDevice == EDevicePlane::kLeftToCpu && !SomethingMoves(calc)) {
        u_Error(
            "Error! Shot %d, k2=%g of the model '%s': nothing moved: the wave field stayed exactly zero, the "
            "source radiates into no medium.\n",
            shot, k2, g_Doc.m_szPathName);
        ok = false;
    } else if (ok && !RecordedAnything(job)) {
        u_Warning("Warning! Shot %d, k2=%g of the model '%s': every receiver recorded exactly zero.\n", shot,
                  k2, g_Doc.m_szPathName);
    }
    if (ok) {
        u_FaceState("Saving shotgathers...\n");
        ok = SavePlaneGathers(job);
    }
    // Recovery data goes only after the gathers are saved, so a plane that failed earlier keeps
    // it.
    if (ok) {
        char recovery[CCalc25D::kRecoveryPathSize];
        if (calc.RecoveryFilePath(g_Doc.m_ExplPoints.GetCurPoint(), g_strModelNameP, recovery)) {
            std::remove(recovery);
            std::remove((std::string(recovery) + ".bak").c_str());
        }
    }
    jobTimer.Stop();
    u_Print("sim25_calc_step measured time = %g sec\n", jobTimer.GetElapsedSec());
    if (!ok) return Fail(shot);
    // Sent last, so a positive reply means the gather files are already in place.
    SendJobReply(shot, nRec * L);
    return true;
}
