// The phases of a run after the planes: gathers synthesised over k2, their
// joining and azimuth rotation, snapshots synthesised over k2, and their
// collection into snapshot files and joining. Every process takes the same
// phases and meets the same numbered barriers.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <mpi.h>

#include "fdengine/Calc25D.h"
#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/JobDistribution.h"
#include "run/ResultFiles.h"
#include "run/RunControl.h"
#include "run/RunDriverInternal.h"
#include "run/RunGlobals.h"
#include "run/RunInputs.h"

float SnapshotOutputStep(int nx, int nz, float dx, float dz) {
    // Large planes are written coarser so that a snapshot file stays small.
    const float cells = static_cast<float>(nx) * static_cast<float>(nz);
    const float factor = cells > 1200000.0f ? 3.0f : (cells > 800000.0f ? 2.0f : 1.0f);
    return std::min(dx, dz) * factor;
}

namespace {

bool GatherWanted(int component) {
    const bool wanted[5] = {false, g_Doc.m_bSgyComponentX, g_Doc.m_bSgyComponentY, g_Doc.m_bSgyComponentZ,
                            g_Doc.m_bSgyComponentC};
    return g_Doc.m_bMergeSgy && wanted[component];
}

int GatherPhase(CCalc25D& calc, const RunState& run) {
    u_Print("\nGather calculation is started...\n");
    // No plane is computed after this point.
    calc.FreeMemory();
    if (g_nNode == 0 && run.taskType == 2) {
        std::remove(RestartStateFileName().c_str());
        for (int shot = run.firstShot; shot <= run.lastShot; ++shot) {
            g_Doc.m_ExplPoints.SetCurPoint(shot);
            for (int c = 1; c <= 4; ++c)
                RemoveWithSideFiles(GetTempSumGathFileName(pszComp[c]).GetString());
        }
    }
    NumberedBarrier(2);
    if (g_nSize > 1) {
        const int code = DistributedGatherPhase(calc, run, GatherWanted);
        if (code == 0 && run.taskType == 2) u_FaceState("\nGather calculation is finished...\n");
        return code;
    }
    const int total = (run.lastShot - run.firstShot + 1) * 4;
    int n = 0;
    for (int shot = run.firstShot; shot <= run.lastShot; ++shot) {
        calc.m_nShot = shot;
        for (int c = 1; c <= 4; ++c) {
            ++n;
            if (GatherWanted(c) &&
                !sim25_sum_gath_step(calc, run.k2First, run.k2Last, run.nK2, run.firstLineY, run.lastLineY,
                                     run.nLines, pszComp[c], (n - 1) * 100 / total, n * 100 / total))
                return 2;
        }
    }
    if (run.taskType == 2) u_FaceState("\nGather calculation is finished...\n");
    return 0;
}

// The rotations that follow the joining; false when one failed.
bool RotateGathers(CCalc25D& calc) {
    if (calc.m_b3dRotation) {
        u_Print("\nsim25d_rotationAzim is started...\n");
        if (!sim25d_rotationAzim(calc)) return false;
        u_Print("\nsim25d_rotationAzim is finished...\n");
        const float lastAzimuth =
            static_cast<float>((calc.m_nAzimuthCount - 1) * calc.m_nAzimuthStep + calc.m_nAzimuthFrom);
        if (calc.m_fAzimuth == lastAzimuth) {
            u_Print("\nsim25d_mergeRotaionAzim is started...\n");
            if (!sim25d_mergeRotaionAzim(calc)) return false;
            u_Print("\nsim25d_mergeRotaionAzim is finished...\n");
        }
    } else if (calc.m_nRadialShots > 0) {
        u_Print("\nsim25d_rotationAzim2 is started...\n");
        if (!sim25d_rotationAzim2(calc)) return false;
        u_Print("\nsim25d_rotationAzim2 is finished...\n");
    }
    return true;
}

int GatherMergePhase(CCalc25D& calc, const RunState& run) {
    u_Print("\nGather merge is started...\n");
    int result = 0;
    if (g_nNode == 0 && g_bMergeSGY && g_Doc.m_bMergeSgy) {
        const bool exchange = run.nLines > 1 && g_Doc.m_Header.m_Gcr[1] == 1;
        if (exchange) u_Print("\nSources and recievers are inverted due to selected VSP scheme.\n");
        if (!sim25d_join_gathers(calc, run.firstShot, run.lastShot, exchange) || !RotateGathers(calc))
            result = 2;
    }
    if (run.taskType == 3 && result == 0)
        u_FaceState(g_bMergeSGY ? "\nGather merge is finished...\n" : "\nGathers were not merged...\n");
    return result;
}

// none is set when the run has no snapshots: then no later phase runs.
int SnapshotPhase(CCalc25D& calc, const RunState& run, bool& none) {
    if (g_Doc.m_Header.m_Gcr[0] < 0 || !g_Doc.m_bMergeQvf) {
        none = true;
        return 0;
    }
    u_Print("\nSnapshot calculation is started...\n");
    const std::vector<double> times = SnapshotTimes();
    if (times.empty()) {
        none = true;
        return 0;
    }
    if (g_nNode == 0 && run.taskType == 4) {
        std::remove(RestartStateFileName().c_str());
        for (int shot = run.firstShot; shot <= run.lastShot; ++shot) {
            g_Doc.m_ExplPoints.SetCurPoint(shot);
            for (const double t : times)
                for (int c = 1; c <= 4; ++c)
                    RemoveWithSideFiles(GetTempSumSnapFileName(pszComp[c], t).GetString());
        }
    }
    NumberedBarrier(3);
    if (g_nSize > 1) {
        const int code = DistributedSnapshotPhase(calc, run, times);
        if (code == 0 && run.taskType == 4) u_FaceState("\nSnapshot calculation is finished...\n");
        return code;
    }
    const int total = (run.lastShot - run.firstShot + 1) * static_cast<int>(times.size()) * 4;
    int n = 0;
    for (int shot = run.firstShot; shot <= run.lastShot; ++shot) {
        calc.m_nShot = shot;
        for (const double t : times)
            for (int c = 1; c <= 4; ++c) {
                ++n;
                if (!sim25_sum_snap_step(calc, t, run.k2First, run.k2Last, run.nK2, run.yOffset, run.yOffset,
                                         1, pszComp[c], (n - 1) * 100 / total, n * 100 / total))
                    return 2;
            }
    }
    if (run.taskType == 4) u_FaceState("\nSnapshot calculation is finished...\n");
    return 0;
}

int SnapshotMergePhase(CCalc25D& calc, const RunState& run) {
    u_Print("\nSnapshot merge is started...\n");
    if (g_nNode == 0 && run.taskType == 5) std::remove(RestartStateFileName().c_str());
    // The output step follows the plane grid of the run's last shot, as the
    // snapshot phase leaves it, so that a run of this phase alone writes the
    // same files.
    if (InitModel(calc, run.lastShot, true) < 0) {
        u_Error("Error! nShot=%d: Model Initialization Error!\n", run.lastShot);
        return 3;
    }
    const float step = SnapshotOutputStep(calc.m_nx, calc.m_nz, calc.m_fDx, calc.m_fDz);

    double width = 0;
    const int points = static_cast<int>(g_Doc.m_ExplPoints.m_vPoints.size());
    for (int shot = points; shot >= 1; --shot) {
        g_Doc.m_ExplPoints.SetCurPoint(shot);
        g_Doc.PrepareCompGridParameters();
        const DOC_RANGE& gx = g_Doc.m_Header.Range(RG_G, RA_X);
        width = std::max(width, gx.max - gx.min);
    }
    // A shot's earlier snapshot file stays until its new one is complete and
    // takes its place (or for good, when the new one cannot be written).
    NumberedBarrier(4);
    int result = 0;
    if (g_nSize > 1) {
        result = DistributedSnapshotFilePhase(calc, run, width, step);
    } else {
        for (int shot = run.firstShot; shot <= run.lastShot; ++shot) {
            g_Doc.m_ExplPoints.SetCurPoint(shot);
            calc.m_nShot = shot;
            if (!sim25_snap_to_qvf_step(calc, width, step, run.yOffset)) return 3;
        }
    }
    // Snapshot files that are not all written are not joined.
    if (result == 0 && g_nNode == 0 && g_bMergeQVF && !sim25d_join_snaps(calc, run.firstShot, run.lastShot))
        result = 2;
    if (result == 0) u_FaceState("\nSnapshot merge is finished...\n");
    return result;
}

} // namespace

std::string RestartStateFileName() {
    return std::string(g_strModelNameP) + ".stt";
}

int LaterPhases(CCalc25D& calc, const RunState& run, int result) {
    if (result != 0) return result;
    const bool all = run.taskType == 0;
    const auto keep = [&result](int code) {
        if (result == 0) result = code;
        // One process stops at its first failure; several go on together so
        // that every barrier is met.
        return result == 0 || g_nSize > 1;
    };
    if (run.taskType == 2 || run.taskType == 4) {
        // A stage after the planes sums only planes of this run's inputs.
        int same = g_nNode == 0 ? PlanesAreOfThisRun(run.firstShot, run.lastShot) : 1;
        MPI_Bcast(&same, 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (!same) return 2;
    }
    if (all || run.taskType == 2) {
        const int code = GatherPhase(calc, run);
        if (!keep(code)) return result;
    }
    if ((all && result == 0) || run.taskType == 3) {
        if (!keep(GatherMergePhase(calc, run))) return result;
    }
    bool none = false;
    if (all || run.taskType == 4) {
        if (!keep(SnapshotPhase(calc, run, none)) || none) return result;
    }
    if (all || run.taskType == 5) keep(SnapshotMergePhase(calc, run));
    return result;
}
