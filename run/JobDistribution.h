// Distribution of the jobs of a phase over the processes of a run: process 0
// is the master, which deals one job at a time to the idle worker of lowest
// rank and collects one reply per job; every other process runs a worker loop
// that receives its jobs and hands each to the phase's step, which replies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCalcState;

// One job as the master sends it.
struct DistributedJob {
    int shot;              // tag 20, 1 or more
    double value;          // tag 21 when the phase sends it: k2 (1/m) or snapshot time (s)
    std::string component; // tag 22 when the phase sends it: "Ux", "Uy", "Uz" or "Uc"
    bool skipped = false;  // counted in the phase's jobs, never dealt
};

// What the master and the workers of one phase send and print.
struct JobPhase {
    const char* name;         // "sim25_calc", ...: the master, receive and worker lines name it
    int stateCode;            // restart-state phase code; 0: the phase keeps no restart state
    bool sendsValue;          // tag 21
    bool sendsComponent;      // tag 22
    const char* faceState;    // the state line shown when dealing starts
    const char* closingLine;  // the master's last line, with "true" or "false"
    const char* noWorkerLine; // when draining finds no busy worker, with the failed count
    const char* valueLine;    // the worker's line of the value it received
    const char* errorLine;    // the worker's line when a job throws
    bool chatty;              // the worker prints what it waits for and receives, and when it finishes
    bool tracesReplies;       // the receive prints each reply it waits for and takes
    bool namesDeals;          // the master prints every gather job it sends
};

// The master of a phase (process 0 of a run with two or more processes).
// Deals the jobs in order, skipping those the restart state marks done,
// drains the replies and stops every worker that has not failed. A job that
// fails retires its worker for the rest of the phase; the phase then fails,
// and a restarted run deals that job again. True when every job was done.
class CJobMaster {
  public:
    CJobMaster(const JobPhase& phase, std::vector<DistributedJob> jobs);
    virtual ~CJobMaster();
    CJobMaster(const CJobMaster&) = delete;
    CJobMaster& operator=(const CJobMaster&) = delete;

    // opening: the phase's first lines after the start line (may be empty).
    bool Run(const std::string& opening);

  protected:
    // Called after a job is dealt and after each reply is taken; the master
    // prints its progress line after a reply.
    virtual void Dealt(int job, int worker);
    virtual void Replied(int job, int worker, int shot, int result);

    int Total() const { return static_cast<int>(m_jobs.size()); }

  private:
    enum WorkerState { kIdle = 0, kBusy = 1, kFailedWorker = -1 };

    // Dealing: the rank of an idle worker, or 0 when none is left. Draining:
    // the sender of a success reply, or -1 when no worker is busy; 0 when a
    // reply was refused.
    int Receive(bool draining);
    // Takes one reply: its sender when the job succeeded, 0 when it failed,
    // -1 when the reply was refused (its worker goes on taking jobs).
    int TakeReply();
    void Send(int worker, const DistributedJob& job) const;
    int Count(WorkerState state) const;

    const JobPhase& m_phase;
    std::vector<DistributedJob> m_jobs;
    std::vector<int> m_workers; // state of rank r at r - 1
    std::vector<int> m_jobOf;   // job of rank r at r - 1 while it is busy
    std::unique_ptr<CCalcState> m_pState;
    int m_nDone = 0;
    int m_nFailedJobs = 0;
};

// The worker loop of a phase (every process but 0): receives jobs from
// process 0 until the stop value and hands each to step, which sends the
// job's reply and returns its success. The loop ends after a failed job (the
// master sends such a worker nothing more); an exception in step counts as a
// failed job, whose reply the loop sends.
void RunJobWorker(const JobPhase& phase, const std::function<bool(const DistributedJob&)>& step);

// ---- the phases (DistributedPhases.cpp) ----

class CCalc25D;
struct PlaneK2;
struct RunState;

// The masters of the phases (process 0): which jobs they deal, in order.
// Planes: every plane of every shot (tag 20 shot, tag 21 k2).
bool sim25_calc_master(int firstShot, int lastShot, const std::vector<PlaneK2>& planes);
// Gathers: every shot with each component Ux, Uy, Uz, Uc that wanted(1..4)
// admits (tag 20 shot, tag 22 component); restart-state code 2.
bool sim25_sum_gath_master(int firstShot, int lastShot, double k2First, double k2Last, int nK2,
                           bool (*wanted)(int component));
// Snapshots: every shot with every time and each component (tag 20, 21 t,
// 22); restart-state code 4.
bool sim25_sum_snap_master(int firstShot, int lastShot, const std::vector<double>& times);
// Snapshot files: every shot (tag 20); restart-state code 5.
bool sim25_snap_to_qvf_master(int firstShot, int lastShot);

// The worker loops (every other process): each job runs the phase's step on
// the calculator, which replies to process 0.
void sim25_calc_slave(CCalc25D& calc);
void sim25_sum_gath_slave(CCalc25D& calc, double k2First, double k2Last, int nK2, double firstLineY,
                          double lastLineY, int nLines);
void sim25_sum_snap_slave(CCalc25D& calc, double k2First, double k2Last, int nK2, double y, double y2);
void sim25_snap_to_qvf_slave(CCalc25D& calc, double width, double step, double y);

// A phase of a run with several processes, on every process: process 0 deals
// its jobs, the others compute them. The plane phase returns process 0's code
// (0, or 1 when a plane was not computed) on every process; the others return
// their code on process 0 (0, or 2 when a job was not done) and 0 elsewhere,
// and the run broadcasts it at its end.
int DistributedPlanePhase(CCalc25D& calc, int firstShot, int lastShot, const std::vector<PlaneK2>& planes);
int DistributedGatherPhase(CCalc25D& calc, const RunState& run, bool (*wanted)(int component));
int DistributedSnapshotPhase(CCalc25D& calc, const RunState& run, const std::vector<double>& times);
int DistributedSnapshotFilePhase(CCalc25D& calc, const RunState& run, double width, double step);
