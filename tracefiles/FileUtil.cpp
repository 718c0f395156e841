// File helpers of the whole-file writers.
#define _FILE_OFFSET_BITS 64
#include "tracefiles/FileUtil.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Wraps stdio and file-system calls so that failures and null arguments come back as plain
// results. A writer collects the outcome of its writes in a flag and hands it to the finishing
// call, which closes the stream and deletes a failed output. Closing nulls the caller's pointer,
// so closing again does nothing. Further helpers fill a QVF block header, size its data and test
// file names.
bool s_FileExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

long long s_FileSize(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool s_WriteAll(FILE* fp, const void* data, size_t size) {
    return size == 0 || (fp && fwrite(data, 1, size, fp) == size);
}

bool s_ReadAll(FILE* fp, void* data, size_t size) {
    return size == 0 || (fp && fread(data, 1, size, fp) == size);
}

bool s_SeekTo(FILE* fp, long long pos) {
    return fp && pos >= 0 && fseeko(fp, static_cast<off_t>(pos), SEEK_SET) == 0;
}

bool s_CloseFile(FILE*& fp) {
    if (!fp) return true;
    const bool ok = fclose(fp) == 0;
    fp = nullptr;
    return ok;
}

void s_AbandonFile(FILE*& fp, const char* path) {
    s_CloseFile(fp);
    if (path) std::remove(path);
}

bool s_FinishFile(FILE*& fp, const char* path, bool ok) {
    // The close stands left of && so that it runs even when ok is already false.
    ok = s_CloseFile(fp) && ok;
    if (!ok && path) std::remove(path);
    return ok;
}

bool s_TruncateFile(FILE* fp, long long size) {
    if (!fp) return false;
    // Bytes still buffered must reach the file before the cut; written later, they could extend it
    // again.
    fflush(fp);
    return ftruncate(fileno(fp), static_cast<off_t>(size)) == 0;
}

QVF_FILEHEADER s_NewQvfHeader(const char* path) {
    QVF_FILEHEADER h;
    std::memset(&h, 0, sizeof(h));
    std::memcpy(h.szTitle, "Binary. FD-Grid ____", 20);
    std::memcpy(h.szName, "Model", 5);
    std::memcpy(h.szProduct, "BrimcovePro", 11);
    // A path of 16 or more characters fills the field with no terminating zero.
    if (path) std::memcpy(h.szPath, path, strnlen(path, sizeof(h.szPath)));
    h.nOne = 1;
    h.nBlocks = 1;
    h.nBlock = 0;
    return h;
}

long long s_QvfDataBytes(const QVF_FILEHEADER& h) {
    if (h.nComponents < 1) return -1;
    // Computed in double because the product of five counts can overflow 64 bits; a result above
    // 4e18 is reported as -1.
    double bytes = 4.0 * h.nComponents;
    for (int i = 0; i < 4; ++i) {
        if (h.nSize[i] < 1) return -1;
        bytes *= h.nSize[i];
    }
    return bytes > 4.0e18 ? -1 : static_cast<long long>(bytes);
}

bool s_HasExtension(const char* path, const char* ext) {
    const size_t len = path ? std::strlen(path) : 0;
    // The shortest match has five characters, such as a.qvf. Only the path's letters are lowered,
    // so ext must be lower case.
    if (len < 5 || path[len - 4] != '.') return false;
    for (int i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(path[len - 3 + i])) != ext[i]) return false;
    return true;
}
