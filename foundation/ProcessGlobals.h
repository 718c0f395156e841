// Process-wide values that the foundation reads: the MPI rank and size, the log
// file name, and the state of the console printers.
#pragma once

#include <atomic>
#include <ctime>

#include "foundation/String.h"

// This process's number in the MPI job; 0 for the first or only process.
// Written once by run control (sim25d_run) from MPI_Comm_rank, before any
// printer runs and before worker threads start; read by every printer
// (console owner, "{%d}: %s" prefix, log name, u_FaceState, textcolor).
extern int g_nNode;

// Number of processes in the MPI job, initially 1. Written once by run control
// from MPI_Comm_size right after g_nNode. Below 2 every process prints plain
// console lines; from 2 on only process 0 prints, with the "{%d}: %s" prefix.
extern int g_nSize;

// This process's log file name, initially "Sim25D.log". Run control formats it
// as "Sim25D-%d.log" with g_nNode at start-up; the printers settle it to the
// same text once per process number (under a lock, so worker threads always
// read a stable name). BrimcoveDoPrint appends to whatever name it holds.
extern char g_szLogFileName[4096];

// Whether standard output is a terminal: -1 not yet tested, 0 no, 1 yes.
// Written by the first is_inside_terminal call (any thread; atomic because
// worker threads may print first); tests reset it to -1.
extern std::atomic<int> g_IsTerminal;

// Pending error text collected by u_Error_Postponed, shown by u_Error_Now and
// cleared by u_Error_Reset. Main thread only.
extern CString g_PostPonedError;

// Start of the current phase (calendar seconds), set by u_FaceTitle; the
// elapsed times of u_FaceState and u_Percent are measured from it. Main thread
// only.
extern time_t strt;

// Last percentage printed by u_Percent; -1 when none was printed since the
// last u_FaceTitle or u_FaceState. Main thread only.
extern int prev_total;
