// Distribution of one shot's frequencies over MPI processes: process 0 deals
// one spectrum slot per job and collects the responses, the others compute.
//
// Messages (world communicator, int or float):
//   16 master -> worker  int    0: a job follows, 1: stop
//   14 master -> worker  float  the job's frequency
//   11 worker -> master  int    the worker's rank (received from any worker)
//   12 worker -> master  int    1 when the frequency lies beyond the last slot, else 0
//   20 worker -> master  float  the frequency again (alone after a 1 in tag 12)
//   17 worker -> master  int    V, the values of the frequency; 0 outside the band,
//                               -1 when the worker could not compute it (it then leaves)
//   18 worker -> master  float  V real parts
//   19 worker -> master  float  V imaginary parts
#include "layered/Haskel.h"

#include <mpi.h>

#include "foundation/Print.h"
#include "layered/MpiScalars.h"

namespace {

enum {
    kTagRank = 11,
    kTagBeyond = 12,
    kTagFrequency = 14,
    kTagCommand = 16,
    kTagCount = 17,
    kTagReal = 18,
    kTagImaginary = 19,
    kTagEcho = 20
};
enum { kJob = 0, kStop = 1 };
constexpr int kNotComputed = -1;

using layered_mpi::ReceiveFloat;
using layered_mpi::ReceiveInt;
using layered_mpi::SendFloat;
using layered_mpi::SendInt;

// The master's record of one shot's distribution.
class CDealer {
  public:
    CDealer(const CShotGatherShot& shot, int nSize)
        : m_shot(shot), m_rows(size_t(shot.slots)), m_done(size_t(shot.slots), 0), m_job(size_t(nSize), -1),
          m_quit(size_t(nSize), 0) {}

    // The next slot to worker w; slots beyond the last make it leave.
    void Deal(int w) {
        SendInt(kJob, w, kTagCommand);
        SendFloat(Frequency(m_next), w, kTagFrequency);
        m_job[size_t(w)] = m_next++;
    }
    bool AllDealt() const { return m_next >= m_shot.slots; }
    int Next() const { return m_next; }
    bool Busy(int w) const { return m_job[size_t(w)] >= 0; }
    bool Quit(int w) const { return m_quit[size_t(w)] != 0; }
    bool AnyBusy() const {
        for (int j : m_job)
            if (j >= 0) return true;
        return false;
    }

