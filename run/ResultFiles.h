// Trace and grid files that the run writes whole, so that a file under its
// own name is always complete: new contents go to a temporary name beside the
// file and are renamed into place, and a set of files is replaced all at once
// or not at all. Also the loading of a whole trace file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/Rect.h"
#include "foundation/Size.h"
#include "tracefiles/TraceRecords.h"

class CSdsPC;

// Opens name for reading into file (whose trace table the caller may use) and
// loads all its traces, sample n of trace t at n * traces + t; null when the
// file cannot be opened or read (the trace-file layer has said why).
std::unique_ptr<float[]> LoadAllTraces(CSdsPC& file, const char* name, CSizeN& size, CRectR& rect);

// A new empty file with a unique name beside name, with the same extension
// (so that it is written in the same format); "" after a message when none
// can be made.
std::string MakeTempBeside(const std::string& name);

// Writes a trace or grid file (CSdsPC::OnSave: size.cx traces of size.cy
// samples, value of trace i, sample j at data[j * size.cx + i]) under temp and
// renames it to name, removing the side files of the old name. False after a
// message naming name; name is then unchanged and temp removed.
bool SaveFileThrough(const std::string& name, const std::string& temp, float* data, const CRectR& rect,
                     const CSizeN& size, SDS_TRACEINFO* info, DATAUNIT unit);

// Removes a file and its side files (".cr0", ".cr2"); missing ones are no error.
void RemoveWithSideFiles(const std::string& name);

// One file to be put in place: the complete file from takes the name to.
struct FileMove {
    std::string from, to;
};

// Renames every from to its to. When one rename fails, every target already
// replaced gets its old file back (or goes, when it had none), every from is
// removed and false is returned after a message naming the files; on success
// the side files of the old targets are removed.
bool ReplaceFiles(const std::vector<FileMove>& moves);

// A second name for the file name's contents (a hard link, or a copy where
// links are not available), unique and beside it; "" after a message.
std::string KeepUnderTempName(const std::string& name);

// Removes the temporary files of this run's result files (gathers and
// snapshot files of the model, the names MakeTempBeside and KeepUnderTempName
// give) that an interrupted run left beside them. Called by process 0 while
// it holds the task folder, before any phase writes. Returns how many went.
int RemoveStaleResultParts();
