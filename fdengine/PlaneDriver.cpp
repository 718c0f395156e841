// Test bed of the engine: a plane built from per-cell material and stepped by
// ModelingStep with worker threads running sim25_calc_thread, as the plane job does.
#include "fdengine/PlaneDriver.h"

#include <future>
#include <system_error>

#include "fdengine/FdGlobals.h"
#include "fdengine/Kernels.h"

namespace {

// Element of CellMaterial::c for modulus C_IJ.
int ModulusIndex(int i, int j) {
    // Moduli are named from 1 and the table counts from 0, hence the two shifts. The result
    // indexes c directly, without the one-place offset that Ri() needs for the density.
    return CCalc25D::pos6x6[i - 1][j - 1];
}

// Record picks weight b for buffer b: the first four are real and the last four imaginary. Entries
// 3 and 7 go to the stress norm, the others to the displacement-type components.
const std::complex<float> kWeights[8] = {{1000.0f, 0.0f}, {1000.0f, 0.0f}, {1000.0f, 0.0f}, {0.01f, 0.0f},
                                         {0.0f, 1000.0f}, {0.0f, 1000.0f}, {0.0f, 1000.0f}, {0.0f, 0.01f}};

} // namespace

CellMaterial IsotropicMaterial(float vp, float vs, float rho) {
    const float m = rho * vs * vs;
    // For vp = 2000, vs = 1000 and rho = 2000, m is 2e9 and l is 8e9 - 4e9 = 4e9. The diagonal l +
    // 2m is then 8e9, from which OrthorhombicMaterial recovers vp = 2000.
    const float l = rho * vp * vp - 2.0f * m;
    return OrthorhombicMaterial(rho, l + 2.0f * m, l + 2.0f * m, l + 2.0f * m, l, l, l, m, m, m);
}

CellMaterial OrthorhombicMaterial(float rho, float c11, float c22, float c33, float c12, float c13, float c23,
                                  float c44, float c55, float c66) {
    // The cell starts zeroed, so the twelve moduli not assigned below stay 0.
    CellMaterial cell;
    cell.rho = rho;
    cell.c[ModulusIndex(1, 1)] = c11;
    cell.c[ModulusIndex(2, 2)] = c22;
    cell.c[ModulusIndex(3, 3)] = c33;
    cell.c[ModulusIndex(1, 2)] = c12;
    cell.c[ModulusIndex(1, 3)] = c13;
    cell.c[ModulusIndex(2, 3)] = c23;
    cell.c[ModulusIndex(4, 4)] = c44;
    cell.c[ModulusIndex(5, 5)] = c55;
    cell.c[ModulusIndex(6, 6)] = c66;
    // A void cell has density 0; the test avoids dividing by it and leaves the velocity at 0.
    cell.vp = rho > 0.0f ? std::sqrt(c33 / rho) : 0.0f;
    cell.vs = rho > 0.0f ? std::sqrt(c55 / rho) : 0.0f;
    return cell;
}

CellMaterial VoidMaterial() {
    return CellMaterial();
}

// Saves the globals before Prepare overwrites them. Nothing is allocated or started here.
CPlaneDriver::CPlaneDriver(const PlaneSetup& setup)
    : m_setup(setup), m_bSavedUsePML(g_bUsePML), m_bSavedUsePML_N(g_bUsePML_N),
      m_nSavedThreads(g_nNumThreads) {}

CPlaneDriver::~CPlaneDriver() {
    // The workers must be joined before the calculator they step is destroyed.
    Finish();
    m_pCalc.reset();
    g_bUsePML = m_bSavedUsePML;
    g_bUsePML_N = m_bSavedUsePML_N;
    g_nNumThreads = m_nSavedThreads;
    // Finish or an unstable step may have left the stop flag set, and it must not carry over to
    // the next plane.
    threads_exit.store(0);
}

