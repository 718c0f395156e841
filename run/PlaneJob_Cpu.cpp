// The CPU time loop of a plane: the main thread steps the grid as thread 0
// through CCalc25D::ModelingStep while g_nNumThreads - 1 workers run
// sim25_calc_thread on their slices, in lock-step through barrier1 and
// barrier2; receivers are read after every step and snapshots at their times.
#include <algorithm>
#include <atomic>
#include <complex>
#include <memory>
#include <new>
#include <vector>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "run/PlaneJobInternal.h"
#include "run/PlaneThreads.h"

namespace {

// Weight of buffer k: the readers add Re(w * value), so the "im" buffers hold
// -Im(value); velocities are scaled by 1000, the mean stress by 0.01.
std::complex<float> BufferWeight(int k) {
    const float scale = k % 4 == 3 ? 0.01f : 1000.0f;
    return k < 4 ? std::complex<float>(scale, 0.0f) : std::complex<float>(0.0f, scale);
}

// Workers hold at a gate until every one of them has started, so a failed
// start never leaves some of them waiting at a barrier for threads that will
// not come. One plane is in work per process at a time.
CAsyncSemaphore* g_pWorkerGate = nullptr;
std::atomic<bool> g_bWorkersGo(false);

int GatedWorker(int thread, bool orthorhombic) {
    g_pWorkerGate->Wait();
    return g_bWorkersGo.load() ? sim25_calc_thread(thread, orthorhombic) : 0;
}

// The worker threads of one plane and its two barriers.
class CPlaneWorkers {
  public:
    // Starts g_nNumThreads - 1 workers; with fewer than two threads, or when
    // they cannot be made, the plane is stepped by the main thread alone
    // (g_nNumThreads becomes 1 for the rest of the run).
    explicit CPlaneWorkers(CCalc25D& calc) : m_gate(0) {
        const int threads = g_nNumThreads;
        if (threads < 2) return;
        std::unique_ptr<CAsyncBarrier> b1(new (std::nothrow) CAsyncBarrier(threads));
        std::unique_ptr<CAsyncBarrier> b2(new (std::nothrow) CAsyncBarrier(threads));
        g_pWorkerGate = &m_gate;
        g_bWorkersGo.store(false);
        bool started = b1 && b2 && b1->IsInitialized() && b2->IsInitialized();
        for (int k = 1; started && k < threads; ++k) {
            std::unique_ptr<CStaticDelegate2<int, bool, int>> worker(new (std::nothrow)
                                                                         CStaticDelegate2<int, bool, int>());
            started = worker != nullptr;
            if (!started) break;
            worker->m_pFunction = GatedWorker;
            started = worker->BeginInvoke(k, calc.m_bOrtho, 0) == 0;
            if (started) m_workers.push_back(std::move(worker));
        }
        if (started) {
            pCalc = &calc;
            barrier1 = b1.release();
            barrier2 = b2.release();
            g_bWorkersGo.store(true);
        }
        if (!m_workers.empty()) m_gate.Post(static_cast<unsigned short>(m_workers.size()));
        if (!started) {
            for (auto& w : m_workers)
                w->EndInvoke(0);
            m_workers.clear();
            g_nNumThreads = 1;
            u_Warning(
                "Warning! The worker threads could not be started; the plane is stepped on one thread.\n");
        }
    }

    // Releases the workers into their exit check and joins them.
    ~CPlaneWorkers() {
        if (!m_workers.empty()) {
            if (threads_exit.load() == 0) threads_exit.store(1);
            // barrier1: the workers read threads_exit right after it and leave.
            barrier1->waitB();
            u_Print("Thread 0 passed last barrier.\n");
            for (auto& w : m_workers)
                w->EndInvoke(0);
            m_workers.clear();
        }
        delete barrier1;
        delete barrier2;
        barrier1 = barrier2 = nullptr;
        pCalc = nullptr;
        g_pWorkerGate = nullptr;
    }

    CPlaneWorkers(const CPlaneWorkers&) = delete;
    CPlaneWorkers& operator=(const CPlaneWorkers&) = delete;

  private:
    CAsyncSemaphore m_gate;
    std::vector<std::unique_ptr<CStaticDelegate2<int, bool, int>>> m_workers;
};

// Reads receiver row s of every buffer and copies it into the rows after the
// previous reading p, so no sample between two readings stays empty.
void ReadReceivers(CPlaneJob& job, int s, int& p) {
    CCalc25D& calc = job.Calc();
    const int n = job.Receivers();
    p = std::max(p, 0);
    for (int k = 0; k < kPlaneBuffers; ++k) {
        float* buffer = job.Buffer(k);
        float* row = buffer + static_cast<size_t>(s) * n;
        if (k % 4 == 3)
            calc.GetReceiverTauNorm(BufferWeight(k), row);
        else
            calc.GetReceiverU(k % 4 + 1, BufferWeight(k), row);
        for (int r = s - 1; r > p; --r)
            std::copy(row, row + n, buffer + static_cast<size_t>(r) * n);
    }
    p = s;
}

bool WriteSnapshots(CPlaneJob& job, int J) {
    u_FaceState("Saving snapshots...\n");
    CCalc25D& calc = job.Calc();
    for (int k = 0; k < kPlaneBuffers; ++k) {
        CSizeN size;
        CRectR rect;
        const int component = k % 4;
        std::unique_ptr<float[]> values(
            component == 3 ? calc.ToFloatTauNorm(size, rect, BufferWeight(k), true)
                           : calc.ToFloat(calc.m_pU[component], size, rect, BufferWeight(k), true));
        if (!job.WriteSnapshot(k, J, values.get(), size, rect)) return false;
    }
    return true;
}

} // namespace

bool RunPlaneOnCpu(CPlaneJob& job) {
    CCalc25D& calc = job.Calc();
    const PlaneTimeAxis& axis = job.Axis();
    const double T = axis.loopEnd;
    const double dt = calc.m_fDt;
    const CPlaneThreadScope threads(calc.m_nx, calc.m_nz);
    CPlaneWorkers workers(calc);

    bool ok = true;
    int lastRow = -1, lastSnapshot = -1;
    double t = job.StartTime();
    for (int i = 0; t <= T; ++i) {
        calc.ModelingStep(t, job.SignalValue(i));

        int s = t - dt + 1e-5 < axis.recordStart
                    ? -1
                    : static_cast<int>((t - dt - axis.recordStart) / axis.sampleStep + 1e-5);
        s = std::min(s, axis.samples - 1);
        if (s > lastRow) ReadReceivers(job, s, lastRow);

        if (axis.snapshotCode >= 0) {
            const int J = job.SnapshotIndex(t);
            if (J > lastSnapshot) {
                lastSnapshot = J;
                if (!WriteSnapshots(job, J)) {
                    ok = false;
                    break;
                }
            }
        }
        job.ShowProgress(t);
        if (threads_exit.load() != 0) {
            ReportInstability();
            ok = false;
            break;
        }
    }
    return ok;
}
