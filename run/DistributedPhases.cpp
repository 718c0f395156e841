// The phases of a run with several processes: what each master deals, what
// each worker does with a job, and the code every process learns.
#include <cstdio>

#include "fdengine/Calc25D.h"
#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/FileNames.h"
#include "run/JobDistribution.h"
#include "run/MpiMessages.h"
#include "run/RunControl.h"
#include "run/RunDriverInternal.h"

namespace {

// name, restart-state code, sends a value, sends a component, state line,
// closing line, line when no worker is left, value line, exception line,
// chatty worker, traced replies, named deals.
const JobPhase kPlanePhase = {"sim25_calc",
                              0,
                              true,
                              false,
                              "Computing snapshots and shotgathers...\n",
                              "sim25_calc_master returns '%s'\n",
                              "There are no working processes. %d processes failed.\n",
                              "sim25_calc_slave received k2=%g.\n",
                              "\nError! Unknown Error in sim25_step!\n",
                              false,
                              false,
                              false};
// The component travels with the job but no value does, hence the null value line. Code 2 is kept
// in entry 0 of the restart table, and a file with another code there is not resumed.
const JobPhase kGatherPhase = {"sim25_sum_gath",
                               2,
                               false,
                               true,
                               "Computing shotgathers...\n",
                               "sim25_sum_gath_master returns  '%s'\n",
                               "There are no working processes. %d processes failed.\n",
                               nullptr,
                               "\nError! Unknown Error in sim25_sum_gath_slave!\n",
                               true,
                               false,
                               true};
// A job here needs both extras: the value is the snapshot time, and the component says which field
// to sum.
const JobPhase kSnapshotPhase = {"sim25_sum_snap",
                                 4,
                                 true,
                                 true,
                                 "Computing snapshots...\n",
                                 "sim25_sum_snap_master returns '%s'\n",
                                 "There are no working processes (failed: %d).\n",
                                 "sim25_sum_snap_slave received t=%g.\n",
                                 "\nError! Unknown Error in sim25_sum_snap_slave!\n",
                                 true,
                                 false,
                                 false};
// Neither value nor component is sent, because the shot number alone defines the job.
const JobPhase kSnapshotFilePhase = {"sim25_snap_to_qvf",
                                     5,
                                     false,
                                     false,
                                     "Saving snapshots in QVF...\n",
                                     "sim25_snap_to_qvf_master returns '%s'\n",
                                     "There are no working processes (failed: %d).\n",
                                     nullptr,
                                     "\nError! Unknown Error in sim25_snap_to_qvf_slave!\n",
                                     true,
                                     true,
                                     false};

} // namespace

// Lists the jobs with the planes running fastest: shots 1 to 2 with three planes give six jobs,
// the first three of them for shot 1.
bool sim25_calc_master(int firstShot, int lastShot, const std::vector<PlaneK2>& planes) {
    std::vector<DistributedJob> jobs;
    for (int shot = firstShot; shot <= lastShot; ++shot)
        for (const PlaneK2& plane : planes)
            jobs.push_back({shot, plane.k2, std::string()});
    // Stays empty without planes, because front() and back() may not be called on an empty vector.
    char opening[256] = "";
    if (!planes.empty())
        std::snprintf(opening, sizeof(opening), "num_steps=%d: shots from %d to %d, %d k2 from %g to %g...\n",
                      static_cast<int>(jobs.size()), firstShot, lastShot, static_cast<int>(planes.size()),
                      planes.front().k2, planes.back().k2);
    // The list is moved into the master, so its size has to be read before this line.
    CJobMaster master(kPlanePhase, std::move(jobs));
    return master.Run(opening);
}

// Deals one job per shot and component. The sums over k2 are done by the workers from their own
// copy of the range; here the range serves only the opening line.
bool sim25_sum_gath_master(int firstShot, int lastShot, double k2First, double k2Last, int nK2,
                           bool (*wanted)(int component)) {
    std::vector<DistributedJob> jobs;
    for (int shot = firstShot; shot <= lastShot; ++shot)
        for (int c = 1; c <= 4; ++c) {
            // The name is taken from pszComp at 1 to 4, and the value 0.0 is a filler, since this
            // phase sends none.
            jobs.push_back({shot, 0.0, pszComp[c]});
            // An unwanted component is marked instead of left out, so it still counts in num_steps
            // and the positions do not shift: with shots 3 to 4, component 2 of shot 4 is job 6
            // whatever wanted answers.
            jobs.back().skipped = !wanted(c);
        }
    char opening[256];
    std::snprintf(opening, sizeof(opening), "num_steps=%d: shots from %d to %d for %d k2 from %g to %g...\n",
                  static_cast<int>(jobs.size()), firstShot, lastShot, nK2, k2First, k2Last);
    CJobMaster master(kGatherPhase, std::move(jobs));
    return master.Run(opening);
}

// Components run fastest, then times, then shots: 2 shots, 5 times and 4 components make 40 jobs.
// Unlike the gather phase it marks no component as skipped.
bool sim25_sum_snap_master(int firstShot, int lastShot, const std::vector<double>& times) {
    std::vector<DistributedJob> jobs;
    for (int shot = firstShot; shot <= lastShot; ++shot)
        for (const double t : times)
            for (int c = 1; c <= 4; ++c)
                jobs.push_back({shot, t, pszComp[c]});
    CJobMaster master(kSnapshotPhase, std::move(jobs));
    return master.Run(std::string());
}