bool CPlaneDriver::FillCells() {
    CCalc25D& calc = *m_pCalc;
    const int gx = m_setup.nx, gz = m_setup.nz, w = calc.m_nPmlWidth;
    // The row count gz means that no material has been found yet; a column that is void throughout
    // keeps it.
    calc.m_vSurfaceRow.assign(gx, gz);
    for (int iz = 0; iz < gz; ++iz) {
        for (int ix = 0; ix < gx; ++ix) {
            const CellMaterial m = m_setup.material(ix, iz);
            // The accessors below take no coordinates, so the position has to be set first.
            calc.SetPos(ix, iz);
            float* cell = calc.Ri();
            cell[0] = m.rho;
            for (int k = 0; k < 21; ++k)
                cell[k + 1] = m.c[k];
            *calc.PVel() = m.vp;
            *calc.Dens() = m.rho;
            *calc.SVel() = m.vs;
            // Keeps the topmost row with material: with rows 0 to 4 void the entry becomes 5, and
            // voids further down do not change it.
            if (m.rho > 0.0f && calc.m_vSurfaceRow[ix] == gz) calc.m_vSurfaceRow[ix] = iz;
            const bool inStrip = ix < w || ix >= gx - w || iz < w || iz >= gz - w;
            // Runs before calc.Prepare and takes vp straight from the material, because InitPoint
            // expects m/s.
            if (g_bUsePML && inStrip) pml.InitPoint(ix, iz, calc.m_dF0, m.vp, calc.m_fDx, calc.m_fDt);
        }
    }

    // Scale to kernel units and choose the stencil, as the plane set-up does.
    calc.Prepare(0.0, 0.0);
    g_bUsePML_N = calc.m_bAniso && !calc.m_bOrtho;
    return true;
}

