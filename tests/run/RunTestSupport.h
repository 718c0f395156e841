// Helpers of the run-control tests: a scratch working folder, small files,
// guards of the process-wide run settings and captured console output.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

// A fresh folder under the system's temporary folder that becomes the working
// directory while the object lives; the previous directory is restored and the
// folder removed on scope exit.
class CScratchFolder {
  public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    const std::string& Path() const { return m_strPath; }

  private:
    std::string m_strPath;
    std::string m_strPrevious;
};

// Writes text to path (relative to the working directory); fails the test when it cannot.
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
std::vector<char> ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
// Every file below folder, by its path relative to the working directory, sorted.
std::vector<std::string> FilesUnder(const std::string& folder);
// How often what occurs in text.
int Occurrences(const std::string& text, const std::string& what);
// The eight receiver-trace files of one shot and plane, k2 as the file names print it.
std::vector<std::string> PlaneFiles(const std::string& folder, int shot, const char* k2);

// All traces of a trace file, sample n of trace t at n * traces + t, with the
// traces and samples in size; empty when the file cannot be read.
class CSizeN;
std::vector<float> ReadTraceFile(const std::string& name, CSizeN& size);

// Copies a file of tests/fixtures/run or tests/fixtures/model into the working directory.
void CopyFixture(const char* folder, const char* file, const std::string& as);

// Restores the model name, the multi-file switch, the file template, the
// process rank and count and the current shot of g_Doc on scope exit.
class CRunGlobalsGuard {
  public:
    CRunGlobalsGuard();
    ~CRunGlobalsGuard();

  private:
    std::string m_strModel;
    int m_bMulti;
    std::string m_strTemplate;
    int m_nNode, m_nSize;
    int m_nShot;
};

// Runs f with standard output captured; returns what was printed.
template <class F> std::string Printed(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}
