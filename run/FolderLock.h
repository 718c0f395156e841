// The lock of a task folder: while a run works in the folder, the file
// "sim25d.lock" there names its process, host and process start, so that a
// second run in the same folder is refused instead of mixing its files with
// the first one's. A lock whose process is gone from this host is stale and
// is taken over.
#pragma once

#include <string>

// Name of the lock file in the task folder (the working directory).
extern const char* const kFolderLockFileName;

// Who holds a lock, as its file says.
struct FolderLockHolder {
    long pid = 0;
    std::string host;
    unsigned long long started = 0; // the process's start, in clock ticks since boot; 0 unknown
};

// What a lock file's text says; false when it is not a lock file's text.
bool ParseFolderLock(const std::string& text, FolderLockHolder& holder);

// Whether holder's process still runs: on this host (hostName) only when a
// process of that number exists and started when the lock says (a reused
// number is another process); a lock of another host cannot be checked from
// here and counts as live.
bool FolderLockIsLive(const FolderLockHolder& holder, const std::string& hostName);

// The start of process pid in clock ticks since boot; 0 when unknown.
unsigned long long ProcessStartTicks(long pid);

class CFolderLock {
  public:
    explicit CFolderLock(std::string path = kFolderLockFileName);
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Takes the lock for this process, replacing a stale lock with a warning.
    // False after a message naming the holder when another run holds it.
    bool Acquire();
    // Removes the lock file when it is still this process's.
    void Release();

  private:
    std::string m_path;
    std::string m_text; // the lock file's text while held; empty otherwise
};
