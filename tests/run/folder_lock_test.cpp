// The lock of a task folder: a lock of a live run keeps a second one out, a
// lock whose process is gone from this host is taken over, and a run of the
// program holds the folder while it runs and leaves it free at its end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ProgramRun.h"
#include "RunTestSupport.h"
#include "foundation/Os.h"
#include "run/FolderLock.h"

namespace {

std::string ThisHost() {
    char host[257] = "";
    os::GetHostName(host, 256);
    return host;
}

// The number of a process that has ended and been reaped.
long EndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string LockText(long pid, const std::string& host, unsigned long long started) {
    return "pid " + std::to_string(pid) + "\nhost " + host + "\nstarted " + std::to_string(started) + "\n";
}

} // namespace

TEST(FolderLock, ALiveHolderKeepsTheFolderAndAGoneOneLeavesIt) {
    const long self = getpid();
    const unsigned long long started = ProcessStartTicks(self);
    ASSERT_GT(started, 0u);
    struct Case {
        const char* name;
        std::string held; // the lock file's text; empty: no lock file
        bool taken;
        const char* message;
    };
    const Case cases[] = {
        {"free", "", true, ""},
        {"liveHere", LockText(self, ThisHost(), started), false, "Another run (process"},
        {"endedHere", LockText(EndedProcess(), ThisHost(), 0), true, "which no longer runs, is removed"},
        {"numberTakenByALaterProcess", LockText(self, ThisHost(), started - 1), true,
         "which no longer runs, is removed"},
        {"otherHost", LockText(self, ThisHost() + "-elsewhere", started), false,
         "remove the lock file only when that run has ended"},
        {"notALock", "user notes\n", false, "is not a run's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder folder;
        if (!c.held.empty()) WriteTextFile("sim25d.lock", c.held);
        bool taken = false;
        {
            CFolderLock lock;
            const std::string printed = Printed([&] { taken = lock.Acquire(); });
            EXPECT_EQ(taken, c.taken);
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
            const std::string now = ReadTextFile("sim25d.lock");
            if (taken) {
                FolderLockHolder holder;
                ASSERT_TRUE(ParseFolderLock(now, holder)) << now;
                EXPECT_EQ(holder.pid, self);
                EXPECT_EQ(holder.host, ThisHost());
                EXPECT_EQ(holder.started, started);
            } else {
                EXPECT_EQ(now, c.held) << "a lock that is not taken is left as it is";
            }
        }
        // Released on scope exit only when it was this lock's.
        EXPECT_EQ(FileExists("sim25d.lock"), !taken);
    }
}

TEST(FolderLock, ASecondRunInTheFolderIsRefusedWhileTheFirstRuns) {
    CScratchFolder folder;
    // One thread and a longer record: the first run lasts a few seconds.
    PrepareLayersRun(LayersTask({{"[optimization]", "threads per process = 1"}}));
    std::string model = ReadTextFile("layers.vek");
    model.replace(model.find("ft= 0 0.1 "), 10, "ft= 0 0.6 ");
    WriteTextFile("layers.vek", model);
    {
        CBackgroundRun first(CommandLine(SIM25D_PROGRAM, {}, 0, 120), "first-output.txt");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The first run holds the folder and has read its task.
        const auto started = [] {
            return FileExists("sim25d.lock") &&
                   ReadTextFile("first-output.txt").find("K2 planes are being calculated") !=
                       std::string::npos;
        };
        while (first.Running() && !started() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(first.Running()) << ReadTextFile("first-output.txt");
        // The second run brings another task; it must not touch the first one's files.
        WriteTextFile("runtask.ini", LayersTask({{"[2.5D]", "Number of k2 = 3"}}));
        const ProgramRun second = RunProgram({}, 2);
        EXPECT_EQ(second.code, 255) << second.output;
        EXPECT_NE(second.output.find("Error! Another run (process"), std::string::npos) << second.output;
        EXPECT_TRUE(first.Running()) << "the second run came too late to meet the first";
        EXPECT_EQ(first.Wait(), 0) << ReadTextFile("first-output.txt");
    }
    EXPECT_FALSE(FileExists("sim25d.lock"));
    // Only the first run's planes: three of the five k2 for each of the two shots.
    int planes = 0;
    for (const std::string& f : FilesUnder("layers"))
        planes += f.find("/reUx-") != std::string::npos;
    EXPECT_EQ(planes, 6);
}