// One job per shot; an empty shot range gives an empty list.
bool sim25_snap_to_qvf_master(int firstShot, int lastShot) {
    std::vector<DistributedJob> jobs;
    for (int shot = firstShot; shot <= lastShot; ++shot)
        jobs.push_back({shot, 0.0, std::string()});
    CJobMaster master(kSnapshotFilePhase, std::move(jobs));
    return master.Run(std::string());
}

void sim25_calc_slave(CCalc25D& calc) {
    u_Print("\nsim25_calc_slave started\n");
    // The worker loop calls this function with a job it received; the function returns the result
    // of the step. Shot and k2 come from the job, everything else from this process's own calc and
    // document.
    RunJobWorker(kPlanePhase, [&calc](const DistributedJob& job) {
        calc.m_nShot = job.shot;
        // Taken from the document again for each job, so the step sees the current number of shot
        // points.
        calc.m_nShotPoints = static_cast<int>(g_Doc.m_ExplPoints.m_vPoints.size());
        return sim25_calc_step(calc, job.value, 101, 101);
    });
}

void sim25_sum_gath_slave(CCalc25D& calc, double k2First, double k2Last, int nK2, double firstLineY,
                          double lastLineY, int nLines) {
    u_Print("sim25_sum_gath_slave started\n");
    // Captures by reference are enough, as the arguments live until this function returns. The job
    // carries only shot and component, so the k2 range and the lines must have been worked out
    // alike in each process.
    RunJobWorker(kGatherPhase, [&](const DistributedJob& job) {
        calc.m_nShot = job.shot;
        return sim25_sum_gath_step(calc, k2First, k2Last, nK2, firstLineY, lastLineY, nLines,
                                   job.component.c_str(), 101, 101);
    });
}

void sim25_sum_snap_slave(CCalc25D& calc, double k2First, double k2Last, int nK2, double y, double y2) {
    u_Print("sim25_sum_snap_slave started\n");
    RunJobWorker(kSnapshotPhase, [&](const DistributedJob& job) {
        // The shot is set before the step runs, because the step gets it through calc and not as
        // an argument.
        calc.m_nShot = job.shot;
        return sim25_sum_snap_step(calc, job.value, k2First, k2Last, nK2, y, y2, 1, job.component.c_str(),
                                   101, 101);
    });
}

void sim25_snap_to_qvf_slave(CCalc25D& calc, double width, double step, double y) {
    u_Print("sim25_snap_to_qvf_slave(%g,%g,%g) started\n", width, step, y);
    RunJobWorker(kSnapshotFilePhase, [&](const DistributedJob& job) {
        // This step needs the document's current shot point as well as the shot in calc, so both
        // are set from the same job before it starts.
        g_Doc.m_ExplPoints.SetCurPoint(job.shot);
        calc.m_nShot = job.shot;
        return sim25_snap_to_qvf_step(calc, width, step, y);
    });
}

// Has to be entered by all processes, since each of them takes part in the broadcast at the end.
int DistributedPlanePhase(CCalc25D& calc, int firstShot, int lastShot, const std::vector<PlaneK2>& planes) {
    int code = 0;
    if (g_nNode == 0)
        code = sim25_calc_master(firstShot, lastShot, planes) ? 0 : 1;
    else
        sim25_calc_slave(calc);
    // Replaces the 0 of the workers by the master's code, so that all processes return the same
    // result: 0, or 1 when the master failed. A branch that returned before this call would leave
    // the others waiting.
    MPI_Bcast_int(&code);
    return code;
}

// There is no broadcast here: code 2 for a failure is returned on process 0 only, and a worker
// returns 0 whatever became of its jobs.
int DistributedGatherPhase(CCalc25D& calc, const RunState& run, bool (*wanted)(int component)) {
    if (g_nNode == 0)
        return sim25_sum_gath_master(run.firstShot, run.lastShot, run.k2First, run.k2Last, run.nK2, wanted)
                   ? 0
                   : 2;
    sim25_sum_gath_slave(calc, run.k2First, run.k2Last, run.nK2, run.firstLineY, run.lastLineY, run.nLines);
    return 0;
}

int DistributedSnapshotPhase(CCalc25D& calc, const RunState& run, const std::vector<double>& times) {
    if (g_nNode == 0) return sim25_sum_snap_master(run.firstShot, run.lastShot, times) ? 0 : 2;
    // The one y offset of the run is passed as both y and y2. As in the gather phase, the 0 below
    // says nothing about failed jobs.
    sim25_sum_snap_slave(calc, run.k2First, run.k2Last, run.nK2, run.yOffset, run.yOffset);
    return 0;
}

// Process 0 needs only the shot range to deal the jobs; width, step and y offset are used by the
// workers alone.
int DistributedSnapshotFilePhase(CCalc25D& calc, const RunState& run, double width, double step) {
    if (g_nNode == 0) return sim25_snap_to_qvf_master(run.firstShot, run.lastShot) ? 0 : 2;
    sim25_snap_to_qvf_slave(calc, width, step, run.yOffset);
    return 0;
}
