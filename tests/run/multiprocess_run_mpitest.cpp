// The program as an MPI job of several processes: results that do not depend
// on the number of processes, reruns after every process was killed in the
// plane and in the gather phase, and failures that end every process with the
// code one process would give.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Prepares folder (made here) for a run of the layered model with the task,
// the record lengthened to recordEnd seconds when it is not empty.
void PrepareIn(const std::string& folder, const std::string& task, const std::string& recordEnd = "") {
    fs::create_directory(folder);
    fs::current_path(folder);
    PrepareLayersRun(task);
    if (!recordEnd.empty()) {
        std::string model = ReadTextFile("layers.vek");
        model.replace(model.find("ft= 0 0.1 "), 10, "ft= 0 " + recordEnd + " ");
        WriteTextFile("layers.vek", model);
    }
    fs::current_path("..");
}

ProgramRun RunIn(const std::string& folder, int processes) {
    fs::current_path(folder);
    ProgramRun run = RunProgram({}, processes);
    fs::current_path("..");
    return run;
}

// The text of every process's log in folder.
std::string Logs(const std::string& folder, int processes) {
    std::string text;
    for (int rank = 0; rank < processes; ++rank)
        text += ReadTextFile(folder + "/Sim25D-" + std::to_string(rank) + ".log");
    return text;
}

// Every file below the model folder of a run, relative to it, but the record
// of the run's inputs.
std::vector<std::string> ResultFiles(const std::string& folder) {
    std::vector<std::string> files;
    for (const std::string& f : FilesUnder(folder + "/layers"))
        if (f.find("run-inputs") == std::string::npos) files.push_back(f.substr(folder.size() + 1));
    return files;
}

void ExpectSameFiles(const std::string& a, const std::string& b) {
    const std::vector<std::string> files = ResultFiles(a);
    ASSERT_EQ(files, ResultFiles(b)) << a << " and " << b;
    for (const std::string& f : files)
        EXPECT_EQ(ReadBytes(a + "/" + f), ReadBytes(b + "/" + f)) << b << "/" << f;
}

// The planes of a run, each by its reUx file (the other seven are named alike).
std::vector<std::string> PlanesOf(const std::string& folder) {
    std::vector<std::string> planes;
    for (const std::string& f : ResultFiles(folder)) {
        const std::string name = fs::path(f).filename().string();
        if (name.compare(0, 4, "reUx") == 0 && fs::path(f).extension() == ".rec") planes.push_back(f);
    }
    return planes;
}

// The eight files of the plane whose reUx file is reUx.
std::vector<std::string> FilesOfPlane(const std::string& reUx) {
    std::vector<std::string> files;
    const fs::path path(reUx);
    const std::string rest = path.filename().string().substr(4);
    for (const char* part : {"re", "im"})
        for (const char* c : {"Ux", "Uy", "Uz", "Uc"})
            files.push_back((path.parent_path() / (std::string(part) + c + rest)).string());
    return files;
}

// The planes whose eight files all exist in folder.
std::vector<std::string> FinishedPlanes(const std::string& folder, const std::vector<std::string>& planes) {
    std::vector<std::string> finished;
    for (const std::string& plane : planes) {
        bool all = true;
        for (const std::string& f : FilesOfPlane(plane))
            all = all && FileExists(folder + "/" + f);
        if (all) finished.push_back(plane);
    }
    return finished;
}

// The result files a full run of the layered model leaves next to the model.
const char* const kResultFiles[] = {"layers+GathUx.sgy", "layers+GathUy.sgy",   "layers+GathUz.sgy",
                                    "layers+GathUc.sgy", "layers+Snap25-1.qvf", "layers+Snap25-2.qvf"};

// The result files of full runs in folders a and b are there and byte-identical.
void ExpectSameResults(const std::string& a, const std::string& b) {
    for (const char* name : kResultFiles) {
        const std::vector<char> first = ReadBytes(a + "/" + name);
        EXPECT_FALSE(first.empty()) << a << "/" << name;
        EXPECT_TRUE(ReadBytes(b + "/" + name) == first) << b << "/" << name;
    }
}

