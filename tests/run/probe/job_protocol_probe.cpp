// The job master and worker loop with a stand-in job, as an MPI program: the
// tests start it through the launcher and read what every process wrote.
//
//   job_protocol_probe <scenario>
//
// Jobs: shots 1 to 3, each with the components Ux, Uy, Uz, Uc (12 jobs, the
// value of a job is shot + 0.25 * component index), under the restart-state
// phase code 2 in "probe.stt". Scenarios say which jobs fail:
//   fine      none
//   one       the job (2, Uy) fails
//   all       every job fails
//   wrongshot the job (2, Uy) replies success with shot 9
//   slow      none; each job takes 0.2 s, and process 0 ends its file with
//             "cpu <seconds> wall <seconds>" of the dealing
// The scenario "agree" deals nothing: processes 2 and 3 pass the codes 7 and
// 9 to AgreeOnCode, the others 0, and each writes "agreed <code>".
// Process 0 writes "probe-0.txt": "deal <job> <rank>" per job dealt,
// "reply <job> <rank> <shot> <result> <length of probe.stt> <its ints>" per
// reply taken, "result <0|1>". A worker writes "probe-<rank>.txt": "job <shot>
// <value> <component>" per job, "left <stop|failed>" when its loop ends, and
// "next <tag>" with the tag of the first message process 0 sends it after the
// phase, a closing message (tag 99) unless something else was still on its way.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mpi.h>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ProcessGlobals.h"
#include "model/ModelGlobals.h"
#include "run/JobDistribution.h"
#include "run/MpiMessages.h"
#include "run/RunControl.h"

namespace {

constexpr int kTagClosing = 99;
const char* const kComponents[] = {"Ux", "Uy", "Uz", "Uc"};

const JobPhase kStandInPhase = {"standin",
                                2,
                                true,
                                true,
                                "Stand-in jobs...\n",
                                "standin_master returns '%s'\n",
                                "There are no working processes. %d processes failed.\n",
                                "standin_slave received value=%g.\n",
                                "\nError! Unknown Error in standin_slave!\n",
                                true,
                                false,
                                false};

std::vector<int> ReadInts(const char* path) {
    std::vector<int> ints;
    FILE* fp = std::fopen(path, "rb");
    if (!fp) return ints;
    int v;
    while (std::fread(&v, sizeof v, 1, fp) == 1)
        ints.push_back(v);
    std::fclose(fp);
    return ints;
}

class CRecordingMaster : public CJobMaster {
  public:
    CRecordingMaster(std::vector<DistributedJob> jobs, std::ofstream& out)
        : CJobMaster(kStandInPhase, std::move(jobs)), m_out(out) {}

  protected:
    void Dealt(int job, int worker) override { m_out << "deal " << job << " " << worker << "\n"; }
    void Replied(int job, int worker, int shot, int result) override {
        CJobMaster::Replied(job, worker, shot, result);
        const std::vector<int> state = ReadInts("probe.stt");
        m_out << "reply " << job << " " << worker << " " << shot << " " << result << " "
              << state.size() * sizeof(int);
        for (int v : state)
            m_out << " " << v;
        m_out << "\n" << std::flush;
    }

  private:
    std::ofstream& m_out;
};

// User and system time of this process, s.
double ProcessCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + 1e-6 * (use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

bool Fails(const std::string& scenario, const DistributedJob& job) {
    if (scenario == "all") return true;
    return scenario == "one" && job.shot == 2 && job.component == "Uy";
}

} // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &g_nNode);
    MPI_Comm_size(MPI_COMM_WORLD, &g_nSize);
    std::snprintf(g_szLogFileName, sizeof g_szLogFileName, "Sim25D-%d.log", g_nNode);
    std::snprintf(g_strModelNameP, sizeof g_strModelNameP, "probe");
    const std::string scenario = argc > 1 ? argv[1] : "fine";
    std::ofstream out("probe-" + std::to_string(g_nNode) + ".txt");

    if (scenario == "agree") {
        out << "agreed " << AgreeOnCode(g_nNode == 2 ? 7 : g_nNode == 3 ? 9 : 0) << "\n";
    } else if (g_nNode == 0) {
        std::vector<DistributedJob> jobs;
        for (int shot = 1; shot <= 3; ++shot)
            for (int c = 0; c < 4; ++c)
                jobs.push_back({shot, shot + 0.25 * c, kComponents[c]});
        CRecordingMaster master(std::move(jobs), out);
        const double wall0 = MPI_Wtime(), cpu0 = ProcessCpuSeconds();
        const bool ok = master.Run("num_steps=12\n");
        out << "result " << (ok ? 1 : 0) << "\n";
        if (scenario == "slow")
            out << "cpu " << ProcessCpuSeconds() - cpu0 << " wall " << MPI_Wtime() - wall0 << "\n";
        for (int worker = 1; worker < g_nSize; ++worker) {
            int closing = 0;
            MPI_Send_int(&closing, 1, worker, kTagClosing);
        }
    } else {
        bool failed = false;
        RunJobWorker(kStandInPhase, [&](const DistributedJob& job) {
            char value[64];
            std::snprintf(value, sizeof value, "%.17g", job.value);
            out << "job " << job.shot << " " << value << " " << job.component << "\n";
            failed = Fails(scenario, job);
            if (scenario == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const bool wrongShot = scenario == "wrongshot" && job.shot == 2 && job.component == "Uy";
            SendJobReply(wrongShot ? 9 : job.shot, failed ? 0 : 100 + job.shot);
            return !failed;
        });
        out << "left " << (failed ? "failed" : "stop") << "\n";
        int message = 0;
        MPI_Status status;
        MPI_Recv(&message, 1, MPI_INT, 0, MPI_ANY_TAG, MPI_COMM_WORLD, &status);
        out << "next " << status.MPI_TAG << "\n";
    }
    out.close();
    MPI_Finalize();
    return 0;
}
