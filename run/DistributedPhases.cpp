// The phases of a run with several processes: what each master deals, what
// each worker does with a job, and the code every process learns.
#include <cstdio>

#include "fdengine/Calc25D.h"
#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"
#include "model/RudUzadorazDoc.h"
#include "run/JobDistribution.h"
#include "run/MpiMessages.h"
#include "run/RunControl.h"

namespace {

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

} // namespace

bool sim25_calc_master(int firstShot, int lastShot, const std::vector<PlaneK2>& planes) {
    std::vector<DistributedJob> jobs;
    for (int shot = firstShot; shot <= lastShot; ++shot)
        for (const PlaneK2& plane : planes)
            jobs.push_back({shot, plane.k2, std::string()});
    char opening[256] = "";
    if (!planes.empty())
        std::snprintf(opening, sizeof(opening), "num_steps=%d: shots from %d to %d, %d k2 from %g to %g...\n",
                      static_cast<int>(jobs.size()), firstShot, lastShot, static_cast<int>(planes.size()),
                      planes.front().k2, planes.back().k2);
    CJobMaster master(kPlanePhase, std::move(jobs));
    return master.Run(opening);
}

void sim25_calc_slave(CCalc25D& calc) {
    u_Print("\nsim25_calc_slave started\n");
    RunJobWorker(kPlanePhase, [&calc](const DistributedJob& job) {
        calc.m_nShot = job.shot;
        calc.m_nShotPoints = static_cast<int>(g_Doc.m_ExplPoints.m_vPoints.size());
        return sim25_calc_step(calc, job.value, 101, 101);
    });
}

int DistributedPlanePhase(CCalc25D& calc, int firstShot, int lastShot, const std::vector<PlaneK2>& planes) {
    int code = 0;
    if (g_nNode == 0)
        code = sim25_calc_master(firstShot, lastShot, planes) ? 0 : 1;
    else
        sim25_calc_slave(calc);
    MPI_Bcast_int(&code);
    return code;
}