// A full run on two receiver lines with snapshots, every k2 used.
std::string FullTask(const char* type = "all") {
    return LayersTask({{"[TASK]", std::string("taskType = ") + type},
                       {"[2.5D]", "Number of k2 = 7"},
                       {"[2.5D]", "First line Y = -30"},
                       {"[2.5D]", "Last line Y = 30"},
                       {"[2.5D]", "Number of lines = 2"}});
}

// The first count ints of the restart-state file (its table, without the
// digest of its inputs that follows); empty when there is none.
std::vector<int> StateOf(const std::string& path, size_t count) {
    const std::vector<char> bytes = ReadBytes(path);
    std::vector<int> ints(std::min(count, bytes.size() / sizeof(int)));
    if (!ints.empty()) std::memcpy(ints.data(), bytes.data(), ints.size() * sizeof(int));
    return ints;
}

} // namespace

TEST(MultiProcessRun, FinalFilesOfOneTwoAndFourProcessesAreByteIdentical) {
    CScratchFolder scratch;
    // Fifteen k2 of which the undersampling keeps a few: the workers that
    // synthesise the gathers must rebuild the others from the same planes.
    const std::string task = LayersTask({{"[TASK]", "taskType = all"},
                                         {"[2.5D]", "Number of k2 = 15"},
                                         {"[2.5D]", "First line Y = -30"},
                                         {"[2.5D]", "Last line Y = 30"},
                                         {"[2.5D]", "Number of lines = 2"},
                                         {"[undersampling]", "max = 3"}});
    for (int processes : {1, 2, 4}) {
        const std::string folder = "n" + std::to_string(processes);
        SCOPED_TRACE(folder);
        PrepareIn(folder, task);
        const ProgramRun run = RunIn(folder, processes);
        ASSERT_EQ(run.code, 0) << run.output;
        for (int rank = 0; rank < processes; ++rank)
            EXPECT_TRUE(FileExists(folder + "/Sim25D-" + std::to_string(rank) + ".log")) << rank;
        EXPECT_FALSE(FileExists(folder + "/layers")) << "the temporary folder is removed";
        EXPECT_FALSE(FileExists(folder + "/layers.stt")) << "the restart state is removed";
        if (processes > 1) {
            const std::string logs = Logs(folder, processes);
            EXPECT_EQ(Occurrences(logs, "sim25_sum_gath_step returns 'true'"), 8) << logs;
            EXPECT_EQ(Occurrences(logs, "sim25_snap_to_qvf_step returns 'true'"), 2) << logs;
        }
    }
    ExpectSameResults("n1", "n2");
    ExpectSameResults("n1", "n4");
}

TEST(MultiProcessRun, StagesAfterThePlanesUseTheK2ThePlanesWereComputedFor) {
    // The planes of an undersampled task; the later stages, with two
    // processes, run a task without undersampling and still synthesise from
    // those planes alone, as one full run of the first task does.
    CScratchFolder scratch;
    const std::vector<std::pair<std::string, std::string>> keys = {{"[2.5D]", "Number of k2 = 15"},
                                                                   {"[2.5D]", "First line Y = -30"},
                                                                   {"[2.5D]", "Last line Y = 30"},
                                                                   {"[2.5D]", "Number of lines = 2"}};
    auto task = [&keys](const char* type, bool undersampling) {
        std::vector<std::pair<std::string, std::string>> lines = keys;
        lines.push_back({"[TASK]", std::string("taskType = ") + type});
        if (undersampling) lines.push_back({"[undersampling]", "max = 3"});
        return LayersTask(lines);
    };
    PrepareIn("full", task("all", true));
    ASSERT_EQ(RunIn("full", 1).code, 0);

    PrepareIn("staged", task("step1", true));
    ASSERT_EQ(RunIn("staged", 2).code, 0);
    for (const char* type : {"gathers", "merge", "snapshots", "qvf"}) {
        SCOPED_TRACE(type);
        fs::current_path("staged");
        PrepareLayersRun(task(type, false));
        const ProgramRun run = RunProgram({}, 2);
        fs::current_path("..");
        ASSERT_EQ(run.code, 0) << run.output;
        if (std::string(type) == "gathers") {
            EXPECT_NE(run.output.find("were computed with other k2 than this task's [undersampling] chooses"),
                      std::string::npos)
                << run.output;
        }
    }
    ExpectSameResults("full", "staged");
}

