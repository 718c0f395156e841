// Functions of the run driver shared by its source files.
#pragma once

class CCalc25D;

// A barrier of every process of the run, announced with its number before
// and after (1 before the planes, 2 before the gathers, 3 before the
// snapshots, 4 before the snapshot merge, 5 at the end of the run).
void NumberedBarrier(int number);

// Runs the layered-medium mode of task code 998 (shot gathers) or 999 (AVO)
// on every process; the run then ends with that code.
void RunLayeredMode(int code, CCalc25D& calc);
