// The restart state of a distributed phase: which of its jobs are done or
// failed, kept in memory by process 0 and, one entry at a time, in the file
// {model}.stt, so that a run started again after an interruption deals only
// the jobs that are not done.
#pragma once

#include <memory>

#include "foundation/String.h"

// File layout: 32-bit ints in the machine's byte order; int 0 is the phase
// code (2 gathers, 4 snapshots, 5 snapshot conversion), int j - first + 1 the
// state of job j: 0 to do, -1 done, -2 failed. While a job runs, its entry in
// memory holds the rank of its worker (1 or more), which is never written.
class CCalcState {
  public:
    enum : int { kToDo = 0, kDone = -1, kFailed = -2 };

    // The table of jobs first .. last of phase code, in the file name + ".stt".
    // A file of this phase that holds at least the whole table is taken up
    // (the phase resumes); any other is replaced by a table of jobs to do.
    CCalcState(int first, int last, int code, const char* name);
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

    int m_nFirst;
    int m_nLast;
    std::unique_ptr<int[]> m_pStates;
    CString m_strFileName;
};
