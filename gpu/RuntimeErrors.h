// The CUDA runtime's error codes as the module knows them: the runtime's name
// of each code and the explanation the module prints for it.
#pragma once

// Codes of today's runtime that the module and the host backends produce.
namespace cudacode {
constexpr int kSuccess = 0;
constexpr int kInvalidValue = 1;
constexpr int kMemoryAllocation = 2;
constexpr int kInvalidConfiguration = 9;
constexpr int kNoDevice = 100;
constexpr int kInvalidDevice = 101;
} // namespace cudacode

// Name of a code of today's runtime ("cudaErrorNoDevice" for 100), for the
// backends that have no runtime to ask; null for a code the module does not know.
const char* RuntimeErrorName(int code);

// Explanation of a runtime error name: the name, a colon and a line break, then
// the runtime's description in lines ended by line breaks; null for a name the
// module does not know.
const char* ExplanationOfName(const char* name);
