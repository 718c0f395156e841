// What the planes of a run are computed from, and its record in the run's
// temporary folder: planes left by a run with another model or task are not
// taken for this run's, and the folder is removed only when a run made it.
#pragma once

#include <string>

#include "run/TaskLookup.h"

// Digests of this run's inputs.
struct RunInputs {
    // The task settings that can change a plane (the task file without its
    // lines on phases, shots, threads, devices, merging, monitoring, profile,
    // undersampling and k2 and receiver-line sampling), or the legacy task file.
    std::string task;
    // The task settings that can change any result of a job (the task file
    // without its lines on phases, threads, devices, merging and monitoring),
    // or the legacy task file.
    std::string results;
    // The task came from the legacy file, which describes its own medium.
    bool legacy = false;
};
// Written by the task reader.
extern RunInputs g_RunInputs;

// Digest of the task lines that can change a plane.
std::string PlaneTaskDigest(const CTaskLines& lines);
// Digest of the task lines that can change a result of a job.
std::string ResultTaskDigest(const CTaskLines& lines);
// Digest of a file's bytes: 16 hex digits, or "absent" when it cannot be read.
std::string FileDigest(const char* path);

// Name of the record of a run's inputs in the model folder: {model}/run-inputs.txt.
std::string RunInputsFileName();

// Process 0 at the start of the plane phase, after the model folder exists:
// compares this run's inputs with the folder's record. Planes of a shot in
// firstShot .. lastShot that were computed from another model, task, grid or
// dictionary file (or from inputs that no record names) are removed with a
// warning, so that they are computed again; then the record is renewed.
// folderMade tells that this run created the model folder. False after a
// message when the record cannot be written.
bool CheckPlaneInputs(int firstShot, int lastShot, bool folderMade);

// Process 0 before a run that starts after the planes (task types 2 and 4):
// true when the planes of shots firstShot .. lastShot were computed from this
// run's model, task, grid and dictionary files, as the folder's record says
// (or when no record names them). False after a message naming the shot or
// the files otherwise, so that no result mixes planes of other inputs.
bool PlanesAreOfThisRun(int firstShot, int lastShot);

// What the jobs of a distributed phase over shots firstShot .. lastShot are
// done from: the task's result settings, the grid and dictionary files, the
// model of every shot, the shot range and the k2 use flags. A restart state
// made from other inputs is not taken up.
std::string RestartStateDigest(int firstShot, int lastShot);

// Settles the k2 use flags of the run on every process (called by every
// process): a run that starts after the planes (task types 2 to 5) uses the
// flags the record says the planes were computed with, when they are for the
// task's number of k2; every process takes process 0's flags.
void SettleK2Flags(int taskType, int nK2);

// End of a successful full run: removes the files that runs made in the
// model folder and its shot folders (the summed gathers stay when keepGathers
// is set, as they are then the run's only gathers), then each folder that is
// left empty. Nothing is removed from a folder that no run made. Returns
// true when the model folder is gone.
bool DeleteTempFolder(bool keepGathers);
