// Operating-system services over Linux and POSIX.
#include "foundation/Os.h"

#include <dirent.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "foundation/String.h"

namespace {
// Major, minor, build, revision of this program.
const char* const VERSION_TEXT = "9, 0, 7, 2";
} // namespace

namespace os {
// Both vectors grow together in the listing loop, so one index gives the name and the memory of
// the same device.
std::vector<std::string> m_arCUDA_Name;
std::vector<double> m_arCUDA_Memory;

// Reads up to four comma-separated numbers; atoi skips the blank after a comma and stops at the
// next one, and fields not given stay 0. "9, 0, 7, 2" becomes "version 9.0.7b", because revision 2
// picks the second letter.
bool FormatVersionText(const char* szVersion, CString& out) {
    int parts[4] = {0, 0, 0, 0};
    const char* p = szVersion;
    for (int i = 0; i < 4 && p; ++i) {
        parts[i] = atoi(p);
        p = strchr(p, ',');
        if (p) ++p;
    }
    const int major = parts[0], minor = parts[1], build = parts[2], revision = parts[3];
    if (major <= 0) return true;
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz";
    if (revision == 0)
        out.Format("version %d.%d.%d", major, minor, build);
    else if (revision >= 1 && revision <= 25)
        out.Format("version %d.%d.%d%c", major, minor, build, LETTERS[revision - 1]);
    else
        out.Format("version %d.%d.%d (rev. %d)", major, minor, build, revision);
    return true;
}

bool GetAppVersionString(CString& out) {
    return FormatVersionText(VERSION_TEXT, out);
}

int GetAppPath(char* szBuffer, int nSize) {
    // Written before the size check, so even a call with nSize 0 needs one writable byte.
    szBuffer[0] = '\0';
    if (nSize <= 0) return 0;
    char szLink[64];
    snprintf(szLink, sizeof(szLink), "/proc/%d/exe", static_cast<int>(getpid()));
    const ssize_t n = readlink(szLink, szBuffer, static_cast<size_t>(nSize));
    if (n <= 0) {
        szBuffer[0] = '\0';
        return 0;
    }
    // readlink adds no terminator and may fill all nSize bytes, so this can write at index nSize;
    // that is why the buffer needs the extra byte.
    szBuffer[n] = '\0';
    char* slash = strrchr(szBuffer, '/');
    if (slash)
        slash[1] = '\0';
    else
        szBuffer[0] = '\0';
    return 0;
}

int GetCurPath(char* szBuffer, int nSize) {
    // getcwd is offered one byte less than the buffer, which reserves room for the added slash.
    // With nSize 7, "/home" fits in the 6 bytes offered and "/home/" then fills all 7.
    if (nSize < 2 || !getcwd(szBuffer, static_cast<size_t>(nSize - 1))) return -1;
    const size_t len = strlen(szBuffer);
    if (len == 0) return -1;
    // The root directory is already "/" and must not become "//".
    if (szBuffer[len - 1] != '/') {
        szBuffer[len] = '/';
        szBuffer[len + 1] = '\0';
    }
    return 0;
}

int GetHostName(char* szBuffer, int nSize) {
    return gethostname(szBuffer, static_cast<size_t>(nSize));
}

int GetCPUCount() {
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

double GetTotalMemoryMB() {
    // Both factors are converted before multiplying, so the byte count is never formed in a long,
    // which could overflow where long has 32 bits.
    return static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           1048576.0;
}

double GetTime() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6;
}

void msleep(unsigned int nMs) {
    timespec ts;
    ts.tv_sec = nMs / 1000;
    // nanosleep rejects a nanosecond part of a full second or more, hence the split: 2500 ms gives
    // 2 s and 500000000 ns.
    ts.tv_nsec = static_cast<long>(nMs % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
}

// Drops the fraction, splits the rest into units, then lets each longer form overwrite the shorter
// one. 65 gives "01:05", 3725 gives "1:2:5" and 90061 gives "1 days, 1:1:1"; only the shortest
// form pads with zeros.
void SecToString(double dSeconds, char* szBuffer) {
    const long t = static_cast<long>(dSeconds);
    const long seconds = t % 60;
    const long totalMinutes = t / 60;
    const long minutes = totalMinutes % 60;
    const long totalHours = totalMinutes / 60;
    const long hours = totalHours % 24;
    const long days = totalHours / 24;
    // 64 bytes hold any of the three forms of a long.
    const size_t BYTES = 64;
    snprintf(szBuffer, BYTES, "%02ld:%02ld", minutes, seconds);
    if (hours > 0) snprintf(szBuffer, BYTES, "%ld:%ld:%ld", hours, minutes, seconds);
    if (days > 0) snprintf(szBuffer, BYTES, "%ld days, %ld:%ld:%ld", days, hours, minutes, seconds);
}

// Works depth first, since rmdir accepts only an empty directory. Each level of nesting keeps its
// own directory stream open and its own path buffer on the stack until its entries are done.
int DeleteFolderRecursive(const char* szPath) {
    DIR* dir = opendir(szPath);
    if (!dir) return -1;
    dirent* entry = readdir(dir);
    if (!entry) {
        closedir(dir);
        return -2;
    }
    const size_t PATH_BYTES = 1024;
    char szEntry[PATH_BYTES];
    for (; entry; entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        const int n = snprintf(szEntry, PATH_BYTES, "%s/%s", szPath, entry->d_name);
        if (n < 0 || static_cast<size_t>(n) >= PATH_BYTES)
            continue; // a cut path would name another file: skip it, so rmdir below fails
        struct stat st;
        int rc;
        // lstat does not follow symbolic links, so a link to a directory is removed as a link and
        // the folder it points to is left alone.
        if (lstat(szEntry, &st) == 0 && S_ISDIR(st.st_mode))
            rc = DeleteFolderRecursive(szEntry);
        else
            rc = remove(szEntry);
        // The first failure ends the loop but not the function: the stream is still closed, and
        // rmdir then reports the failure because the folder is not empty.
        if (rc != 0) break;
    }
    closedir(dir);
    return rmdir(szPath);
}

// ------------------------------------------------------------ GPU listing

namespace {
// The four driver entry points, with 0 meaning success.
typedef int (*CuInitFn)(unsigned int);
typedef int (*CuDeviceGetCountFn)(int*);
typedef int (*CuDeviceGetNameFn)(char*, int, int);
// The old entry point writes 32 bits into the zeroed 64-bit count.
typedef int (*CuDeviceTotalMemFn)(unsigned long long*, int);

// dlsym returns an untyped pointer; the caller names the signature, which must match the driver's
// function because nothing checks it.
template <class TFn> TFn AsFunction(void* p) {
    return reinterpret_cast<TFn>(p);
}
} // namespace

// Moves through the stages open, resolve and list, with the state recording how far it got. A
// library that fails to open is not looked for again, while a failed driver call leaves it open,
// so the next call starts again at cuInit.
int ListCUDADevices(CudaDriverState& state, const char* szLibrary, std::vector<std::string>& names,
                    std::vector<double>& memoryMB) {
    if (state.bListed) return state.nCount;
    if (!state.bTried) {
        state.bTried = true;
        state.hLibrary = dlopen(szLibrary, RTLD_LAZY);
        state.bOpened = state.hLibrary != nullptr;
    }
    if (!state.bOpened) return 0;
    if (!state.bResolved) {
        state.pInit = dlsym(state.hLibrary, "cuInit");
        state.pTotalMem = dlsym(state.hLibrary, "cuDeviceTotalMem_v2");
        // The "_v2" entry point is preferred, with the older name used only when that one is
        // absent.
        if (!state.pTotalMem) state.pTotalMem = dlsym(state.hLibrary, "cuDeviceTotalMem");
        state.pGetCount = dlsym(state.hLibrary, "cuDeviceGetCount");
        state.pGetName = dlsym(state.hLibrary, "cuDeviceGetName");
        if (!state.pInit || !state.pTotalMem || !state.pGetCount || !state.pGetName)
            return 0; // and every later call: nothing was resolved
        state.bResolved = true;
    }

    int nCount = 0;
    if (AsFunction<CuInitFn>(state.pInit)(0) != 0 ||
        AsFunction<CuDeviceGetCountFn>(state.pGetCount)(&nCount) != 0)
        return 0;
    const int NAME_BYTES = 255;
    for (int i = 0; i < nCount; ++i) {
        unsigned long long nBytes = 0;
        // One byte longer than the size passed to the driver and zero-filled, so the name ends in
        // a null even if all 255 bytes are written.
        char szName[NAME_BYTES + 1] = {};
        if (AsFunction<CuDeviceTotalMemFn>(state.pTotalMem)(&nBytes, i) != 0 ||
            AsFunction<CuDeviceGetNameFn>(state.pGetName)(szName, NAME_BYTES, i) != 0)
            return 0;
        names.push_back(szName);
        memoryMB.push_back(static_cast<double>(nBytes) / 1048576.0);
    }
    // Must be set once the library is closed: the entry pointers kept in the state are then stale,
    // and the check at the top keeps later calls from using them. A successful count of 0 is
    // remembered too.
    state.bListed = true;
    state.nCount = nCount;
    dlclose(state.hLibrary);
    state.hLibrary = nullptr;
    state.bOpened = false;
    return nCount;
}

int GetCUDADeviceCount() {
    // Static, so the listing survives between calls and a successful one fills the vectors once.
    static CudaDriverState state;
    return ListCUDADevices(state, "libcuda.so", m_arCUDA_Name, m_arCUDA_Memory);
}

bool isApp64() {
    return sizeof(void*) == 8;
}

bool isCPU64() {
    // A 64-bit process can run only on a 64-bit processor, so the external command is left to
    // builds with narrower pointers.
    if (isApp64()) return true;
    FILE* pipe = popen("getconf LONG_BIT", "r");
    if (!pipe) return false;
    char szOut[16] = {};
    // Compares two characters only, because fgets keeps the line end after the number.
    const bool b64 = fgets(szOut, sizeof(szOut), pipe) && strncmp(szOut, "64", 2) == 0;
    pclose(pipe);
    return b64;
}
} // namespace os

void msleep(unsigned int nMs) {
    os::msleep(nMs);
}

bool isApp64() {
    return os::isApp64();
}

bool isCPU64() {
    return os::isCPU64();
}

bool isWine() {
    return false;
}
