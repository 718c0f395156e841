// The lock file of a task folder and the test for a stale lock.
#include "run/FolderLock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "foundation/Os.h"
#include "foundation/Print.h"

const char* const kFolderLockFileName = "sim25d.lock";

namespace {

std::string ThisHost() {
    char host[257] = "";
    if (os::GetHostName(host, 256) != 0) return "unknown";
    host[256] = '\0';
    return host;
}

std::string LockText(const FolderLockHolder& h) {
    std::ostringstream text;
    text << "pid " << h.pid << "\nhost " << h.host << "\nstarted " << h.started << "\n";
    return text.str();
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates path with text, failing when path exists. The text goes to a
// private name first and is linked into place, so that no other run ever
// reads a lock file that is not yet written.
bool CreateExclusive(const std::string& path, const std::string& text, int& error) {
    // Named by host and process: runs on hosts that share the folder never
    // write the same private file.
    const std::string temp = path + "." + ThisHost() + "." + std::to_string(getpid()) + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const bool written = WriteWhole(fd, text);
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        error = errno ? errno : EIO;
        unlink(temp.c_str());
        return false;
    }
    const bool linked = link(temp.c_str(), path.c_str()) == 0;
    error = linked ? 0 : errno;
    unlink(temp.c_str());
    if (linked || (error != EPERM && error != ENOTSUP && error != ENOSYS)) return linked;
    // A file system without hard links: exclusive creation, then the text.
    const int direct = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (direct < 0) {
        error = errno;
        return false;
    }
    const bool whole = WriteWhole(direct, text);
    if (close(direct) != 0 || !whole) {
        error = errno ? errno : EIO;
        unlink(path.c_str());
        return false;
    }
    error = 0;
    return true;
}

} // namespace

bool ParseFolderLock(const std::string& text, FolderLockHolder& holder) {
    std::istringstream lines(text);
    std::string key;
    bool pid = false, host = false;
    FolderLockHolder h;
    while (lines >> key) {
        if (key == "pid")
            pid = static_cast<bool>(lines >> h.pid) && h.pid > 0;
        else if (key == "host")
            host = static_cast<bool>(lines >> h.host);
        else if (key == "started")
            lines >> h.started;
        else
            return false;
    }
    if (!pid || !host) return false;
    holder = h;
    return true;
}

namespace {

// The fields of /proc/{pid}/stat from the third (the state) on; false when
// the process does not exist here.
bool ProcessStatFields(long pid, std::vector<std::string>& fields) {
    std::string stat;
    if (!ReadText("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
    // The command name in parentheses may hold blanks: count from its end.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(stat.substr(close + 1));
    fields.clear();
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return !fields.empty();
}

} // namespace

unsigned long long ProcessStartTicks(long pid) {
    std::vector<std::string> fields;
    // The start time is field 22, the state field 3.
    if (!ProcessStatFields(pid, fields) || fields.size() < 20) return 0;
    return std::strtoull(fields[19].c_str(), nullptr, 10);
}

bool FolderLockIsLive(const FolderLockHolder& holder, const std::string& hostName) {
    if (holder.host != hostName) return true;
    if (kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH) return false;
    std::vector<std::string> fields;
    if (!ProcessStatFields(holder.pid, fields)) return true;
    // A killed process that its parent has not yet reaped holds no folder.
    if (fields[0] == "Z" || fields[0] == "X") return false;
    const unsigned long long started =
        fields.size() >= 20 ? std::strtoull(fields[19].c_str(), nullptr, 10) : 0;
    // A process number taken by a later process: the lock's process is gone.
    return holder.started == 0 || started == 0 || started == holder.started;
}

CFolderLock::CFolderLock(std::string path) : m_path(std::move(path)) {}

CFolderLock::~CFolderLock() {
    Release();
}

bool CFolderLock::Acquire() {
    FolderLockHolder self;
    self.pid = getpid();
    self.host = ThisHost();
    self.started = ProcessStartTicks(self.pid);
    const std::string text = LockText(self);
    // A second pass follows the removal of a stale lock.
    for (int pass = 0; pass < 2; ++pass) {
        int error = 0;
        if (CreateExclusive(m_path, text, error)) {
            m_text = text;
            return true;
        }
        if (error != EEXIST) {
            u_Error("Error! The lock file '%s' cannot be made in the task folder: %s.\n", m_path.c_str(),
                    std::strerror(error));
            return false;
        }
        std::string held;
        FolderLockHolder holder;
        if (!ReadText(m_path, held) || !ParseFolderLock(held, holder)) {
            u_Error(
                "Error! The task folder holds a lock file '%s' that is not a run's; remove it when no run "
                "works in this folder.\n",
                m_path.c_str());
            return false;
        }
        if (FolderLockIsLive(holder, self.host)) {
            if (holder.host == self.host)
                u_Error(
                    "Error! Another run (process %ld on this host) works in this folder; its lock file is "
                    "'%s'. Wait for it to end or run in another folder.\n",
                    holder.pid, m_path.c_str());
            else
                u_Error(
                    "Error! A run of process %ld on host '%s' holds this folder (lock file '%s'). A run on "
                    "another host cannot be checked from here: remove the lock file only when that run "
                    "has ended.\n",
                    holder.pid, holder.host.c_str(), m_path.c_str());
            return false;
        }
        // The stale file is first moved aside and checked, so that a run that
        // replaced it meanwhile does not lose its lock.
        const std::string aside = m_path + "." + std::to_string(self.pid) + ".stale";
        if (std::rename(m_path.c_str(), aside.c_str()) != 0) {
            if (errno == ENOENT) continue;
            u_Error("Error! The stale lock file '%s' cannot be removed: %s.\n", m_path.c_str(),
                    std::strerror(errno));
            return false;
        }
        std::string moved;
        if (!ReadText(aside, moved) || moved != held) {
            if (link(aside.c_str(), m_path.c_str()) != 0)
                u_Error("Error! The lock file of another run is left as '%s'.\n", aside.c_str());
            else
                unlink(aside.c_str());
            break;
        }
        unlink(aside.c_str());
        u_Warning("Warning! The lock file '%s' of process %ld, which no longer runs, is removed.\n",
                  m_path.c_str(), holder.pid);
    }
    u_Error("Error! Another run took the lock file '%s' of this folder first.\n", m_path.c_str());
    return false;
}

void CFolderLock::Release() {
    if (m_text.empty()) return;
    std::string now;
    if (ReadText(m_path, now) && now == m_text) unlink(m_path.c_str());
    m_text.clear();
}