    // The reply to a job of worker from (or of any worker): stores its
    // values as the row of its slot. Returns the worker.
    int Receive(int from) {
        MPI_Status status;
        int rank = 0;
        MPI_Recv(&rank, 1, MPI_INT, from, kTagRank, MPI_COMM_WORLD, &status);
        const int w = status.MPI_SOURCE;
        const int slot = m_job[size_t(w)];
        m_job[size_t(w)] = -1;
        if (ReceiveInt(w, kTagBeyond) != 0) {
            ReceiveFloat(w, kTagEcho);
            m_quit[size_t(w)] = 1;
            if (slot < m_shot.slots) Fail(w, slot, "reported it beyond the spectrum");
            return w;
        }
        const int V = ReceiveInt(w, kTagCount);
        if (V == kNotComputed) {
            m_quit[size_t(w)] = 1;
            Fail(w, slot, "could not compute it");
            return w;
        }
        std::vector<float> re(size_t(V > 0 ? V : 0)), im(re.size());
        if (V > 0) {
            const float f = ReceiveFloat(w, kTagEcho);
            MPI_Recv(re.data(), V, MPI_FLOAT, w, kTagReal, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            MPI_Recv(im.data(), V, MPI_FLOAT, w, kTagImaginary, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            if (f != Frequency(slot)) {
                Fail(w, slot, "returned the values of another frequency");
                return w;
            }
        }
        std::vector<complex_f>& row = m_rows[size_t(slot)];
        row.resize(re.size());
        for (size_t j = 0; j < row.size(); j++)
            row[j] = complex_f(re[j], im[j]);
        m_done[size_t(slot)] = 1;
        return w;
    }

    // The rows of the band in slot order; false when one is missing.
    bool Table(std::vector<complex_f>& table) {
        table.clear();
        for (int k : m_shot.band) {
            if (!m_done[size_t(k)]) {
                if (m_bOk)
                    u_Error("Error! No process returned the response of %g Hz of shot %d.\n",
                            double(Frequency(k)), m_shot.shot);
                return false;
            }
            table.insert(table.end(), m_rows[size_t(k)].begin(), m_rows[size_t(k)].end());
        }
        return m_bOk;
    }

  private:
    float Frequency(int k) const { return float(k) * m_shot.df; }

    void Fail(int w, int slot, const char* what) {
        u_Error("Error! Process %d was given %g Hz of shot %d and %s.\n", w, double(Frequency(slot)),
                m_shot.shot, what);
        m_bOk = false;
    }

    const CShotGatherShot& m_shot;
    std::vector<std::vector<complex_f>> m_rows; // per slot
    std::vector<char> m_done;
    std::vector<int> m_job; // slot dealt to each worker, -1 none
    std::vector<char> m_quit;
    int m_next = 0;
    bool m_bOk = true;
};

} // namespace

void LayeredProcessPlace(int& rank, int& size) {
    rank = 0;
    size = 1;
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (!initialized) return;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
}

bool AllSucceeded(bool ok) {
    int initialized = 0, finalized = 0;
    MPI_Initialized(&initialized);
    if (initialized) MPI_Finalized(&finalized);
    if (!initialized || finalized) return ok;
    int mine = ok ? 1 : 0, all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return all == 1;
}

bool master_haskel_modeling(const CShotGatherShot& shot, int nSize, int s2, std::vector<complex_f>& table) {
    CDealer dealer(shot, nSize);
    for (int w = 1; w < nSize; w++)
        dealer.Deal(w);
    while (!dealer.AllDealt() && dealer.AnyBusy()) {
        const int w = dealer.Receive(MPI_ANY_SOURCE);
        if (!dealer.Quit(w)) dealer.Deal(w);
        u_Print("Form table %3.1f percent shot %d from %d", 100.0 * dealer.Next() / shot.slots, shot.shot,
                s2);
    }
    for (int w = 1; w < nSize; w++)
        if (dealer.Busy(w)) dealer.Receive(w);
    for (int w = 1; w < nSize; w++)
        if (!dealer.Quit(w)) {
            SendInt(kStop, w, kTagCommand);
            ReceiveInt(w, kTagBeyond);
        }
    u_Print("master ending...");
    return dealer.Table(table);
}

bool slave_haskel_modeling(const CShotGatherShot& shot, bool useTables, int rank) {
    CShotResponse response(shot, useTables);
    const float last = float(shot.slots - 1) * shot.df;
    std::vector<complex_f> values;
    std::vector<float> re, im;
    for (;;) {
        if (ReceiveInt(0, kTagCommand) == kStop) {
            SendInt(0, 0, kTagBeyond);
            u_Print("%d proc ending...", rank);
            return true;
        }
        const float f = ReceiveFloat(0, kTagFrequency);
        if (f > last) {
            SendInt(rank, 0, kTagRank);
            SendInt(1, 0, kTagBeyond);
            SendFloat(f, 0, kTagEcho);
            u_Print("slave exit");
            u_Print("%d proc ending...", rank);
            return true;
        }
        values.clear();
        bool computed = false;
        try {
            computed = response.Append(f, values);
        } catch (...) {
            u_Error("Error! The response of %g Hz of shot %d could not be computed.\n", double(f), shot.shot);
        }
        SendInt(rank, 0, kTagRank);
        SendInt(0, 0, kTagBeyond);
        if (!computed) {
            SendInt(kNotComputed, 0, kTagCount);
            return false;
        }
        const int V = int(values.size());
        SendInt(V, 0, kTagCount);
        if (V == 0) continue;
        re.resize(values.size());
        im.resize(values.size());
        for (size_t j = 0; j < values.size(); j++) {
            re[j] = values[j].real();
            im[j] = values[j].imag();
        }
        SendFloat(f, 0, kTagEcho);
        MPI_Send(re.data(), V, MPI_FLOAT, 0, kTagReal, MPI_COMM_WORLD);
        MPI_Send(im.data(), V, MPI_FLOAT, 0, kTagImaginary, MPI_COMM_WORLD);
    }
}
