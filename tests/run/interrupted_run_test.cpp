// Runs that are cut short or cannot write: a plane counts as computed only
// with all its files whole, a snapshot-file phase that is killed leaves the
// earlier snapshot files as they were, the temporaries of an interrupted run
// are removed by the next one, and a write that fails keeps the old file and
// names its cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "foundation/ProcessGlobals.h"
#include "model/ModelGlobals.h"
#include "foundation/Rect.h"
#include "foundation/Size.h"
#include "run/FileNames.h"
#include "run/ResultFiles.h"

namespace {

namespace fs = std::filesystem;

// The hidden files of a folder whose names start with ".part-".
std::vector<std::string> PartFiles(const std::string& folder) {
    std::vector<std::string> parts;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().compare(0, 6, ".part-") == 0) parts.push_back(e.path().filename());
    return parts;
}

// Runs f in a child process whose files may grow to at most bytes, with the
// signal of an oversized write ignored so that the write itself fails; the
// child's standard output goes to output. Returns f's result.
template <class F> bool InChildWithFileLimit(rlim_t bytes, const char* output, F f) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        if (!std::freopen(output, "w", stdout)) _exit(3);
        const rlimit limit = {bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool ok = f();
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(InterruptedRun, APlaneWithASnapshotFileCutShortIsComputedAgain) {
    CScratchFolder folder;
    PrepareLayersRun(LayersTask());
    ASSERT_EQ(RunProgram().code, 0);
    const std::string snapshot = "layers/1/snap_imUz-1(k2=0.04363,t=0.08).qvf";
    const std::vector<char> whole = ReadBytes(snapshot);
    ASSERT_FALSE(whole.empty());
    fs::resize_file(snapshot, whole.size() / 2);

    const ProgramRun rerun = RunProgram();
    ASSERT_EQ(rerun.code, 0) << rerun.output;
    EXPECT_EQ(Occurrences(rerun.output, "were found"), 5) << rerun.output;
    EXPECT_EQ(Occurrences(rerun.output, "sim25_calc_step measured time"), 1) << rerun.output;
    EXPECT_EQ(ReadBytes(snapshot), whole);
}

TEST(InterruptedRun, EveryPlaneFileIsOnDiskBeforeItTakesItsName) {
    CScratchFolder folder;
    PrepareLayersRun(LayersTask());
    // The system calls of the run, read by the tracer: each rename of a plane
    // file must follow an fdatasync of a descriptor opened on its part name.
    if (RunExecutable("strace", {"-o", "/dev/null", "true"}, 0, 30).code != 0)
        GTEST_SKIP() << "strace cannot trace here";
    const ProgramRun run = RunExecutable(
        "strace", {"-f", "-qq", "-e", "trace=openat,fdatasync,rename", "-o", "trace.txt", SIM25D_PROGRAM}, 0,
        120);
    ASSERT_EQ(run.code, 0) << run.output;
    std::map<std::string, std::string> opened; // "pid fd" -> path
    std::set<std::string> flushed;
    int renamed = 0;
    std::istringstream trace(ReadTextFile("trace.txt"));
    for (std::string line; std::getline(trace, line);) {
        std::istringstream in(line);
        std::string pid, call;
        in >> pid >> call;
        const size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
        const size_t result = line.rfind("= ");
        if (call.compare(0, 7, "openat(") == 0 && q2 != std::string::npos && result != std::string::npos)
            opened[pid + " " + line.substr(result + 2)] = line.substr(q1 + 1, q2 - q1 - 1);
        else if (call.compare(0, 10, "fdatasync(") == 0)
            flushed.insert(opened[pid + " " + call.substr(10, call.find(')') - 10)]);
        else if (call.compare(0, 7, "rename(") == 0 && line.find("/.part-") != std::string::npos) {
            const std::string from = line.substr(q1 + 1, q2 - q1 - 1);
            EXPECT_EQ(flushed.count(from), 1u) << line;
            ++renamed;
        }
    }
    // Eight trace files of three planes of each of two shots, and their
    // eight snapshot files at each of two times.
    EXPECT_EQ(renamed, 2 * 3 * 8 * 3);
}

TEST(InterruptedRun, KilledJoinsKeepTheEarlierResultsAndTheRerunRemovesTheirTemporaries) {
    CScratchFolder folder;
    const auto task = [](const char* type) {
        return LayersTask(
            {{"[TASK]", std::string("taskType = ") + type}, {"[Merge]", "Delete Temporary = 0"}});
    };
    PrepareLayersRun(task("all"));
    ASSERT_EQ(RunProgram().code, 0);
    const char* const results[] = {"layers+GathUx.sgy", "layers+GathUy.sgy",   "layers+GathUz.sgy",
                                   "layers+GathUc.sgy", "layers+Snap25-1.qvf", "layers+Snap25-2.qvf"};
    std::vector<std::vector<char>> before;
    for (const char* name : results)
        before.push_back(ReadBytes(name));
    const auto expectResultsUnchanged = [&](const char* when) {
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_FALSE(before[i].empty()) << results[i];
            EXPECT_EQ(ReadBytes(results[i]), before[i]) << results[i] << " " << when;
        }
    };

    // One phase alone, held by a pipe in the place of a summed file that it
    // reads after it has begun its new result file; killed there. Each
    // phase's leftover is kept aside meanwhile, as the next run would remove it.
    struct Held {
        const char* type;
        const char* summed;
        const char* part; // the start of its temporary's name
    };
    const Held phases[] = {{"merge", "layers/Ux-2.rec", ".part-layers+GathUx-"},
                           {"qvf", "layers/snap_Uy-1(t=0.08).sgy", ".part-layers+Snap25-1-"}};
    std::vector<std::string> leftovers;
    for (const Held& h : phases) {
        SCOPED_TRACE(h.type);
        WriteTextFile("runtask.ini", task(h.type));
        const std::string summed = h.summed;
        fs::rename(summed, summed + ".aside");
        ASSERT_EQ(mkfifo(summed.c_str(), 0644), 0);
        {
            CBackgroundRun run(CommandLine(SIM25D_PROGRAM, {}, 0, 120), "first-output.txt");
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (run.Running() && PartFiles(".").empty() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(run.Running()) << ReadTextFile("first-output.txt");
            run.KillAll();
        }
        fs::remove(summed);
        fs::rename(summed + ".aside", summed);
        expectResultsUnchanged("after the kill");
        const std::vector<std::string> parts = PartFiles(".");
        ASSERT_EQ(parts.size(), 1u) << "the killed run's half-written file";
        EXPECT_EQ(parts[0].compare(0, std::strlen(h.part), h.part), 0) << parts[0];
        leftovers.push_back(parts[0]);
        fs::rename(parts[0], "aside-" + parts[0]);
    }
    for (const std::string& name : leftovers)
        fs::rename("aside-" + name, name);

    // Besides, the temporary of a replaced gather as its writer names it, and
    // temporaries that are not this model's.
    KeepUnderTempName("layers+GathUz.sgy");
    const std::vector<std::string> others = {".part-layers2+GathUx-a1B2c3.sgy", ".part-layers+GathUx.sgy",
                                             ".part-notes-a1B2c3.txt"};
    for (const std::string& name : others)
        WriteTextFile(name, "not this run's");
    WriteTextFile("runtask.ini", task("all"));
    const ProgramRun rerun = RunProgram();
    ASSERT_EQ(rerun.code, 0) << rerun.output;
    EXPECT_EQ(Occurrences(rerun.output, "of an interrupted run is removed"), 3) << rerun.output;
    std::vector<std::string> left = PartFiles(".");
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    expectResultsUnchanged("after the rerun");
}

TEST(InterruptedRun, AWriteThatFailsKeepsTheOldFileAndNamesItsCause) {
    CScratchFolder folder;
    WriteTextFile("result.sgy", "the earlier result");
    std::vector<float> values(64 * 64, 1.5f);
    const bool saved = InChildWithFileLimit(4096, "child-output.txt", [&values] {
        return SaveFileThrough("result.sgy", ".part-result.sgy", values.data(), CRectR(0, 0, 630, 63),
                               CSizeN(64, 64), nullptr, DATAUNIT_NONE);
    });
    EXPECT_FALSE(saved);
    EXPECT_NE(ReadTextFile("child-output.txt")
                  .find("Error! The file 'result.sgy' cannot be written: File too large."),
              std::string::npos)
        << ReadTextFile("child-output.txt");
    EXPECT_EQ(ReadTextFile("result.sgy"), "the earlier result");
    EXPECT_FALSE(FileExists(".part-result.sgy"));
}

TEST(InterruptedRun, MessagesOfAFolderOrModelThatCannotBeUsedNameTheCause) {
    CScratchFolder folder;
    // A missing model: one line on the console for any number of processes.
    PrepareLayersRun(LayersTask());
    fs::remove("layers.vek");
    const ProgramRun run = RunProgram({}, 2);
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(Occurrences(run.output,
                          "Error! Model file 'layers.vek' cann't be opened: No such file or directory.\n"),
              1)
        << run.output;

    // A task folder that does not let the run write: mkdir is refused for a
    // user without rights, which root is not, so a child takes another user.
    fs::create_directory("readonly");
    chmod(".", 0755);
    chmod("readonly", 0555);
    const bool made = InChildWithFileLimit(RLIM_INFINITY, "child-output.txt", [] {
        if (setgid(65534) != 0 || setuid(65534) != 0) return true;
        CRunGlobalsGuard guard;
        g_nNode = 0;
        std::snprintf(g_strModelNameP, sizeof(g_strModelNameP), "%s", "readonly/layers");
        return CreateTempFolder(true);
    });
    EXPECT_FALSE(made);
    const std::string printed = ReadTextFile("child-output.txt");
    EXPECT_NE(printed.find("WorkDir directory 'readonly/layers' can not be created: Permission denied!"),
              std::string::npos)
        << printed;

    // The same folder as the task folder of a run by that user: the run stops
    // before it writes, naming the cause.
    fs::current_path("readonly");
    chmod(".", 0755);
    PrepareLayersRun(LayersTask());
    chmod(".", 0555);
    const ProgramRun refused =
        RunExecutable("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", SIM25D_PROGRAM}, 0, 60);
    fs::current_path("..");
    chmod("readonly", 0755);
    EXPECT_EQ(refused.code, 255) << refused.output;
    EXPECT_NE(refused.output.find(
                  "Error! The lock file 'sim25d.lock' cannot be made in the task folder: Permission denied."),
              std::string::npos)
        << refused.output;
}