TEST(MultiProcessRun, PlanesOfOneTwoAndFourProcessesAreByteIdentical) {
    CScratchFolder scratch;
    // Seven k2 from -k2max to k2max: the planes |k2| = 0, k2max/3, 2 k2max/3
    // and k2max of two shots, eight jobs.
    const std::string task = LayersTask({{"[2.5D]", "Number of k2 = 7"}, {"[2.5D]", "Snap Every = 2"}});
    for (int processes : {1, 2, 4}) {
        const std::string folder = "n" + std::to_string(processes);
        SCOPED_TRACE(folder);
        PrepareIn(folder, task);
        const ProgramRun run = RunIn(folder, processes);
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find("The program has succeeded."), std::string::npos) << run.output;
        for (int rank = 0; rank < processes; ++rank)
            EXPECT_TRUE(FileExists(folder + "/Sim25D-" + std::to_string(rank) + ".log")) << rank;
        // Each plane is computed once, by a worker when there are workers.
        const std::string logs = Logs(folder, processes);
        EXPECT_EQ(Occurrences(logs, "sim25_calc_step measured time"), 8) << logs;
        if (processes > 1) {
            EXPECT_EQ(Occurrences(ReadTextFile(folder + "/Sim25D-0.log"), "sim25_calc_step"), 0);
            EXPECT_EQ(Occurrences(logs, "sim25_calc_slave received k2="), 8);
        }
    }
    EXPECT_EQ(PlanesOf("n1").size(), 8u);
    ExpectSameFiles("n1", "n2");
    ExpectSameFiles("n1", "n4");
}

