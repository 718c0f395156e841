// The program and its run: MPI start, banner, task, layered modes, device
// choice, the phases chosen by the task type between numbered barriers, the
// end of the run and the result broadcast that becomes the exit code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mpi.h>
#include <string>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"
#include "foundation/CString.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/ComputeDevice.h"
#include "run/FileNames.h"
#include "run/FolderLock.h"
#include "run/JobDistribution.h"
#include "run/MpiMessages.h"
#include "run/ResultFiles.h"
#include "run/RunControl.h"
#include "run/RunDriverInternal.h"
#include "run/RunGlobals.h"
#include "run/RunInputs.h"
#include "run/RunLimits.h"

namespace {

const char* const kAnnouncements[6] = {
    "\nSeismograms are being calculated.\n", "\nK2 planes are being calculated.\n",
    "\nGathers are being calculated.\n",     "\nGathers are being merged.\n",
    "\nSnapshots are being calculated.\n",   "\nSnapshots are being merged.\n"};

bool WholeNumber(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
    value = static_cast<int>(v);
    return true;
}

// The code of a run refused because another run holds its folder: the code
// of a folder the run cannot use.
constexpr int kFolderInUse = -1;

// Leaves the run early: MPI is finalised without the closing barrier.
int LeaveEarly(int code, const char* message) {
    MPI_Finalize();
    if (message) u_Print("%s", message);
    return code;
}

void Banner() {
    u_FaceTitle("2.5D seismic wave propagation simulation started\n");
    CString version;
    os::GetAppVersionString(version);
    u_Print("2.5D %d-bit Computation Engine %s running on %d-bit Linux\n",
            static_cast<int>(sizeof(void*) * 8), version.GetString(), isCPU64() ? 64 : 32);
    char host[257] = "";
    if (os::GetHostName(host, 256) == 0) {
        host[256] = '\0';
        u_Print("Node #%d (Hostname \"%s\")\n", g_nNode, host);
    }
    if (!GetComputeDevice()) u_Print("This version will run on CPU only (no GPU support).\n");
    u_Print("\nInitializing model...\n");
}

// The command-line shot range replaces the task's when it is a range; it is
// limited to the model like the task's.
void ApplyCommandLineShots(int first, int last, RunState& run) {
    if (first <= 0 || last < first) return;
    run.firstShot = first;
    run.lastShot = last;
    ClampShotRange(run.firstShot, run.lastShot);
    if (run.firstShot != first || run.lastShot != last)
        u_Warning("Warning! Shots %d to %d of the command line are limited to shots %d to %d of the model.\n",
                  first, last, run.firstShot, run.lastShot);
}

// Phase 1: every plane of every shot, computed here or, with several processes,
// dealt by process 0 to the others. Returns the run code;
// leave is set when the run ends at once (MPI finalised).
int PlanePhase(CCalc25D& calc, const RunState& run, bool& leave) {
    const char* failure = nullptr;
    bool made = false;
    if (!CreateTempFolder(true, &made) ||
        (g_nNode == 0 && !CheckPlaneInputs(run.firstShot, run.lastShot, made)))
        failure = "\nCreateTempFolder(true) exited with code 'false'\n";
    for (int shot = run.firstShot; shot <= run.lastShot && !failure; ++shot) {
        g_Doc.m_ExplPoints.SetCurPoint(shot);
        if (!CreateTempFolder(false)) failure = "\nCreateTempFolder(false) exited with code 'false'\n";
    }
    // Process 0 alone makes the folders; the others must not wait for it at barrier 1.
    if (AgreeOnCode(failure ? -1 : 0) != 0) {
        leave = true;
        return LeaveEarly(-1, failure);
    }
    const std::vector<PlaneK2> planes = PlaneK2List(run.k2First, run.k2Last, run.nK2, g_pbUseK2Flags.get());
    const int count = static_cast<int>(planes.size());
    const int shots = run.lastShot - run.firstShot + 1;
    calc.m_nEstimateCounts[0] = shots;
    calc.m_nEstimateCounts[1] = count;
    NumberedBarrier(1);
    if (g_nSize > 1) {
        const int code = DistributedPlanePhase(calc, run.firstShot, run.lastShot, planes);
        if (code != 0) {
            leave = true;
            return LeaveEarly(code, nullptr);
        }
        return 0;
    }
    const int total = shots * count;
    int n = 0;
    for (int shot = run.firstShot; shot <= run.lastShot; ++shot)
        for (int k = 1; k <= count; ++k) {
            calc.m_nEstimateCounts[2] = run.lastShot - shot;
            calc.m_nEstimateCounts[3] = count - k;
            calc.m_nShot = shot;
            calc.m_nShotPoints = run.lastShot;
            ++n;
            const double k2 = planes[static_cast<size_t>(k - 1)].k2;
            if (k2 != 0) u_Print("k2=%g (%d of %d).\n", k2, k, count);
            if (!sim25_calc_step(calc, k2, (n - 1) * 100 / total, n * 100 / total)) {
                leave = true;
                return LeaveEarly(1, nullptr);
            }
        }
    return 0;
}

// Steps 2 to 11 of the run; leave is set when the run ends without the
// closing barrier and broadcast.
int Run(int cmdFirst, int cmdLast, CFolderLock& lock, bool& leave) {
    MPI_Comm_rank(MPI_COMM_WORLD, &g_nNode);
    MPI_Comm_size(MPI_COMM_WORLD, &g_nSize);
    std::printf("%d of %d: MPI started!\n", g_nNode, g_nSize);
    std::fflush(stdout);
    std::snprintf(g_szLogFileName, sizeof(g_szLogFileName), "Sim25D-%d.log", g_nNode);
    // Process 0 holds the task folder for the whole run; a folder held by
    // another run ends this one before it reads or writes anything there.
    if (AgreeOnCode(g_nNode == 0 && !lock.Acquire() ? kFolderInUse : 0) != 0) {
        leave = true;
        return LeaveEarly(kFolderInUse, nullptr);
    }
    Banner();

    std::unique_ptr<CCalc25D> calc(new CCalc25D(400, 340, 5e-5f, 10.0f, 10.0f));
    RunState run;
    run.firstShot = cmdFirst;
    run.lastShot = cmdLast;
    // A task that one process cannot read ends the run of every process.
    int taskCode =
        AgreeOnCode(ReadTask(*calc, run.taskType, run.firstShot, run.lastShot, run.k2First, run.k2Last,
                             run.nK2, run.yOffset, run.firstLineY, run.lastLineY, run.nLines));
    if (taskCode == kTaskLayeredAvo || taskCode == kTaskLayeredModel) RunLayeredMode(taskCode, *calc);

    g_bMasterNode = g_nSize > 1 && g_nNode == 0;
    if (IComputeDevice* device = GetComputeDevice()) {
        // Every process learns whether some process cannot use its device,
        // so that none waits at barrier 1 for a process that has left.
        const int own = device->ChooseDevice() != 0 ? -1 : 0;
        int agreed = own;
        MPI_Allreduce(&own, &agreed, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
        if (agreed != 0) {
            if (own == 0) u_Error("Error! Another process cannot use its GPU; the run ends.\n");
            leave = true;
            return LeaveEarly(-1, nullptr);
        }
    }
    if (run.taskType < 0 || run.taskType > 5) run.taskType = 0;
    u_Print("%s", kAnnouncements[run.taskType]);
    const std::string stateFile = RestartStateFileName();
    if (taskCode == kTaskRead) {
        ApplyCommandLineShots(cmdFirst, cmdLast, run);
        taskCode = AgreeOnCode(CheckRunInputs(*calc, run));
    }
    if (taskCode != kTaskRead) {
        leave = true;
        // Said before the processes part: once one of them has ended with a
        // nonzero code, mpirun may end the others before they print.
        u_Print("\nReadTask exited with code %d\n", taskCode);
        MPI_Finalize();
        return taskCode;
    }
    // This run holds the folder: no other run writes these temporary files.
    if (g_nNode == 0) RemoveStaleResultParts();
    SettleK2Flags(run.taskType, run.nK2);

    int result = 0;
    if (run.taskType == 0 || run.taskType == 1) {
        result = PlanePhase(*calc, run, leave);
        if (leave) return result;
        if (result == 0 && run.taskType == 1) u_FaceState("\nK2 calculation is finished...\n");
    }
    if (run.taskType != 1) result = LaterPhases(*calc, run, result);

    g_pbUseK2Flags.reset();
    g_nUseK2Flags = 0;
    if (g_nNode == 0) std::remove(stateFile.c_str());
    NumberedBarrier(5);
    if (g_nNode == 0 && result == 0 && run.taskType == 0 && g_bDeleteTemporaryFiles && g_bDeleteOriginalQVFs)
        DeleteTempFolder(!g_bMergeSGY);
    return result;
}

} // namespace

void NumberedBarrier(int number) {
    u_Print("MPI_Barrier started %d\n", number);
    MPI_Barrier(MPI_COMM_WORLD);
    u_Print("MPI_Barrier ended %d\n----------------\n", number);
}

int sim25d_run(int firstShot, int lastShot) {
    std::printf("Sim25D_run started.\n");
    std::fflush(stdout);
    int result = 0;
    bool leave = false;
    // Released when the run returns, whatever its course.
    CFolderLock lock;
    try {
        result = Run(firstShot, lastShot, lock, leave);
    } catch (const char* text) {
        if (g_nSize > 1) AbortRun(1, text);
        u_FaceState(text);
        u_Print("MPI_Finalize_our started (1)\n");
        MPI_Finalize();
        u_Print("MPI_Finalize_our ended\n");
        return 1;
    } catch (...) {
        if (g_nSize > 1) AbortRun(2, "\nError! Unknown Error!\n");
        u_FaceState("\nError! Unknown Error!\n");
        u_Print("MPI_Finalize_our started (2)\n");
        MPI_Finalize();
        u_Print("MPI_Finalize_our ended\n");
        return 2;
    }
    if (leave) return result;

    u_Print("MPI_Bcast started\n");
    MPI_Bcast(&result, 1, MPI_INT, 0, MPI_COMM_WORLD);
    u_Print("MPI_Bcast ended\n");
    u_Print("MPI_Finalize_our started (0)\n");
    MPI_Finalize();
    u_Print("MPI_Finalize_our ended. The process returns %d\n", result);
    if (result != 0)
        u_Error("The program has finished with code %d.\n", result);
    else
        u_Success("The program has succeeded.\n");
    return result;
}

int sim25d_main(int argc, char** argv) {
#if defined(__SSE__)
    // Flush denormal results and inputs to zero: the decaying tails of the
    // wave field would otherwise slow every step down.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    std::printf("main started.\n");
    std::fflush(stdout);
    os::GetAppPath(g_szExeDir, static_cast<int>(sizeof(g_szExeDir)) - 1);
    int first = 0, last = 0;
    const bool shotsRead = argc < 4 || (WholeNumber(argv[2], first) && WholeNumber(argv[3], last));
    MPI_Init(&argc, &argv);
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (!shotsRead) {
        if (rank == 0)
            std::printf("Error! The shot range '%s' '%s' of the command line is not two whole numbers.\n",
                        argv[2], argv[3]);
        MPI_Finalize();
        return 1;
    }
    const int result = sim25d_run(first, last);
    if (rank == 0) std::printf("The program has finished with result %d.\n", result);
    return result;
}
