// Running the sim25d program in the working directory, directly or through
// the MPI launcher, with a time limit.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int code;           // exit status (0..255); 124 when the time limit ended it
    std::string output; // standard output and standard error
};

// Runs the program with args in the working directory; through the MPI
// launcher with that many processes when processes is above 0.
ProgramRun RunProgram(const std::vector<std::string>& args = {}, int processes = 0, int seconds = 120);
// The same for another program.
ProgramRun RunExecutable(const std::string& program, const std::vector<std::string>& args, int processes,
                         int seconds);
// The command line RunExecutable runs, without the redirection of its output.
std::string CommandLine(const std::string& program, const std::vector<std::string>& args, int processes,
                        int seconds);

// A program started in the background through a shell, with its output in
// output-file; killed with every process it started unless it has ended.
class CBackgroundRun {
  public:
    CBackgroundRun(const std::string& commandLine, const std::string& outputFile);
    ~CBackgroundRun();
    CBackgroundRun(const CBackgroundRun&) = delete;
    CBackgroundRun& operator=(const CBackgroundRun&) = delete;

    bool Running();
    // SIGKILL to every process below the shell, the deepest first, then to
    // the shell itself; waits for the shell.
    void KillAll();
    // Waits for the end; the exit status as RunProgram gives it.
    int Wait();

  private:
    int m_nPid;
    int m_nStatus = -1;
};

// The task file of the tests' layered model; each extra line replaces the
// default line of its key in its section or is added there, e.g.
// {"[2.5D]", "Number of k2 = 7"}.
std::string LayersTask(const std::vector<std::pair<std::string, std::string>>& extra = {});

// Sets up the working directory for a run of the layered model: the model
// file "layers.vek" and the task file.
void PrepareLayersRun(const std::string& task);