TEST(MultiProcessRun, AfterEveryProcessIsKilledInThePlanePhaseARerunFindsExactlyTheFinishedPlanes) {
    CScratchFolder scratch;
    // One thread per process and a 0.4 s record: a plane takes a good part of
    // a second, so the run can be caught with some planes finished. The
    // temporary folder is kept, so that the planes can be compared too.
    const std::string task = LayersTask({{"[TASK]", "taskType = all"},
                                         {"[2.5D]", "Number of k2 = 7"},
                                         {"[2.5D]", "Snap Every = 5"},
                                         {"[optimization]", "threads per process = 1"},
                                         {"[Merge]", "Delete Temporary = 0"}});
    PrepareIn("whole", task, "0.4");
    ASSERT_EQ(RunIn("whole", 4).code, 0);
    const std::vector<std::string> planes = PlanesOf("whole");
    ASSERT_EQ(planes.size(), 8u);

    PrepareIn("killed", task, "0.4");
    fs::current_path("killed");
    {
        CBackgroundRun run(CommandLine(SIM25D_PROGRAM, {}, 4, 120), "first-output.txt");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(100);
        while (run.Running() && FinishedPlanes(".", planes).size() < 2 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(run.Running()) << "the run ended before it could be killed:\n"
                                   << ReadTextFile("first-output.txt");
        run.KillAll();
    }
    fs::current_path("..");
    const std::vector<std::string> finished = FinishedPlanes("killed", planes);
    ASSERT_GE(finished.size(), 2u);
    ASSERT_LT(finished.size(), planes.size()) << "the kill came after the plane phase";

    // A finished plane one of whose files lost its second half is computed again.
    const std::string cut = "killed/" + FilesOfPlane(finished.front())[2];
    fs::resize_file(cut, fs::file_size(cut) / 2);
    for (int rank = 0; rank < 4; ++rank)
        fs::remove("killed/Sim25D-" + std::to_string(rank) + ".log");

    const ProgramRun rerun = RunIn("killed", 4);
    ASSERT_EQ(rerun.code, 0) << rerun.output;
    const std::string logs = Logs("killed", 4);
    EXPECT_EQ(Occurrences(logs, "were found"), static_cast<int>(finished.size()) - 1) << logs;
    EXPECT_EQ(Occurrences(logs, "sim25_calc_step measured time"),
              static_cast<int>(planes.size() - finished.size()) + 1);
    ExpectSameFiles("whole", "killed");
    ExpectSameResults("whole", "killed");
}

TEST(MultiProcessRun, AfterEveryProcessIsKilledInTheGatherPhaseARerunDealsOnlyTheJobsNotDone) {
    CScratchFolder scratch;
    PrepareIn("whole", FullTask());
    ASSERT_EQ(RunIn("whole", 4).code, 0);

    // The planes first; then a full run whose gather job (shot 1, Uz), job 2,
    // cannot write its file: a pipe in the place of the file it writes first
    // holds that worker until every process is killed.
    PrepareIn("killed", FullTask("step1"));
    ASSERT_EQ(RunIn("killed", 4).code, 0);
    fs::current_path("killed");
    PrepareLayersRun(FullTask());
    const std::string pipe = "layers/.part-Uz-1.rec";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::vector<int> state;
    {
        CBackgroundRun run(CommandLine(SIM25D_PROGRAM, {}, 4, 120), "first-output.txt");
        // Gathers of two shots: code 2, eight jobs, one entry more.
        const std::vector<int> othersDone = {2, -1, -1, 0, -1, -1, -1, -1, -1, 0};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(100);
        while (run.Running() && (state = StateOf("layers.stt", othersDone.size())) != othersDone &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(state, othersDone) << ReadTextFile("first-output.txt");
        ASSERT_TRUE(run.Running()) << ReadTextFile("first-output.txt");
        run.KillAll();
    }
    fs::remove(pipe);
    for (int rank = 0; rank < 4; ++rank)
        fs::remove("Sim25D-" + std::to_string(rank) + ".log");

    const ProgramRun rerun = RunProgram({}, 4);
    fs::current_path("..");
    ASSERT_EQ(rerun.code, 0) << rerun.output;
    EXPECT_EQ(Occurrences(rerun.output, "sim25_sum_gath_master sent"), 1) << rerun.output;
    EXPECT_NE(rerun.output.find("sim25_sum_gath_master sent shot=1, szComp=Uz to node 1"), std::string::npos)
        << rerun.output;
    EXPECT_EQ(Occurrences(Logs("killed", 4), "were found"), 8);
    EXPECT_FALSE(FileExists("killed/layers.stt"));
    ExpectSameResults("whole", "killed");
}

TEST(MultiProcessRun, ARestartStateLeftByOtherInputsIsDiscardedAndEveryGatherIsMadeAgain) {
    // A run killed in its gather phase with one job left, then started again
    // after an edit: the gathers of the rerun are those of a run of the
    // edited inputs alone, never shots of the old inputs mixed with new ones.
    struct Case {
        const char* name;
        const char* fromModel; // model text replaced by toModel, or null
        const char* toModel;
        std::string editedTask;
    };
    const std::string moreK2 = LayersTask({{"[TASK]", "taskType = all"},
                                           {"[2.5D]", "Number of k2 = 9"},
                                           {"[2.5D]", "First line Y = -30"},
                                           {"[2.5D]", "Last line Y = 30"},
                                           {"[2.5D]", "Number of lines = 2"}});
    const Case cases[] = {
        {"fasterTopLayer", "lp= 1800", "lp= 1900", FullTask()},
        {"moreK2", nullptr, nullptr, moreK2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder scratch;
        const auto edit = [&c]() {
            if (c.fromModel) {
                std::string model = ReadTextFile("layers.vek");
                model.replace(model.find(c.fromModel), std::strlen(c.fromModel), c.toModel);
                WriteTextFile("layers.vek", model);
            }
            WriteTextFile("runtask.ini", c.editedTask);
        };
        PrepareIn("edited", FullTask());
        fs::current_path("edited");
        edit();
        fs::current_path("..");
        ASSERT_EQ(RunIn("edited", 4).code, 0);

        PrepareIn("killed", FullTask("step1"));
        ASSERT_EQ(RunIn("killed", 4).code, 0);
        fs::current_path("killed");
        PrepareLayersRun(FullTask());
        // Gather job 2 (shot 1, Uz) waits on a pipe in the place of its file
        // until every process is killed; the other seven are done.
        const std::string pipe = "layers/.part-Uz-1.rec";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
        {
            CBackgroundRun run(CommandLine(SIM25D_PROGRAM, {}, 4, 120), "first-output.txt");
            const std::vector<int> othersDone = {2, -1, -1, 0, -1, -1, -1, -1, -1, 0};
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(100);
            while (run.Running() && StateOf("layers.stt", othersDone.size()) != othersDone &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(run.Running()) << ReadTextFile("first-output.txt");
            ASSERT_EQ(StateOf("layers.stt", othersDone.size()), othersDone);
            run.KillAll();
        }
        fs::remove(pipe);
        edit();
        const ProgramRun rerun = RunProgram({}, 4);
        fs::current_path("..");
        ASSERT_EQ(rerun.code, 0) << rerun.output;
        EXPECT_NE(rerun.output.find("Warning! The restart state 'layers.stt' was made from another model"),
                  std::string::npos)
            << rerun.output;
        EXPECT_EQ(Occurrences(rerun.output, "sim25_sum_gath_master sent"), 8) << rerun.output;
        ExpectSameResults("edited", "killed");
    }
}

TEST(MultiProcessRun, AMissingPlaneFailsAGathersRunWithTheSameCodeForAnyNumberOfProcesses) {
    CScratchFolder scratch;
    PrepareIn("planes", FullTask("step1"));
    ASSERT_EQ(RunIn("planes", 1).code, 0);
    const std::string missing = PlanesOf("planes")[3];
    for (int processes : {1, 2, 4}) {
        const std::string folder = "n" + std::to_string(processes);
        SCOPED_TRACE(folder);
        fs::copy("planes", folder, fs::copy_options::recursive);
        fs::remove(folder + "/" + missing);
        fs::current_path(folder);
        PrepareLayersRun(FullTask("gathers"));
        const ProgramRun run = RunProgram({}, processes);
        fs::current_path("..");
        EXPECT_EQ(run.code, 2) << run.output;
        EXPECT_NE((run.output + Logs(folder, processes)).find("sim25_sum_gath_step can't read"),
                  std::string::npos);
    }
}

TEST(MultiProcessRun, AFailureEndsEveryProcessWithTheCodeOfOneProcess) {
    struct Case {
        const char* name;
        const char* blocker; // a plain file in the place of this folder
        const char* plane;   // a folder, not empty, in the place of this plane file
        int code;
        const char* message; // on the console or in a log
    };
    // Process 0 alone makes the temporary folder, before the first barrier;
    // a plane that cannot be written fails on whichever process computes it.
    const Case cases[] = {
        {"folderBlocked", "layers", nullptr, 255, "WorkDir directory 'layers' is inaccessible!"},
        {"planeNotWritable", nullptr, "layers/1/imUx-1(k2=0.04363).rec", 1,
         "cannot be written: Is a directory."},
    };
    for (const Case& c : cases)
        for (int processes : {1, 2, 4}) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(processes) + " processes");
            CScratchFolder scratch;
            PrepareLayersRun(LayersTask());
            if (c.blocker) WriteTextFile(c.blocker, "not a folder");
            if (c.plane) {
                fs::create_directories(c.plane);
                WriteTextFile(std::string(c.plane) + "/keep", "user data");
            }
            const ProgramRun run = RunProgram({}, processes);
            EXPECT_EQ(run.code, c.code) << run.output;
            EXPECT_NE((run.output + Logs(".", processes)).find(c.message), std::string::npos) << run.output;
        }
}
