// Helpers of the fuzz targets: a scratch folder for the files a target writes,
// a quiet console, the packing of several files into one fuzz input, and the
// small plane whose recovery files are fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCalc25D;

// A folder under $TMPDIR (or /tmp) of this process, removed at exit.
const std::string& FuzzScratchDir();
std::string FuzzScratchPath(const std::string& name);
// Replaces the file at path with the bytes; false on failure.
bool FuzzWriteFile(const std::string& path, const std::string& bytes);
// Sends standard output to /dev/null unless SIM25D_FUZZ_VERBOSE is set: the
// readers print a line for every file they refuse.
void FuzzQuietConsole();

// A fuzz input that carries several files: one selector byte, then each file
// as a 32-bit little-endian length and its bytes. The length 0xFFFFFFFF, or an
// input that ends before the length, marks a file that does not exist; a
// length past the end of the input takes what is left.
struct FuzzParts {
    uint8_t selector = 0;
    std::vector<std::string> files;
    std::vector<bool> present;
};
FuzzParts SplitFuzzInput(const uint8_t* data, size_t size, int count);
// Packs files into one input; a null pointer is a file that does not exist.
std::string JoinFuzzInput(uint8_t selector, const std::vector<const std::string*>& files);

// Trace-file inputs: the selector's two low bits pick the format.
extern const char* const kFuzzTraceNames[3]; // "f.rec", "f.sgy", "f.qvf"

// The recovery plane: a 3 x 2 elastic plane without absorbing layer, k2 and
// shot fixed, two samples per trace buffer. Its files are named by
// FuzzRecoveryName in the scratch folder.
constexpr int kFuzzRecoveryShot = 7;
constexpr int kFuzzRecoveryCount = 2;
// Allocates the plane once per process; null when that fails.
CCalc25D* FuzzRecoveryPlane();
// The eight trace buffers of the plane.
float** FuzzRecoveryBuffers();
std::string FuzzRecoveryName();
