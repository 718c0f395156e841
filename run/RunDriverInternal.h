// Functions of the run driver shared by its source files.
#pragma once

#include <string>

class CCalc25D;

// What the phases of one run work on: the task type, the shot range and the
// k2 and receiver-line sampling as the task reader gave them.
struct RunState {
    int taskType = 0;
    int firstShot = 0, lastShot = 0;
    double k2First = 0, k2Last = 0;
    int nK2 = 0;
    double yOffset = 0, firstLineY = 0, lastLineY = 0;
    int nLines = 0;
};

// The restart-state file of the run: the model name followed by ".stt".
std::string RestartStateFileName();

// The phases after the planes that the task type admits: gathers, their
// merge, snapshots and the snapshot merge. result is the code so far; the
// code of the run is returned. One process stops at the first failing phase.
int LaterPhases(CCalc25D& calc, const RunState& run, int result);

// Grid step of the shots' snapshot files: the finer plane step, doubled for a
// plane of more than 800,000 cells and tripled above 1,200,000.
float SnapshotOutputStep(int nx, int nz, float dx, float dz);

// A barrier of every process of the run, announced with its number before
// and after (1 before the planes, 2 before the gathers, 3 before the
// snapshots, 4 before the snapshot merge, 5 at the end of the run).
void NumberedBarrier(int number);

// Runs the layered-medium mode of task code 998 (shot gathers) or 999 (AVO)
// on every process; the run then ends with that code.
void RunLayeredMode(int code, CCalc25D& calc);
