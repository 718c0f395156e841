// The job master and the worker loop shared by every distributed phase.
#include "run/JobDistribution.h"

#include <algorithm>
#include <cstring>

#include "foundation/Print.h"
#include "foundation/ProcessGlobals.h"
#include "model/ModelGlobals.h"
#include "run/CalcState.h"
#include "run/MpiMessages.h"
#include "run/RunControl.h"
#include "run/RunInputs.h"

namespace {

// What TakeReply found besides a success, which returns the sender.
enum { kJobFailed = 0, kReplyRefused = -1 };

} // namespace

// The phase is held by reference, so the JobPhase passed in must outlive the master; the job list
// is moved into the object.
CJobMaster::CJobMaster(const JobPhase& phase, std::vector<DistributedJob> jobs)
    : m_phase(phase), m_jobs(std::move(jobs)) {}

CJobMaster::~CJobMaster() = default;

// Works in three stages: deal each open job to an idle worker, drain the outstanding replies, then
// stop the workers. Dealing must end before draining, since draining ignores idle workers and
// returns -1 only when none is busy.
bool CJobMaster::Run(const std::string& opening) {
    u_Print("%s_master started\n", m_phase.name);
    if (g_nSize < 2) {
        u_Print("%s_master returns 'false'\n", m_phase.name);
        return false;
    }
    // With every worker idle, the first calls of Receive return ranks 1, 2, ... without waiting
    // for a message.
    m_workers.assign(static_cast<size_t>(g_nSize - 1), kIdle);
    m_jobOf.assign(static_cast<size_t>(g_nSize - 1), -1);
    m_nDone = 0;
    m_nFailedJobs = 0;
    if (!opening.empty()) u_Print("%s", opening.c_str());
    if (m_phase.stateCode != 0) {
        // The shot range covers skipped jobs too. With an empty list both iterators are the end
        // and must not be dereferenced, which the test below ensures.
        const auto shots = std::minmax_element(
            m_jobs.begin(), m_jobs.end(),
            [](const DistributedJob& a, const DistributedJob& b) { return a.shot < b.shot; });
        const std::string inputs =
            m_jobs.empty() ? std::string() : RestartStateDigest(shots.first->shot, shots.second->shot);
        m_pState.reset(new CCalcState(0, Total(), m_phase.stateCode, g_strModelNameP, inputs));
    }
    u_FaceState(m_phase.faceState);

    bool dealtAll = true;
    for (int j = 0; j < Total(); ++j) {
        if (m_jobs[static_cast<size_t>(j)].skipped || (m_pState && !m_pState->ToDo(j))) continue;
        // Blocks while all usable workers are busy. A result of 0 ends the dealing, either because
        // no worker is left or because a reply was refused.
        const int worker = Receive(false);
        if (worker < 1 || worker >= g_nSize) {
            u_Print("The data receiving failed and the program stopped.\n");
            dealtAll = false;
            break;
        }
        // State and job index are entered before the next wait for replies, because TakeReply
        // accepts a reply only from a busy rank and looks up its job here.
        m_workers[static_cast<size_t>(worker - 1)] = kBusy;
        m_jobOf[static_cast<size_t>(worker - 1)] = j;
        const DistributedJob& job = m_jobs[static_cast<size_t>(j)];
        Send(worker, job);
        if (m_pState) m_pState->Init(worker, j);
        if (m_phase.namesDeals)
            u_Print("%s_master sent shot=%d, szComp=%s to node %d\n", m_phase.name, job.shot,
                    job.component.c_str(), worker);
        Dealt(j, worker);
    }
    // Successes return a rank and refused replies return 0, so both keep the loop going. It also
    // collects the replies still outstanding when dealing broke off early.
    while (Receive(true) >= 0) {
    }
    for (int worker = 1; worker < g_nSize; ++worker) {
        // A failed worker has already left its loop and would never receive the stop value.
        if (m_workers[static_cast<size_t>(worker - 1)] == kFailedWorker) continue;
        int stop = kStopShot;
        MPI_Send_int(&stop, 1, worker, kTagShot);
        if (m_phase.tracesReplies) u_Print("%s_master sent shot=%d to %d\n", m_phase.name, stop, worker);
    }
    m_pState.reset();
    if (m_nFailedJobs > 0)
        u_Error("Error! %d job%s of %s failed; the phase has failed (a later run deals %s again).\n",
                m_nFailedJobs, m_nFailedJobs == 1 ? "" : "s", m_phase.name,
                m_nFailedJobs == 1 ? "it" : "them");
    // The failure count alone is not enough: jobs that were never dealt, for instance after all
    // workers failed, show only in dealtAll.
    const bool ok = dealtAll && m_nFailedJobs == 0;
    u_Print(m_phase.closingLine, ok ? "true" : "false");
    return ok;
}

