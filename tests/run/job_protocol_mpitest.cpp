// The job master and worker loop with a stand-in job on real MPI processes:
// dealing order, replies and the restart state after each of them, retired
// workers, stop messages, and a restart that deals only what is not done.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"

namespace {

constexpr int kJobs = 12;      // shots 1..3 x Ux, Uy, Uz, Uc
constexpr int kFailingJob = 5; // shot 2, Uy
const char* const kComponents[] = {"Ux", "Uy", "Uz", "Uc"};

struct Deal {
    int job, worker;
};
struct Reply {
    int job, worker, shot, result;
    size_t length;
    std::vector<int> state;
};
struct Worker {
    std::vector<std::string> jobs; // "shot value component"
    std::string left;              // "stop" or "failed"
    int next = 0;                  // tag of the first message after the phase
};
struct Transcript {
    std::vector<std::string> order; // "deal" and "reply" as the master saw them
    std::vector<Deal> deals;
    std::vector<Reply> replies;
    int result = -1;
    std::map<int, Worker> workers;
    ProgramRun run;
};

Transcript RunProbe(const char* scenario, int processes) {
    Transcript t;
    t.run = RunExecutable(SIM25D_JOB_PROBE, {scenario}, processes, 60);
    std::istringstream master(ReadTextFile("probe-0.txt"));
    for (std::string line; std::getline(master, line);) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "deal") {
            Deal d{};
            in >> d.job >> d.worker;
            t.deals.push_back(d);
        } else if (what == "reply") {
            Reply r{};
            in >> r.job >> r.worker >> r.shot >> r.result >> r.length;
            // The table; the digest of the inputs follows it in the file.
            for (int v; r.state.size() < static_cast<size_t>(kJobs + 2) && in >> v;)
                r.state.push_back(v);
            t.replies.push_back(r);
        } else if (what == "result") {
            in >> t.result;
        }
        t.order.push_back(what);
    }
    for (int rank = 1; rank < processes; ++rank) {
        std::istringstream in(ReadTextFile("probe-" + std::to_string(rank) + ".txt"));
        Worker& w = t.workers[rank];
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 4, "job ") == 0) w.jobs.push_back(line.substr(4));
            if (line.compare(0, 5, "left ") == 0) w.left = line.substr(5);
            if (line.compare(0, 5, "next ") == 0) w.next = std::stoi(line.substr(5));
        }
    }
    return t;
}

// What a worker must have received for job j.
std::string JobText(int j) {
    const int shot = j / 4 + 1;
    char text[64];
    std::snprintf(text, sizeof text, "%d %.17g %s", shot, shot + 0.25 * (j % 4), kComponents[j % 4]);
    return text;
}

// Bytes of the digest of the inputs that follows the table in the file.
constexpr size_t kDigestBytes = 16;

// The digest of the probe's inputs, as a run of it leaves it in its state file.
std::string ProbeInputs() {
    RunExecutable(SIM25D_JOB_PROBE, {"fine"}, 2, 60);
    const std::vector<char> bytes = ReadBytes("probe.stt");
    const size_t table = (kJobs + 2) * sizeof(int);
    std::remove("probe.stt");
    return bytes.size() > table ? std::string(bytes.begin() + table, bytes.end()) : "";
}

void WriteState(const std::vector<int>& ints, const std::string& inputs) {
    FILE* fp = std::fopen("probe.stt", "wb");
    ASSERT_NE(fp, nullptr);
    std::fwrite(ints.data(), sizeof(int), ints.size(), fp);
    std::fwrite(inputs.data(), 1, inputs.size(), fp);
    std::fclose(fp);
}

std::vector<int> Fresh() {
    std::vector<int> state(kJobs + 2, 0);
    state[0] = 2;
    return state;
}

// Facts of every run: jobs dealt in order to idle workers (the lowest rank
// first while several are idle), each worker got exactly the jobs dealt to
// it with their shot, value and component, each reply left the state file
// whole with exactly the replies so far marked, a failed worker got nothing
// more, and every worker's next message after the phase is the closing one:
// one stop for a live worker, none for a failed one.
void CheckCommonFacts(const Transcript& t, std::vector<int> expected, int processes) {
    const int workers = processes - 1;
    for (size_t i = 1; i < t.deals.size(); ++i)
        EXPECT_LT(t.deals[i - 1].job, t.deals[i].job);
    for (int i = 0; i < workers && i < static_cast<int>(t.deals.size()); ++i)
        EXPECT_EQ(t.deals[static_cast<size_t>(i)].worker, i + 1) << "the first deals go to ranks 1, 2, 3";

    std::map<int, std::vector<std::string>> dealtTo;
    std::map<int, int> holder;
    for (const Deal& d : t.deals) {
        dealtTo[d.worker].push_back(JobText(d.job));
        holder[d.job] = d.worker;
    }
    std::map<int, bool> failed;
    size_t deals = 0, replies = 0;
    for (const std::string& event : t.order) {
        if (event == "deal") {
            // Nothing is dealt to a worker after its failure reply.
            const Deal& d = t.deals[deals++];
            EXPECT_FALSE(failed[d.worker]) << "job " << d.job << " went to retired worker " << d.worker;
        } else if (event == "reply") {
            const Reply& r = t.replies[replies++];
            EXPECT_EQ(holder[r.job], r.worker) << "reply of job " << r.job;
            const bool done = r.result > 0 && r.shot == r.job / 4 + 1;
            expected[static_cast<size_t>(r.job + 1)] = done ? -1 : -2;
            if (r.result <= 0) failed[r.worker] = true;
            EXPECT_EQ(r.length, (kJobs + 2) * sizeof(int) + kDigestBytes);
            EXPECT_EQ(r.state, expected) << "state after the reply of job " << r.job;
        }
    }
    EXPECT_EQ(replies, t.deals.size()) << "one reply per job dealt";
    for (int rank = 1; rank <= workers; ++rank) {
        SCOPED_TRACE("worker " + std::to_string(rank));
        const Worker& w = t.workers.at(rank);
        EXPECT_EQ(w.jobs, dealtTo[rank]);
        EXPECT_EQ(w.left, failed[rank] ? "failed" : "stop");
        EXPECT_EQ(w.next, 99) << "a stray message was still on its way";
    }
}

