// Operating-system services: paths, host, processors, memory, time, folder removal, version, GPU listing.
#pragma once

#include <string>
#include <vector>

class CString;

namespace os {
// One name and the total memory in megabytes (bytes / 2^20) per GPU device,
// filled by GetCUDADeviceCount only.
extern std::vector<std::string> m_arCUDA_Name;
extern std::vector<double> m_arCUDA_Memory;

// "version %d.%d.%d" with a revision letter or "(rev. %d)"; returns true.
bool GetAppVersionString(CString& out);
// The same for a given "major, minor, build, revision" text; out is left
// unchanged when the major number is 0 or less.
bool FormatVersionText(const char* szVersion, CString& out);
// Directory of the running executable, ending in '/'; empty when unreadable.
// The buffer must hold nSize + 1 bytes. Returns 0.
int GetAppPath(char* szBuffer, int nSize);
// Current directory ending in '/'; 0, or -1 when it cannot be read or is empty.
int GetCurPath(char* szBuffer, int nSize);
int GetHostName(char* szBuffer, int nSize);
int GetCPUCount();
double GetTotalMemoryMB();
// Seconds since the epoch, microsecond resolution.
double GetTime();
void msleep(unsigned int nMs);
// A duration as "mm:ss", "h:m:s" or "d days, h:m:s"; szBuffer holds 64 bytes.
void SecToString(double dSeconds, char* szBuffer);
// Removes a folder and everything in it: 0 on success, -1 when it cannot be
// opened, -2 when it cannot be listed, otherwise the result of removing it.
int DeleteFolderRecursive(const char* szPath);
// Number of GPU devices through the CUDA driver library "libcuda.so" opened at
// run time; 0 when the library or any of its calls is unavailable.
int GetCUDADeviceCount();
bool isApp64();
bool isCPU64();

// Driver-library listing state kept between calls.
struct CudaDriverState {
    bool bTried = false;    // the library was looked for
    bool bOpened = false;   // the library is open
    bool bResolved = false; // the entry points were found
    bool bListed = false;   // a listing succeeded
    int nCount = 0;
    void* hLibrary = nullptr;
    void* pInit = nullptr;
    void* pTotalMem = nullptr;
    void* pGetCount = nullptr;
    void* pGetName = nullptr;
};
// The listing behind GetCUDADeviceCount for a given library name and state.
int ListCUDADevices(CudaDriverState& state, const char* szLibrary, std::vector<std::string>& names,
                    std::vector<double>& memoryMB);
} // namespace os

void msleep(unsigned int nMs);
bool isApp64();
bool isCPU64();
bool isWine();
