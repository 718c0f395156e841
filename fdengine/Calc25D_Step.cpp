// One time step of a plane on thread 0 (sources, window growth, kernel phases
// between the lock-step barriers) and the damping border used without PML.
#include <algorithm>
#include <cmath>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"

namespace {

// Width of the damping bands in cells; _K covers distances 0 .. kBand-1.
constexpr int kBand = kDampTableSize;

constexpr double kPi = 3.14159265358979323846;

// Widens the active window by one cell on each side, kept inside columns
// 1..nx-2 and rows 1..nz-2 where every kernel neighbour exists.
void GrowWindow() {
    ix1 = std::max(ix1 - 1, 1);
    iz1 = std::max(iz1 - 1, 1);
    ix2 = std::min(ix2 + 1, nx - 2);
    iz2 = std::min(iz2 + 1, nz - 2);
}

// Damping factor for a table index; the offset of a small window can push the
// index past the table, where the factor of every distance >= 56 cells, 1, holds.
inline float DampFactor(int index) {
    return index < kDampTableSize ? _K[index] : 1.0f;
}

// Multiplies floats [first, last) of the 18 floats of cell c by k.
inline void DampCell(float* field, int64_t c, int first, int last, float k) {
    float* cell = field + 18 * c;
    for (int i = first; i < last; ++i)
        cell[i] *= k;
}

inline void Wait(CAsyncBarrier* barrier, int threads) {
    if (threads > 1) barrier->waitB();
}

} // namespace

float GetK(int iz, int ix, int gridZ, int gridX, float dt) {
    const int d = std::min(std::min(iz, ix), std::min(gridZ - 1 - iz, gridX - 1 - ix));
    if (d >= kBand - 1) return 1.0f;
    const double s = static_cast<double>((kBand - 1) - d);
    const float k = static_cast<float>(std::exp(-0.06 * static_cast<double>(dt) * (s * s)));
    return std::min(1.0f, k);
}

void InitSupress() {}

void Supress(int thread, int threads, int what) {
    // The field of a cell is 18 floats: v1, v2, v3 (0..5), then six stresses (6..17).
    float* const field = reinterpret_cast<float*>(v1);
    const int first = (what == 1) ? 6 : 0;
    const int last = (what == 2) ? 6 : 18;
    const int gx = nx, gz = nz;

    // A small window weakens the damping while no disturbance can reach the border.
    const int reach = std::max(std::max(gz - iz1, iz2), std::max(gx - ix1, ix2));
    const int o = std::min(std::max(224 - reach, 0), 25);

    int m0, m1;
    if (threads == 1) {
        m0 = 1;
        m1 = gx - 1;
    } else {
        m0 = static_cast<int>(static_cast<int64_t>(thread) * gx / threads);
        m1 = static_cast<int>(static_cast<int64_t>(thread + 1) * gx / threads);
    }
    // Top and bottom bands over the thread's columns; rows beyond a small grid are skipped.
    const int rows = std::min(kBand, gz);
    for (int r = 0; r < rows; ++r) {
        const int64_t top = static_cast<int64_t>(r) * gx;
        const int64_t bottom = static_cast<int64_t>(gz - 1 - r) * gx;
        for (int m = m0; m < m1; ++m) {
            const float k = DampFactor(o + std::min(r, std::min(m, gx - 1 - m)));
            DampCell(field, top + m, first, last, k);
            DampCell(field, bottom + m, first, last, k);
        }
    }

    int j0, j1;
    if (threads == 1) {
        j0 = kBand;
        j1 = gz - kBand;
    } else {
        const int64_t inner = gz - 2 * kBand;
        j0 = kBand + static_cast<int>(thread * inner / threads);
        j1 = kBand + static_cast<int>((thread + 1) * inner / threads);
    }
    // Left and right bands over the thread's rows between the top and bottom bands.
    const int cols = std::min(kBand, gx);
    for (int j = j0; j < j1; ++j) {
        const int64_t row = static_cast<int64_t>(j) * gx;
        for (int r = 0; r < cols; ++r) {
            const float k = DampFactor(o + r);
            DampCell(field, row + r, first, last, k);
            DampCell(field, row + gx - 1 - r, first, last, k);
        }
    }
}

namespace {

// Largest magnitude of the real parts of floats {first, first+2, ...} below
// last of the cells in the rectangle, clipped to the grid.
float LargestRealPart(int first, int last, int ixFirst, int ixLast, int izFirst, int izLast) {
    const float* field = reinterpret_cast<const float*>(v1);
    float m = 0.0f;
    const int xa = std::max(ixFirst, 0), xb = std::min(ixLast, nx - 1);
    const int za = std::max(izFirst, 0), zb = std::min(izLast, nz - 1);
    for (int iz = za; iz <= zb; ++iz)
        for (int ix = xa; ix <= xb; ++ix) {
            const float* cell = field + 18 * (static_cast<int64_t>(iz) * nx + ix);
            for (int i = first; i < last; i += 2)
                m = std::max(m, std::fabs(cell[i]));
        }
    return m;
}

} // namespace