struct ProtocolCase {
    const char* name;
    const char* scenario;
    int processes;
    std::vector<int> state; // the state file before the run; empty: none
    std::vector<int> dealt; // jobs dealt, in order
    int result;
    const char* message; // printed by process 0
};

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int j = from; j <= to; ++j)
        v.push_back(j);
    return v;
}

std::vector<ProtocolCase> Cases() {
    std::vector<int> resumed = Fresh();
    resumed[1] = resumed[2] = resumed[6] = -1; // jobs 0, 1 and 5 done
    resumed[3] = -2;                           // job 2 failed: dealt again
    std::vector<int> otherPhase(kJobs + 2, -1);
    otherPhase[0] = 4;
    std::vector<int> resumedDeals = {2, 3, 4};
    for (int j = 6; j < kJobs; ++j)
        resumedDeals.push_back(j);
    return {
        {"allDone", "fine", 4, {}, Range(0, kJobs - 1), 1, "standin_master returns 'true'"},
        {"oneWorker", "fine", 2, {}, Range(0, kJobs - 1), 1, "standin_master returns 'true'"},
        {"oneJobFails",
         "one",
         4,
         {},
         Range(0, kJobs - 1),
         0,
         "Error! 1 job of standin failed; the phase has failed"},
        {"everyJobFails", "all", 4, {}, Range(0, 2), 0, "All processes failed and can't operate.\n"},
        {"wrongShot", "wrongshot", 4, {}, {}, 0, "False shotpoint information is received.\n"},
        {"resumed", "fine", 4, resumed, resumedDeals, 1, "standin_master returns 'true'"},
        {"otherPhase", "fine", 4, otherPhase, Range(0, kJobs - 1), 1, "standin_master returns 'true'"},
    };
}

class JobProtocol : public testing::TestWithParam<ProtocolCase> {};

TEST_P(JobProtocol, DealsRepliesStateAndStops) {
    const ProtocolCase& c = GetParam();
    CScratchFolder folder;
    if (!c.state.empty()) {
        const std::string inputs = ProbeInputs();
        ASSERT_EQ(inputs.size(), kDigestBytes);
        WriteState(c.state, inputs);
    }
    const Transcript t = RunProbe(c.scenario, c.processes);
    ASSERT_EQ(t.run.code, 0) << t.run.output;
    EXPECT_NE(t.run.output.find(c.message), std::string::npos) << t.run.output;
    EXPECT_EQ(t.result, c.result);
    std::vector<int> dealt;
    for (const Deal& d : t.deals)
        dealt.push_back(d.job);
    if (std::string(c.scenario) == "wrongshot") {
        // Dealing stops at the refused reply (or it came after the last job
        // was dealt); the refused job counts as failed, and the worker that
        // sent it goes on to its stop message.
        EXPECT_EQ(dealt, Range(0, static_cast<int>(dealt.size()) - 1));
        ASSERT_FALSE(t.replies.empty());
        EXPECT_EQ(t.replies.back().state[kFailingJob + 1], -2);
    } else {
        EXPECT_EQ(dealt, c.dealt);
    }
    CheckCommonFacts(t, c.state.empty() || c.state[0] != 2 ? Fresh() : c.state, c.processes);
    if (c.processes == 2) {
        // One worker: the master alternates between one deal and its reply.
        for (size_t i = 0; i < t.order.size() - 1; ++i)
            EXPECT_EQ(t.order[i], i % 2 == 0 ? "deal" : "reply") << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JobProtocol, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

TEST(JobProtocol, TheMasterWaitsForRepliesWithoutSpinningAProcessor) {
    CScratchFolder folder;
    // One worker takes the twelve jobs of 0.2 s one after the other.
    const ProgramRun run = RunExecutable(SIM25D_JOB_PROBE, {"slow"}, 2, 60);
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string master = ReadTextFile("probe-0.txt");
    const size_t at = master.find("cpu ");
    ASSERT_NE(at, std::string::npos) << master;
    double cpu = -1, wall = -1;
    ASSERT_EQ(std::sscanf(master.c_str() + at, "cpu %lf wall %lf", &cpu, &wall), 2) << master;
    EXPECT_GE(wall, 12 * 0.2);
    // A receive that polls keeps the master busy the whole time.
    EXPECT_LT(cpu, 0.1 * wall) << "cpu " << cpu << " s in " << wall << " s";
}

TEST(JobProtocol, EveryProcessAgreesOnTheCodeOfTheLowestRankThatCannotGoOn) {
    CScratchFolder folder;
    const ProgramRun run = RunExecutable(SIM25D_JOB_PROBE, {"agree"}, 4, 60);
    ASSERT_EQ(run.code, 0) << run.output;
    for (int rank = 0; rank < 4; ++rank)
        EXPECT_EQ(ReadTextFile("probe-" + std::to_string(rank) + ".txt"), "agreed 7\n") << rank;
    EXPECT_NE(run.output.find("Error! Process 2 cannot go on (code 7)"), std::string::npos) << run.output;
}

} // namespace
