// Helpers of the program tests of the GPU-capable programs: runs of the
// tests' layered model in sub-folders and the comparison of their files.
#pragma once

#include <string>

#include "ProgramRun.h"

// Runs program (through the MPI launcher with that many processes when
// processes is above 0) on the layered model with task in a new sub-folder
// `folder` of the working directory; failAt is the emulated device's failure
// request ("" for none, see tests/gpu/program/emulated_main.cpp).
ProgramRun RunLayers(const std::string& program, const std::string& folder, const std::string& task,
                     const std::string& failAt = "", int processes = 0);

// Expects the two folders to hold the same files, byte for byte; returns how
// many files they hold.
size_t ExpectSameFiles(const std::string& a, const std::string& b);
