// Helpers of the fuzz targets.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "fdengine/Calc25D.h"
#include "fdengine/FdGlobals.h"

namespace {
// Fuzz targets share a scratch folder, a packing format that carries several files in one input,
// and a single small plane for recovery tests. The folder is created on first use and removed with
// its contents at normal exit. JoinFuzzInput writes the layout that SplitFuzzInput reads: a
// selector byte, then a four-byte little-endian length and the bytes for each file. Plane and
// buffers live for the whole process, so changes made in one run are visible in the next.
void RemoveScratch() {
    std::error_code error;
    std::filesystem::remove_all(FuzzScratchDir(), error);
}
} // namespace

const char* const kFuzzTraceNames[3] = {"f.rec", "f.sgy", "f.qvf"};

const std::string& FuzzScratchDir() {
    // Never destroyed: the exit handler that removes the folder still needs the name.
    static const std::string* dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/sim25d_fuzz_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        // mkdtemp overwrites the X characters in place and needs a writable, terminated string.
        name.push_back(0);
        if (!mkdtemp(name.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(RemoveScratch);
        return new std::string(name.data());
    }();
    return *dir;
}

std::string FuzzScratchPath(const std::string& name) {
    return FuzzScratchDir() + "/" + name;
}

bool FuzzWriteFile(const std::string& path, const std::string& bytes) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose comes first so the file is closed even after a failed write; it also reports errors
    // from flushing buffered data.
    return std::fclose(fp) == 0 && ok;
}

void FuzzQuietConsole() {
    if (std::getenv("SIM25D_FUZZ_VERBOSE")) return;
    // Text still buffered would otherwise end up in /dev/null. Stderr is left alone.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

FuzzParts SplitFuzzInput(const uint8_t* data, size_t size, int count) {
    FuzzParts parts;
    parts.files.resize(count);
    parts.present.assign(count, false);
    if (size == 0) return parts;
    parts.selector = data[0];
    size_t at = 1;
    // at never exceeds size, so the subtraction cannot wrap; one to three leftover bytes are
    // ignored.
    for (int i = 0; i < count && size - at >= 4; ++i) {
        uint32_t length = 0;
        for (int b = 0; b < 4; ++b)
            length |= uint32_t(data[at + b]) << (8 * b);
        at += 4;
        // This length marks an absent file, whereas length 0 gives a present but empty one.
        if (length == 0xFFFFFFFFu) continue;
        // A length beyond the input is clamped: 100 with 7 bytes left takes 7.
        const size_t take = length < size - at ? length : size - at;
        parts.files[i].assign(reinterpret_cast<const char*>(data + at), take);
        parts.present[i] = true;
        at += take;
    }
    return parts;
}

// Selector 2 and one file "ab" give the bytes 02 02 00 00 00 61 62. A null pointer writes only the
// absent marker.
std::string JoinFuzzInput(uint8_t selector, const std::vector<const std::string*>& files) {
    std::string input(1, static_cast<char>(selector));
    for (const std::string* file : files) {
        const uint32_t length = file ? static_cast<uint32_t>(file->size()) : 0xFFFFFFFFu;
        for (int b = 0; b < 4; ++b)
            input.push_back(static_cast<char>((length >> (8 * b)) & 0xFF));
        if (file) input += *file;
    }
    return input;
}

// A failed allocation is remembered as null and not retried. g_bUsePML stays false afterwards.
CCalc25D* FuzzRecoveryPlane() {
    static CCalc25D* plane = [] {
        g_bUsePML = false;
        CCalc25D* calc = new CCalc25D(3, 2, 1e-3f, 10.0f, 10.0f);
        calc->m_bAttenuation = false;
        calc->m_dK2 = 0.00125;
        if (!calc->AllocateMemory()) {
            delete calc;
            return static_cast<CCalc25D*>(nullptr);
        }
        return calc;
    }();
    return plane;
}

float** FuzzRecoveryBuffers() {
    static float values[CCalc25D::kRecoveryArrays][kFuzzRecoveryCount];
    static float* buffers[CCalc25D::kRecoveryArrays];
    // The pointers are reset on each call, but the values are not cleared.
    for (int i = 0; i < CCalc25D::kRecoveryArrays; ++i)
        buffers[i] = values[i];
    return buffers;
}

std::string FuzzRecoveryName() {
    char path[CCalc25D::kRecoveryPathSize];
    CCalc25D* plane = FuzzRecoveryPlane();
    if (!plane || !plane->RecoveryFilePath(kFuzzRecoveryShot, FuzzScratchDir().c_str(), path)) return "";
    return path;
}
