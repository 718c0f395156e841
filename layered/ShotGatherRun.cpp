// The shot-gather mode: the task, then per shot the set-up on every process,
// the responses of the band computed here or dealt by frequency over MPI, the
// traces of the shot's gathers, and finally their join on process 0. Every
// step ends with all processes agreeing on its outcome, so that a failure on
// any process ends the mode on all of them.
#include "layered/Haskel.h"

#include <algorithm>
#include <exception>
#include <string>

#include "fdengine/Calc25D.h"
#include "foundation/Print.h"
#include "model/ModelGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "tracefiles/SdsPC.h"

namespace {

// The whole table of the shot in this process, then its gathers.
bool ComputeShotHere(const CShotGatherTask& task, const CShotGatherShot& s) {
    CShotResponse response(s, s.UsesTables(task));
    std::vector<complex_f> table;
    const int shots = task.lastShot - task.firstShot + 1;
    const float shotShare = 100.0f * float(s.shot - task.firstShot) / float(shots);
    for (size_t i = 0; i < s.band.size(); i++) {
        if (!response.Append(float(s.band[i]) * s.df, table)) {
            u_Error("Error! Shot %d: the response at %g Hz could not be computed; %s are not written.\n",
                    s.shot, double(float(s.band[i]) * s.df), LayeredGatherNames(s.shot).c_str());
            return false;
        }
        u_Percent(int(shotShare + 100.0f * float(i + 1) / float(s.band.size() * size_t(shots))), 101, 0, 0);
    }
    return formTrace(table, ShotLayout(task, s), s.grid, float(s.f0), s.slots, s.df, shotShare,
                     float(s.layers->n), task.lastShot);
}

// Process 0 deals the frequencies and writes the gathers; the others compute.
bool ComputeShotDistributed(const CShotGatherTask& task, const CShotGatherShot& s, int rank, int size) {
    if (rank != 0) {
        u_Print("Run slave");
        return slave_haskel_modeling(s, s.UsesTables(task), rank);
    }
    u_Print("Run master");
    std::vector<complex_f> table;
    const int shots = task.lastShot - task.firstShot + 1;
    const float shotShare = 100.0f * float(s.shot - task.firstShot) / float(shots);
    if (!master_haskel_modeling(s, size, task.lastShot, table)) {
        u_Error("Error! Shot %d: the responses of its frequencies are incomplete; %s are not written.\n",
                s.shot, LayeredGatherNames(s.shot).c_str());
        return false;
    }
    return formTrace(table, ShotLayout(task, s), s.grid, float(s.f0), s.slots, s.df, shotShare,
                     float(s.layers->n), task.lastShot);
}

// Runs one step of the mode; a step that throws (out of memory, say) fails
// like one that returns false, so that this process still meets the others.
template <class Step> int Guarded(const std::string& what, Step step) {
    try {
        return step();
    } catch (const std::exception& e) {
        u_Error("Error! %s stopped: %s.\n", what.c_str(), e.what());
    } catch (...) {
        u_Error("Error! %s stopped.\n", what.c_str());
    }
    return kShotGatherFailed;
}

// A failed step's code, or kShotGatherFailed when the failure was another
// process's.
int FailureCode(int code) {
    return code != kShotGatherDone ? code : kShotGatherFailed;
}

} // namespace

int HaskelProgModelling(CCalc25D& calc) {
    u_Print("Haskel MPI started!!!\n");
    int rank = 0, size = 1;
    LayeredProcessPlace(rank, size);

    CTaskLines lines;
    const TaskFileRead read = LoadTaskLines(kTaskFileName, lines);
    int code = kShotGatherDone;
    if (read == TaskFileRead::kMissing) {
        u_Print("Can not read 'runtask.ini' file!\n\n");
        code = kShotGatherNoTaskFile;
    } else if (read == TaskFileRead::kRejected) {
        code = kShotGatherInvalid;
    }
    CShotGatherTask task;
    if (code == kShotGatherDone) code = ReadShotGatherKeys(lines, task);
    if (code == kShotGatherNoModelName)
        u_Error("Error! The task file names no model ('[modeling]\\Model Name').\n");
    calc.m_bFoot = task.foot;
    CSdsPC::bFOOTinHeaders = task.foot ? 1 : 0;
    u_Print("Output spatial measurement units: %s\n", task.foot ? "feet" : "meters");
    if (!AllSucceeded(code == kShotGatherDone)) return FailureCode(code);

    // Every shot has its own model file, which the mode names itself; the
    // loader's own per-shot naming stays off.
    g_bMultiVekFiles = 0;
    for (int shot = task.firstShot; shot <= task.lastShot; shot++) {
        CShotGatherShot s;
        code = Guarded("The set-up of shot " + std::to_string(shot),
                       [&] { return SetUpShot(task, lines, shot, g_Doc, s); });
        if (code == kShotGatherDone && shot == task.firstShot && !task.lastShotGiven)
            task.lastShot = std::max(task.firstShot, int(g_Doc.m_Header.m_Gcr[3]));
        if (!AllSucceeded(code == kShotGatherDone)) return FailureCode(code);
        if (s.receivers.size() < 4) {
            u_Warning("Warning! Shot %d has %d receivers inside the computation area; at least 2 are needed "
                      "for its gathers.\n",
                      shot, int(s.receivers.size() / 2));
            continue;
        }
        const int computed = Guarded("The computation of shot " + std::to_string(shot), [&] {
            const bool ok = size < 2 ? ComputeShotHere(task, s) : ComputeShotDistributed(task, s, rank, size);
            return ok ? kShotGatherDone : kShotGatherFailed;
        });
        if (!AllSucceeded(computed == kShotGatherDone)) return kShotGatherFailed;
    }
    const int joined = rank != 0 ? kShotGatherDone : Guarded("The join of the gathers", [&] {
        return JoinShotGathers(task, lines, task.firstShot, task.lastShot) ? kShotGatherDone
                                                                           : kShotGatherFailed;
    });
    return AllSucceeded(joined == kShotGatherDone) ? kShotGatherDone : kShotGatherFailed;
}
