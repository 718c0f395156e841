// Functions of the plane job shared by its source files.
#pragma once

#include "run/PlaneJob.h"

// Whether all eight receiver-trace files of the job's plane exist with the
// job's receivers and samples and, when the plane takes snapshots, every
// snapshot file the snapshot phase reads holds the whole snapshot grid.
bool PlaneFilesExist(const CPlaneJob& job);

// Writes the eight receiver-trace files; false after a message when one
// cannot be written.
bool SavePlaneGathers(const CPlaneJob& job);

// The CPU time loop of the plane with the worker threads. False after a
// message when the field became unstable or a snapshot could not be written.
bool RunPlaneOnCpu(CPlaneJob& job);