bool CPlaneDriver::Prepare() {
    const PlaneSetup& s = m_setup;
    if (m_bPrepared) {
        u_Error("Error! The test plane is already prepared.\n");
        return false;
    }
    // Writing the tests as !(x > 0) also rejects NaN, which x <= 0 would let through.
    if (s.nx < 3 || s.nz < 3 || !(s.dt > 0.0f) || !(s.dx > 0.0f) || s.threads < 1 ||
        !(s.material || s.fill)) {
        u_Error("Error! Test plane: need nx, nz >= 3 (got %d, %d), dt, dx > 0 (got %g, %g), threads >= 1 "
                "(got %d) and a material.\n",
                s.nx, s.nz, s.dt, s.dx, s.threads);
        return false;
    }
    for (const auto& r : s.receivers) {
        // Receivers keep one cell away from the border: with nx = 100, columns 1 to 98 are
        // accepted.
        if (r.first < 1 || r.first > s.nx - 2 || r.second < 1 || r.second > s.nz - 2) {
            u_Error("Error! Test plane: receiver (%d, %d) must lie inside columns 1..%d and rows 1..%d.\n",
                    r.first, r.second, s.nx - 2, s.nz - 2);
            return false;
        }
    }

    m_pCalc.reset(new CCalc25D(s.nx, s.nz, s.dt, s.dx, s.dx));
    CCalc25D& calc = *m_pCalc;
    calc.m_nPmlWidth = s.pmlWidth;
    calc.m_dF0 = s.f0;
    calc.m_nL = 0;
    calc.m_bAttenuation = false;
    calc.m_nSourceType = s.sourceType;
    calc.m_nSurfaceType = s.surfaceType;
    g_bUsePML = s.usePml;
    // Comes after the defaults above, so it can override them, and before the allocation, which
    // has to see the final values.
    if (s.configure) s.configure(calc);
    if (!calc.AllocateMemory()) {
        u_Error("\nError! Matrices were not created. Memory Allocation Error!\n");
        return false;
    }
    if (s.fill ? !s.fill(calc) : !FillCells()) return false;

    // Sources become row-major cell numbers: cell (10, 5) on a grid 100 wide is 5 * 100 + 10 =
    // 510.
    std::vector<int> cells;
    for (const auto& src : s.sources)
        cells.push_back(src.second * s.nx + src.first);
    calc.SetShotPos(cells, s.k2, 0, CRectR(0.0, 0.0, (s.nx - 1) * s.dx, (s.nz - 1) * s.dx));
    if (s.afterSources) s.afterSources(calc);
    // The table depends on the grid size and the time step, so it is rebuilt for each plane.
    for (int d = 0; d < kDampTableSize; ++d)
        _K[d] = GetK(d, d, s.nz, s.nx, s.dt);
    std::vector<int> positions;
    for (const auto& r : s.receivers) {
        positions.push_back(r.first);
        positions.push_back(r.second);
    }
    calc.SetReceivers(positions);

    // Cleared before any worker starts, since a leftover stop flag would send the workers straight
    // to their exit.
    threads_exit.store(0);
    g_nNumThreads = s.threads;
    if (s.threads > 1) {
        // The count includes the main thread, which waits at the barriers too: 4 threads means 3
        // workers plus the caller.
        m_barrier1.reset(new CAsyncBarrier(s.threads));
        m_barrier2.reset(new CAsyncBarrier(s.threads));
        bool started = m_barrier1->IsInitialized() && m_barrier2->IsInitialized();
        // Workers hold at a gate until all exist, so a failed start never leaves
        // some of them waiting at a barrier for threads that will not come.
        std::promise<bool> gate;
        // Every worker holds its own copy of the shared future, so one set_value wakes them all.
        std::shared_future<bool> go = gate.get_future().share();
        const bool ortho = calc.m_bOrtho;
        for (int k = 1; started && k < s.threads; ++k) {
            try {
                m_workers.emplace_back([go, k, ortho] {
                    if (go.get()) sim25_calc_thread(k, ortho);
                });
            } catch (const std::system_error&) {
                // Ends the loop through its condition; workers already created are still held at
                // the gate.
                started = false;
            }
        }
        // The globals must be in place before the gate opens, because released workers may use
        // them at once.
        if (started) {
            pCalc = &calc;
            barrier1 = m_barrier1.get();
            barrier2 = m_barrier2.get();
        }
        // Has to run on failure too: the value false lets the waiting workers return, so that the
        // joins below can finish.
        gate.set_value(started);
        if (!started) {
            for (std::thread& t : m_workers)
                t.join();
            m_workers.clear();
            m_barrier1.reset();
            m_barrier2.reset();
            // Falling back to one thread is not an error: Prepare still succeeds and the plane can
            // be run.
            g_nNumThreads = 1;
            u_Warning("Warning! Test plane: worker threads could not be started; stepping on one thread.\n");
        }
    }
    m_bPrepared = true;
    return true;
}

void CPlaneDriver::Record(PlaneTraces& traces) {
    const int receivers = static_cast<int>(m_pCalc->m_vReceivers.size());
    traces.receivers = receivers;
    // Start of the new row. After 3 steps with 5 receivers it is 15, and each buffer grows to 20
    // values.
    const size_t row = static_cast<size_t>(traces.steps) * receivers;
    for (int b = 0; b < 8; ++b) {
        traces.traces[b].resize(row + receivers, 0.0f);
        float* out = traces.traces[b].data() + row;
        // b % 4 selects the quantity and b the weight: b = 6 reads component 3 with an imaginary
        // weight, b = 7 the norm.
        if (b % 4 == 3)
            m_pCalc->GetReceiverTauNorm(kWeights[b], out);
        else
            m_pCalc->GetReceiverU(b % 4 + 1, kWeights[b], out);
    }
    ++traces.steps;
}

bool CPlaneDriver::Run(int steps, PlaneTraces* traces) {
    if (!m_bPrepared) {
        u_Error("Error! Test plane: Run before a successful Prepare.\n");
        return false;
    }
    // A step begun with the flag set would release the workers for good, and the
    // final wait of Finish would then have no partners.
    if (threads_exit.load() != 0) {
        u_Error("Error! Test plane: the plane has already stopped; it cannot be stepped further.\n");
        return false;
    }
    for (int i = 0; i < steps; ++i) {
        // Counts steps over all calls, so a second Run continues the signal where the first one
        // stopped.
        const size_t n = static_cast<size_t>(m_nStep);
        const double value = n < m_setup.signal.size() ? m_setup.signal[n] : 0.0;
        m_pCalc->ModelingStep(m_dTime, value);
        ++m_nStep;
        // Recorded before the stability test, so the traces include the step that turned unstable.
        if (traces) Record(*traces);
        if (threads_exit.load() != 0) {
            u_Error("!!!WARNING: The calculation scheme is unstable: further calculations are impossible! "
                    "Please decrease dt.\n");
            return false;
        }
    }
    return true;
}