void CJobMaster::Dealt(int, int) {}

// The share is truncated, so 2 of 3 replies give 66. Total() is not 0 here, since a reply is
// accepted only for a dealt job.
void CJobMaster::Replied(int, int, int, int) {
    const int percent = static_cast<int>(m_nDone * 100.0 / Total());
    u_Percent(percent, 101, m_nDone, Total());
}

int CJobMaster::Count(WorkerState state) const {
    return static_cast<int>(std::count(m_workers.begin(), m_workers.end(), state));
}

int CJobMaster::Receive(bool draining) {
    if (m_phase.tracesReplies)
        u_Print("%s_receive started (bDoReceive=%s)\n", m_phase.name, draining ? "true" : "false");
    for (;;) {
        if (!draining) {
            // The search starts at rank 1, so the lowest idle rank wins; index 0 is rank 1.
            const auto idle = std::find(m_workers.begin(), m_workers.end(), kIdle);
            if (idle != m_workers.end()) {
                const int worker = static_cast<int>(idle - m_workers.begin()) + 1;
                if (m_phase.tracesReplies) u_Print("%s_receive returns %d\n", m_phase.name, worker);
                return worker;
            }
        }
        // With no busy worker no reply can arrive, and waiting for one would never end.
        if (Count(kBusy) == 0) {
            if (draining) {
                u_Print(m_phase.noWorkerLine, Count(kFailedWorker));
                u_Print("%s_receive returns -1\n", m_phase.name);
                return -1;
            }
            u_Print("All processes failed and can't operate.\n");
            u_Print("%s_receive returns 0\n", m_phase.name);
            return 0;
        }
        // A failed job gives 0 and the loop runs again, because that failure may have left no busy
        // worker.
        const int taken = TakeReply();
        if (taken > 0) {
            if (m_phase.tracesReplies) u_Print("%s_receive returns %d\n", m_phase.name, taken);
            return taken;
        }
        if (taken == kReplyRefused) return 0;
    }
}

