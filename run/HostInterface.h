// Pieces the program defines for a graphical host that drives the engine: the
// host's callbacks, which a console run never calls, and the master's
// progress line with the shot and node it reports on.
#pragma once

// The host window is taken as minimised: nothing is drawn for it. Always true.
bool IsMainWindowIconic();
// A grid view requested of the host; the console run shows none.
void Brimcove_DoGridView(const char* title, const char* text, void* grid);
// The estimated time left, for the host's display; ignored here. Returns 0.
int u_SendEstimatedTime(double seconds);

// Progress line of a job master: ".. P% " with P = done*100/total when that
// lies in 0..100, ".. The end. " above 100, nothing when negative (or when
// total is not positive); "(shot #S on node #N) " when shot and node are both
// positive; "- done of total. " and the seconds since the printers' elapsed
// clock started as "H:MM:SS elapsed. ". A negative done restarts that clock
// after the line. Shown on the console of process 0 (with "{rank}: " from two
// processes on) and appended to this process's log. Returns 0.
int u_Percent_master(int total, int done, int shot, int node);
