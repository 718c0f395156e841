// Distribution of the AVO frequencies over MPI processes: process 0 deals one
// frequency per job and gathers the records, the others compute.
//
// Messages (world communicator, int or float):
//   16 master -> worker  int    0: a job follows, 1: stop
//   14 master -> worker  float  the job's frequency
//   11 worker -> master  int    the worker's rank
//   12 worker -> master  int    1 when the frequency lies beyond the table, else 0
//   14 worker -> master  float  after a 1 in tag 12: that frequency
//   13 worker -> master  int    c, the frequencies the worker kept
//   15 worker -> master  float  one record (elements 0-13), c * angles of them
#include "layered/Haskel.h"

#include <mpi.h>

#include "foundation/Print.h"
#include "layered/MpiScalars.h"

namespace {

enum {
    kTagRank = 11,
    kTagBeyond = 12,
    kTagCount = 13,
    kTagFrequency = 14,
    kTagRecord = 15,
    kTagCommand = 16
};
enum { kJob = 0, kStop = 1 };

using layered_mpi::ReceiveFloat;
using layered_mpi::ReceiveInt;
using layered_mpi::SendFloat;
using layered_mpi::SendInt;

void SendJob(const CAvoTask& task, int worker, int k) {
    SendInt(kJob, worker, kTagCommand);
    SendFloat(task.Frequency(k), worker, kTagFrequency);
}

// A worker's reply to its job: tag 11 from any worker (or the one named),
// its tag 12 and, for a frequency beyond the table, its tag 14. Returns the
// worker; beyond tells whether it has left.
int ReceiveReply(int from, bool& beyond) {
    MPI_Status status;
    int rank = 0;
    MPI_Recv(&rank, 1, MPI_INT, from, kTagRank, MPI_COMM_WORLD, &status);
    const int worker = status.MPI_SOURCE;
    beyond = ReceiveInt(worker, kTagBeyond) != 0;
    if (beyond) ReceiveFloat(worker, kTagFrequency);
    return worker;
}

void SendKept(const std::vector<AvoRecord>& kept, int blocks) {
    SendInt(blocks, 0, kTagCount);
    for (const AvoRecord& r : kept)
        MPI_Send(r.data(), kAvoRecordSent, MPI_FLOAT, 0, kTagRecord, MPI_COMM_WORLD);
}

// The records of every worker, in rank order, placed by frequency. False
// when a block belongs to no frequency of the table or one comes twice.
bool Gather(const CAvoTask& task, int nSize, std::vector<std::vector<AvoRecord>>& byFrequency) {
    const int nA = task.Angles();
    const int nF = task.Frequencies();
    byFrequency.assign(size_t(nF), {});
    bool ok = true;
    for (int w = 1; w < nSize; w++) {
        const int blocks = ReceiveInt(w, kTagCount);
        for (int b = 0; b < blocks; b++) {
            std::vector<AvoRecord> block(size_t(nA), AvoRecord{});
            for (AvoRecord& r : block)
                MPI_Recv(r.data(), kAvoRecordSent, MPI_FLOAT, w, kTagRecord, MPI_COMM_WORLD,
                         MPI_STATUS_IGNORE);
            const int k = nA > 0 ? task.FrequencyIndex(block[0][1]) : -1;
            if (k < 0 || k >= nF || !byFrequency[size_t(k)].empty()) {
                u_Error("Error! Process %d sent AVO records of %g Hz, which the table cannot place.\n", w,
                        nA > 0 ? double(block[0][1]) : 0.0);
                ok = false;
                continue;
            }
            byFrequency[size_t(k)] = std::move(block);
        }
    }
    return ok;
}

} // namespace

bool master_hask(const CAvoTask& task, FILE* file, int nSize) {
    const int nF = file ? task.Frequencies() : 0;
    std::vector<char> busy(size_t(nSize), 0), left(size_t(nSize), 0);

    // First one job each, without a limit: a worker given a frequency beyond
    // the table reports it and leaves. Without a file every worker just stops.
    int next = 0;
    if (file)
        for (int w = 1; w < nSize; w++) {
            SendJob(task, w, next++);
            busy[size_t(w)] = 1;
        }
    bool allDealt = next >= nF;
    auto anyBusy = [&] {
        for (char b : busy)
            if (b) return true;
        return false;
    };
    while (!allDealt && anyBusy()) {
        bool beyond = false;
        const int w = ReceiveReply(MPI_ANY_SOURCE, beyond);
        busy[size_t(w)] = 0;
        if (beyond) {
            left[size_t(w)] = 1;
            continue;
        }
        SendJob(task, w, next);
        busy[size_t(w)] = 1;
        allDealt = next >= nF - 1;
        next++;
    }
    for (int w = 1; w < nSize; w++)
        if (busy[size_t(w)]) {
            bool beyond = false;
            ReceiveReply(w, beyond);
            if (beyond) left[size_t(w)] = 1;
        }
    for (int w = 1; w < nSize; w++)
        if (!left[size_t(w)]) {
            SendInt(kStop, w, kTagCommand);
            ReceiveInt(w, kTagBeyond);
        }

    std::vector<std::vector<AvoRecord>> byFrequency;
    bool ok = Gather(task, nSize, byFrequency) && file != nullptr;
    for (int k = 0; k < nF && ok; k++) {
        if (byFrequency[size_t(k)].empty()) {
            u_Error("Error! No process returned the AVO records of %g Hz.\n", double(task.Frequency(k)));
            ok = false;
        }
        for (const AvoRecord& r : byFrequency[size_t(k)])
            ok = ok && WriteAvoRecord(file, r);
    }
    u_Print("master ending...");
    return ok;
}

void slave_hask(const CAvoTask& task, const CLayerProfile& layers, int rank) {
    const int nF = task.Frequencies();
    std::vector<AvoRecord> kept, step;
    int blocks = 0;
    for (;;) {
        if (ReceiveInt(0, kTagCommand) == kStop) {
            SendInt(0, 0, kTagBeyond);
            SendKept(kept, blocks);
            return;
        }
        const float f = ReceiveFloat(0, kTagFrequency);
        const bool beyond = task.FrequencyIndex(f) >= nF;
        if (!beyond) haskel_step(f, task, layers, step);
        SendInt(rank, 0, kTagRank);
        SendInt(beyond ? 1 : 0, 0, kTagBeyond);
        if (beyond) {
            SendFloat(f, 0, kTagFrequency);
            SendKept(kept, blocks);
            return;
        }
        kept.insert(kept.end(), step.begin(), step.end());
        blocks++;
    }
}
