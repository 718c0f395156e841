// Starting the program under test and the task files of the tests.
#include "ProgramRun.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "RunTestSupport.h"

namespace {

// A quote inside the text ends the quoted part, adds an escaped quote and opens a new part: it's
// becomes 'it'\''s'. Everything else, blanks and dollar signs included, reaches the program
// unchanged by the shell.
std::string Quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A signal n gives 128 + n, as in a shell, so SIGKILL (9) gives 137. On Linux a status of -1, left
// by a failed fork, gives 255.
int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Parent of every process of the system, from /proc/<pid>/stat.
std::map<int, int> ParentsOfAll() {
    std::map<int, int> parents;
    DIR* proc = opendir("/proc");
    if (!proc) return parents;
    while (const dirent* e = readdir(proc)) {
        // Names that are not numbers, such as "self" or "..", give 0 and are skipped.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        // A process may end between the directory listing and this read; it is then left out.
        if (!std::getline(stat, line)) continue;
        // pid (command) state ppid ...; the command may hold blanks and parentheses.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        int parent = 0;
        if (rest >> state >> parent) parents[pid] = parent;
    }
    closedir(proc);
    return parents;
}

} // namespace

CBackgroundRun::CBackgroundRun(const std::string& commandLine, const std::string& outputFile) {
    const std::string command = commandLine + " > " + Quoted(outputFile) + " 2>&1";
    m_nPid = fork();
    if (m_nPid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit keeps the child from running the exit handlers and
        // flushing the stream buffers it inherited from the test process.
        _exit(127);
    }
}

CBackgroundRun::~CBackgroundRun() {
    if (Running()) KillAll();
}

// Once waitpid has collected the shell, its pid may be reused, so the status is kept and a value
// of 0 or more means ended.
bool CBackgroundRun::Running() {
    if (m_nPid <= 0 || m_nStatus >= 0) return false;
    int status = 0;
    if (waitpid(m_nPid, &status, WNOHANG) == m_nPid) {
        m_nStatus = status;
        return false;
    }
    return true;
}

void CBackgroundRun::KillAll() {
    if (!Running()) return;
    // The tree is read before the first kill: children of a dead process get a new parent and
    // could no longer be found from the shell.
    const std::map<int, int> parents = ParentsOfAll();
    // Each level holds the children of the one before, e.g. {10}, {11}, {12, 13} for shell 10 with
    // child 11, which started 12 and 13.
    std::vector<std::vector<int>> levels = {{m_nPid}};
    for (;;) {
        std::vector<int> next;
        for (const auto& p : parents)
            for (int pid : levels.back())
                if (p.second == pid) next.push_back(p.first);
        if (next.empty()) break;
        levels.push_back(next);
    }
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        for (int pid : *level)
            kill(pid, SIGKILL);
    Wait();
}

int CBackgroundRun::Wait() {
    if (m_nStatus < 0 && m_nPid > 0) waitpid(m_nPid, &m_nStatus, 0);
    return ExitCode(m_nStatus);
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& args, int processes,
                        int seconds) {
    // A launcher that does not end on the time limit's SIGTERM is killed 10 s later.
    std::string command = "timeout -k 10 " + std::to_string(seconds) + " ";
    // The limit encloses the launcher, giving: timeout -k 10 120 launcher -n 2 'program' 'arg'.
    // The launcher text is not quoted, so the shell splits it at blanks.
    if (processes > 0) command += std::string(SIM25D_MPIEXEC) + " -n " + std::to_string(processes) + " ";
    command += Quoted(program);
    for (const std::string& a : args)
        command += " " + Quoted(a);
    return command;
}

ProgramRun RunProgram(const std::vector<std::string>& args, int processes, int seconds) {
    return RunExecutable(SIM25D_PROGRAM, args, processes, seconds);
}

ProgramRun RunExecutable(const std::string& program, const std::vector<std::string>& args, int processes,
                         int seconds) {
    const std::string command = CommandLine(program, args, processes, seconds) + " > program-output.txt 2>&1";
    // system returns a status in the form of waitpid, hence ExitCode. Each run overwrites the
    // output file of the one before.
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.code = ExitCode(status);
    run.output = ReadTextFile("program-output.txt");
    return run;
}

std::string LayersTask(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::map<std::string, std::vector<std::string>> sections = {
        {"[TASK]", {"taskType = step1"}},
        {"[modeling]", {"Model Name = layers.vek"}},
        // Five planes over +-2 pi 25 Hz / 1800 m/s: few enough for quick runs.
        {"[2.5D]",
         {"dx = 10", "dz = 10", "dt = 0.001", "Number of k2 = 5", "First k2 = -0.08726646259971647",
          "Last k2 = 0.08726646259971647", "Snap Every = 1"}},
        {"[optimization]", {"threads per process = 2"}}};
    // A line of extra replaces the default line of its key, or is added.
    for (const auto& e : extra) {
        // A section not yet present is created here; the map writes sections in sorted order, not
        // in the order given.
        std::vector<std::string>& lines = sections[e.first];
        // The key keeps the blank before '=': "dx = 5" gives "dx ", which does not match a line
        // starting with "dxy".
        const std::string key = e.second.substr(0, e.second.find('='));
        bool replaced = false;
        for (std::string& line : lines)
            if (line.compare(0, key.size(), key) == 0) {
                line = e.second;
                replaced = true;
            }
        if (!replaced) lines.push_back(e.second);
    }
    std::ostringstream text;
    for (const auto& s : sections) {
        text << s.first << "\n";
        for (const std::string& line : s.second)
            text << line << "\n";
    }
    return text.str();
}

void PrepareLayersRun(const std::string& task) {
    CopyFixture("run", "layers.vek", "layers.vek");
    WriteTextFile("runtask.ini", task);
}
