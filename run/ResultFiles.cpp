// Files written whole under temporary names and put in place by renaming.
#include "run/ResultFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Print.h"
#include "tracefiles/SdsPC.h"

namespace {

const char* const kSideFiles[] = {".inf", ".cr0", ".cr2"};

bool IsRegularFile(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A unique name beside name, made as an empty file (open descriptor in fd).
std::string CreateUnique(const std::string& name, int& fd) {
    const size_t slash = name.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string base = name.substr(start);
    const size_t dot = base.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : base.substr(dot);
    const std::string stem = base.substr(0, base.size() - extension.size());
    std::string pattern = name.substr(0, start) + ".part-" + stem + "-XXXXXX" + extension;
    fd = mkstemps(&pattern[0], static_cast<int>(extension.size()));
    if (fd < 0) {
        u_Error("Error! No temporary file can be made beside '%s': %s.\n", name.c_str(),
                std::strerror(errno));
        return "";
    }
    // The file becomes a result: the permissions of any new file, not the
    // private ones of a temporary file. No other thread creates files meanwhile.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return pattern;
}

// Puts the file's contents on disk, so that a crash after its rename into
// place cannot leave a short file under the final name. 0, or the errno.
int FlushToDisk(const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) return errno;
    // The data and the size; timestamps need not reach the disk first.
    const int error = fdatasync(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
}

bool CopyContents(const std::string& from, int to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    char buffer[1 << 16];
    bool ok = true;
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
        ok = write(to, buffer, n) == static_cast<ssize_t>(n);
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    return ok;
}

} // namespace

std::unique_ptr<float[]> LoadAllTraces(CSdsPC& file, const char* name, CSizeN& size, CRectR& rect) {
    if (!file.OnOpen(name, 0, 0, 1.0)) return nullptr;
    return std::unique_ptr<float[]>(file.GetDataBuferSimple(size, rect));
}

std::string MakeTempBeside(const std::string& name) {
    int fd = -1;
    const std::string temp = CreateUnique(name, fd);
    if (fd >= 0) close(fd);
    return temp;
}

bool SaveFileThrough(const std::string& name, const std::string& temp, float* data, const CRectR& rect,
                     const CSizeN& size, SDS_TRACEINFO* info, DATAUNIT unit) {
    CSdsPC file;
    errno = 0;
    bool saved = file.OnSave(temp.c_str(), data, rect, size, 0, 0, false, info, unit);
    int error = saved ? 0 : errno;
    file.Clear();
    if (saved) {
        error = FlushToDisk(temp);
        saved = error == 0;
    }
    if (saved) {
        for (const char* side : kSideFiles)
            std::remove(CSdsPC::SideFileName(name.c_str(), side).GetString());
        saved = std::rename(temp.c_str(), name.c_str()) == 0;
        if (!saved) error = errno;
    }
    if (!saved) {
        std::remove(temp.c_str());
        u_Error("Error! The file '%s' cannot be written: %s.\n", name.c_str(),
                error != 0 ? std::strerror(error) : "the trace-file writer failed");
    }
    return saved;
}

void RemoveWithSideFiles(const std::string& name) {
    std::remove(name.c_str());
    std::remove((name + ".cr0").c_str());
    std::remove((name + ".cr2").c_str());
}

bool ReplaceFiles(const std::vector<FileMove>& moves) {
    // Every target that is a file is kept under a second name until all
    // renames have succeeded, so that a failure can put it back.
    std::vector<std::string> kept(moves.size());
    bool ok = true;
    for (size_t i = 0; ok && i < moves.size(); ++i)
        if (IsRegularFile(moves[i].to)) {
            kept[i] = KeepUnderTempName(moves[i].to);
            ok = !kept[i].empty();
        }
    for (size_t i = 0; ok && i < moves.size(); ++i)
        if (const int error = FlushToDisk(moves[i].from)) {
            u_Error("Error! '%s' cannot be written to disk: %s; no file of the set is changed.\n",
                    moves[i].from.c_str(), std::strerror(error));
            ok = false;
        }
    size_t done = 0;
    for (; ok && done < moves.size(); ++done)
        if (std::rename(moves[done].from.c_str(), moves[done].to.c_str()) != 0) {
            u_Error("Error! '%s' cannot be renamed to '%s': %s; no file of the set is changed.\n",
                    moves[done].from.c_str(), moves[done].to.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
    if (!ok) {
        for (size_t i = done; i-- > 0;) {
            if (kept[i].empty()) {
                std::remove(moves[i].to.c_str());
            } else if (std::rename(kept[i].c_str(), moves[i].to.c_str()) == 0) {
                kept[i].clear();
            } else {
                u_Error("Error! '%s' could not be put back; its old contents are in '%s'.\n",
                        moves[i].to.c_str(), kept[i].c_str());
                kept[i].clear();
            }
        }
        for (size_t i = done; i < moves.size(); ++i)
            std::remove(moves[i].from.c_str());
    }
    for (const std::string& k : kept)
        if (!k.empty()) std::remove(k.c_str());
    if (ok)
        for (const FileMove& m : moves)
            for (const char* side : kSideFiles)
                std::remove(CSdsPC::SideFileName(m.to.c_str(), side).GetString());
    return ok;
}

std::string KeepUnderTempName(const std::string& name) {
    int fd = -1;
    const std::string temp = CreateUnique(name, fd);
    if (fd < 0) return "";
    close(fd);
    // A hard link keeps the contents without copying; where the file system
    // has none, the contents are copied.
    if (unlink(temp.c_str()) == 0 && link(name.c_str(), temp.c_str()) == 0) return temp;
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    bool ok = out >= 0 && CopyContents(name, out);
    if (out >= 0) ok = close(out) == 0 && ok;
    if (!ok) {
        if (out >= 0) std::remove(temp.c_str());
        u_Error("Error! The file '%s' cannot be kept under a second name.\n", name.c_str());
        return "";
    }
    return temp;
}