// May be called repeatedly: RunPlane calls it and the destructor calls it again, finding no
// workers and null pointers.
void CPlaneDriver::Finish() {
    if (!m_workers.empty()) {
        // Release the workers into their exit check at the top of their loop.
        if (threads_exit.load() == 0) threads_exit.store(1);
        // The main thread is the missing partner at this barrier. Without its arrival the workers
        // would never reach their exit check and the joins would hang.
        barrier1->waitB();
        u_Print("Thread 0 passed last barrier.\n");
        for (std::thread& t : m_workers)
            t.join();
        m_workers.clear();
    }
    // Globals are cleared only if they refer to this plane, and before the objects behind them are
    // deleted.
    if (barrier1 == m_barrier1.get()) barrier1 = nullptr;
    if (barrier2 == m_barrier2.get()) barrier2 = nullptr;
    m_barrier1.reset();
    m_barrier2.reset();
    if (pCalc == m_pCalc.get()) pCalc = nullptr;
    m_bPrepared = false;
}

PlaneRun RunPlane(const PlaneSetup& setup, int steps, bool keepField) {
    PlaneRun run;
    CPlaneDriver driver(setup);
    // On failure the caller gets ok = false with empty traces and no field.
    if (!driver.Prepare()) return run;
    run.ok = driver.Run(steps, &run.traces);
    if (keepField) {
        const CCalc25D& calc = driver.Calc();
        // Widening to size_t before multiplying keeps the count from overflowing int. The field is
        // copied even after an unstable run.
        run.field.assign(calc.m_pField, calc.m_pField + 9 * static_cast<size_t>(setup.nx) * setup.nz);
    }
    driver.Finish();
    return run;
}

std::function<bool(CCalc25D&)> FillThroughSetup(std::function<CellInputs(int ix, int iz)> cell) {
    // The callback is captured by copy, so the returned function may outlive the caller's
    // argument.
    return [cell](CCalc25D& calc) {
        const int gx = calc.m_nx, gz = calc.m_nz;
        calc.m_vSurfaceRow.assign(gx, gz);
        bool ok = true;
        for (int iz = 0; iz < gz; ++iz)
            for (int ix = 0; ix < gx; ++ix) {
                const CellInputs in = cell(ix, iz);
                calc.SetPos(ix, iz);
                // InitCurrent stands to the left of && so that it runs for every cell, even after
                // an earlier one has failed.
                ok = calc.InitCurrent(nullptr, in.ro, in.vp, in.vs, in.eps, in.del, in.gam, in.alpha1,
                                      in.phi1, 0, nullptr, nullptr, nullptr, nullptr, in.qp, in.qs) != 0 &&
                     ok;
                // Set after InitCurrent, which works on the same cell, and before Prepare, so that
                // the stencil choice can take it into account. Zero leaves the modulus as it was.
                if (in.c56 != 0.0f) *calc.Ai(5, 6) = in.c56;
                if (in.ro > 0.0f && calc.m_vSurfaceRow[ix] == gz) calc.m_vSurfaceRow[ix] = iz;
            }
        // Without relaxation mechanisms both pointers are null, which also drops any left from an
        // earlier plane.
        VM = calc.m_nL >= 1 ? calc.m_pViscoM : nullptr;
        VG = calc.m_nL >= 1 ? calc.m_pViscoG : nullptr;
        calc.Prepare(0.0, 0.0);
        g_bUsePML_N = calc.m_bAniso && !calc.m_bOrtho;
        return ok;
    };
}
