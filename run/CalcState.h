// The restart state of a distributed phase: which of its jobs are done or
// failed, kept in memory by process 0 and, one entry at a time, in the file
// {model}.stt, so that a run started again after an interruption deals only
// the jobs that are not done.
#pragma once

#include <memory>
#include <string>

#include "foundation/String.h"

// File layout: 32-bit ints in the machine's byte order; int 0 is the phase
// code (2 gathers, 4 snapshots, 5 snapshot conversion), int j - first + 1 the
// state of job j: 0 to do, -1 done, -2 failed. While a job runs, its entry in
// memory holds the rank of its worker (1 or more), which is never written.
// After the table follow the bytes of the digest of the inputs the jobs were
// done from, so that a run from other inputs does not take up their states.
class CCalcState {
  public:
    enum : int { kToDo = 0, kDone = -1, kFailed = -2 };

    // The table of jobs first .. last of phase code, in the file name + ".stt".
    // A file of this phase that holds the whole table followed by inputs (the
    // digest of what the jobs are done from) is taken up: the phase resumes.
    // Any other is replaced by a table of jobs to do, with a warning when it
    // was of this phase but made from other inputs.
    CCalcState(int first, int last, int code, const char* name, const std::string& inputs);
    CCalcState(const CCalcState&) = delete;
    CCalcState& operator=(const CCalcState&) = delete;

    // Sets the entry of job index to value in memory only; false when index
    // lies outside the table.
    bool Init(int value, int index);
    // Whether job index is still to be done: every entry but done, so a job
    // that failed before is dealt again.
    bool ToDo(int index) const;
    // The job entry that holds value (a worker's rank) becomes failed or done,
    // in memory and in the file. False when there is no table.
    bool SaveRes(int value, bool failed);

    const CString& FileName() const { return m_strFileName; }

  private:
    int Entries() const { return m_nLast - m_nFirst + 2; }
    // Writes entry position (0 is the phase code) into the file.
    void WriteEntry(int position) const;
    // Whether the file holds a table of phase code made from inputs; warns
    // when it holds one of this phase made from other inputs.
    bool TakeUp(int code, const std::string& inputs);

    int m_nFirst;
    int m_nLast;
    std::unique_ptr<int[]> m_pStates;
    CString m_strFileName;
};