namespace {

// Whether the real parts of floats first, first+2, ... below last of the cells
// in the rectangle reach above 1e-5 of the step's largest magnitude.
bool CarriesEnergy(float largestMax, float smallestMin, int first, int last, int ixFirst, int ixLast,
                   int izFirst, int izLast) {
    const float b = std::max(largestMax, -smallestMin);
    if (!(b > 0.0f)) return false;
    const float m = LargestRealPart(first, last, ixFirst, ixLast, izFirst, izLast);
    return static_cast<double>(m) > static_cast<double>(b) * 1e-5;
}

} // namespace

bool HasU(int ixFirst, int ixLast, int izFirst, int izLast) {
    return CarriesEnergy(Umax, Umin, 0, 6, ixFirst, ixLast, izFirst, izLast);
}

bool HasTau(int ixFirst, int ixLast, int izFirst, int izLast) {
    return CarriesEnergy(Tmax, Tmin, 6, 18, ixFirst, ixLast, izFirst, izLast);
}

void CCalc25D::SourcePass(bool force, double signal) {
    const int sources = static_cast<int>(m_vSources.size() / 2);
    const bool weighted = m_bUseImpedance && static_cast<int>(m_vSourceWeights.size()) == sources;
    for (int s = sources - 1; s >= 0; --s) {
        SetPos(m_vSources[2 * s], m_vSources[2 * s + 1]);
        const double weight = weighted ? static_cast<double>(m_vSourceWeights[s]) : 1.0;
        ApplySignal(s, force, signal * weight);
    }
}

void CCalc25D::ModelingStep(double& t, double signal) {
    // Without both barriers no worker can be running: step the whole window here.
    const int threads = (g_nNumThreads > 1 && barrier1 && barrier2) ? g_nNumThreads : 1;

    // Source SV-suppression taper: 0 until t0 + 1/f, rising as sin^2 to 1 at t0 + 4/f.
    const double f = m_dSuppressFreq;
    if (f <= 0.0) {
        dempf = 1.0f;
    } else {
        const double b = (t - 1.0 / f - m_dT0) / 3.0;
        if (b <= 0.0) {
            dempf = 0.0f;
        } else if (b >= 1.0 / f) {
            dempf = 1.0f;
        } else {
            const float s = static_cast<float>(std::sin(f * kPi / 2.0 * b));
            dempf = s * s;
        }
    }
    Umin = Umax = Tmin = Tmax = 0.0f;

    // A NaN sample counts as nonzero and is injected.
    const bool inject = !(signal == 0.0);
    if (inject) SourcePass(true, signal);
    GrowWindow();

    // Stress sources and the damping border go between the two phases; without
    // them both phases run as one pass down the rows.
    const bool fused = !inject && g_bUsePML;
    if (fused) {
        const fdkernel::Window stressWindow{ix1, iz1, ix2, iz2};
        GrowWindow();
        ArmFusedStep(threads, stressWindow);
    } else {
        ArmKernelPhase(threads);
    }
    // barrier1: the workers start the step with its windows and taper.
    Wait(barrier1, threads);
    if (threads_exit.load() != 0) {
        DisarmKernelPhases();
        u_Print("FD-simulation failed!\n");
        u_Print("Thread 0 passed last barrier.\n");
        return;
    }
    if (fused) {
        UpdateStep(0, threads, m_bOrtho, m_nL, m_fDt);
        // barrier2: every stress and every velocity away from the unit borders is written.
        Wait(barrier2, threads);
        UpdateStepEdges(0, threads, m_bOrtho, m_nL, m_fDt);
        // barrier2: every velocity of the step is written.
        Wait(barrier2, threads);
    } else {
        UpdateTauPhase(0, threads, m_bOrtho, m_nL, m_fDt);
        // barrier2: every stress of the step is written.
        Wait(barrier2, threads);
        if (!g_bUsePML) {
            Wait(barrier1, threads);
            Supress(0, threads, 1);
            // barrier2: the stress bands are damped.
            Wait(barrier2, threads);
        }
        // The workers wait at barrier1 while thread 0 alone injects and widens the window.
        if (inject) SourcePass(false, signal);
        GrowWindow();

        ArmKernelPhase(threads);
        // barrier1: stress sources and the window are in place for the velocity phase.
        Wait(barrier1, threads);
        UpdateU(0, threads);
        // barrier2: every velocity of the step is written.
        Wait(barrier2, threads);
        if (!g_bUsePML) {
            Wait(barrier1, threads);
            Supress(0, threads, 2);
            // barrier2: the velocity bands are damped.
            Wait(barrier2, threads);
        }
    }
    DisarmKernelPhases();
    t += static_cast<double>(m_fDt);
}