int CJobMaster::TakeReply() {
    if (m_phase.tracesReplies) u_Print("%s_receive is waiting for res[2] from anybody\n", m_phase.name);
    int reply[2] = {0, 0};
    WaitForMessage(-1, kTagReply);
    const int sender = MPI_Recv_int(reply, 2, -1, kTagReply);
    if (m_phase.tracesReplies) u_Print("%s_receive received res=[%d %d]\n", m_phase.name, reply[0], reply[1]);
    // This check comes before any indexing by sender. A busy rank always has a valid index in
    // m_jobOf, and a refused sender changes neither the counters nor the worker tables.
    if (sender < 1 || sender >= g_nSize || m_workers[static_cast<size_t>(sender - 1)] != kBusy) {
        u_Error("Error! A reply [%d %d] came from process %d, which holds no job.\n", reply[0], reply[1],
                sender);
        return kReplyRefused;
    }
    // Counts replies, failed ones included, so progress moves on after a failure.
    ++m_nDone;
    // Both are references into the tables, so assigning to them updates the master's record of
    // this worker.
    int& state = m_workers[static_cast<size_t>(sender - 1)];
    int& job = m_jobOf[static_cast<size_t>(sender - 1)];
    const int shot = m_jobs[static_cast<size_t>(job)].shot;
    int outcome = sender;
    // The result is tested before the shot number: a result of 0 or less means the worker has
    // quit, whatever shot it names.
    if (reply[1] <= 0) {
        // The worker has left its loop after its failed job.
        u_Error("Error! Process %d failed its job of shot %d and takes no further job of %s.\n", sender, shot,
                m_phase.name);
        state = kFailedWorker;
        outcome = kJobFailed;
    } else if (reply[0] != shot) {
        // The worker goes on taking jobs; this one is not done.
        u_Print("False shotpoint information is received.\n");
        u_Print("%s_receive returns 0\n", m_phase.name);
        state = kIdle;
        outcome = kReplyRefused;
    } else {
        state = kIdle;
    }
    if (outcome != sender) ++m_nFailedJobs;
    if (m_pState) m_pState->SaveRes(sender, outcome != sender);
    // The index is copied first because job refers to the table entry cleared on the next line,
    // and Replied still needs it.
    const int finished = job;
    job = -1;
    Replied(finished, sender, reply[0], reply[1]);
    return outcome;
}

// The order of shot, value and component must match the receives in RunJobWorker.
void CJobMaster::Send(int worker, const DistributedJob& job) const {
    int shot = job.shot;
    MPI_Send_int(&shot, 1, worker, kTagShot);
    if (m_phase.sendsValue) MPI_Send_double(job.value, worker);
    if (m_phase.sendsComponent) {
        // The buffer is zeroed and the copy stops one byte short, so the name sent is always
        // terminated; a longer name is cut.
        char name[kComponentBytes] = {};
        std::strncpy(name, job.component.c_str(), kComponentBytes - 1);
        MPI_Send_char(name, kComponentBytes, worker, kTagComponent);
    }
}

void RunJobWorker(const JobPhase& phase, const std::function<bool(const DistributedJob&)>& step) {
    for (;;) {
        // A fresh job each pass keeps the value at 0 and the component empty in phases that do not
        // send them.
        DistributedJob job{0, 0.0, std::string()};
        if (phase.chatty) u_Print("%s_slave is waiting for a shot from 0\n", phase.name);
        WaitForMessage(0, kTagShot);
        MPI_Recv_int(&job.shot, 1, 0, kTagShot);
        if (phase.chatty) u_Print("%s_slave received shot=%d\n", phase.name, job.shot);
        // Tested before the other receives, because the stop value comes alone and waiting for a
        // value or component would hang.
        if (job.shot < 1) break;
        if (phase.sendsValue) {
            if (phase.chatty) u_Print("%s_slave is waiting for k2 and t from 0\n", phase.name);
            MPI_Recv_double(&job.value);
            u_Print(phase.valueLine, job.value);
        }
        if (phase.sendsComponent) {
            if (phase.chatty) u_Print("%s_slave is waiting for a component name from 0\n", phase.name);
            // The extra zero byte terminates the name even if all received bytes are in use.
            char name[kComponentBytes + 1] = {};
            MPI_Recv_char(name, kComponentBytes, 0, kTagComponent);
            job.component = name;
            if (phase.chatty) u_Print("%s_slave received szComp=%s.\n", phase.name, name);
        }
        bool ok = false;
        try {
            ok = step(job);
        } catch (...) {
            u_Error("%s", phase.errorLine);
            SendJobReply(job.shot, 0);
            u_Print("%s_slave sent res=[%d, %d]\n", phase.name, job.shot, 0);
        }
        // Waiting for another shot would block, as the master sends nothing more to a worker whose
        // job failed.
        if (!ok) break;
    }
    if (phase.chatty) u_Print("%s_slave finished\n", phase.name);
}
