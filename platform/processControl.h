#pragma once
// Running the application process from the launcher, and the lock that keeps
// one launcher per working folder.
#include <string>
#include <vector>

namespace platform {

// An exclusive, non-blocking lock on a file, held until destroyed. The
// descriptor is not inherited by child processes, so the lock ends with its
// holder. The file is created when missing and never deleted.
class exclusiveFileLock {
public:
    exclusiveFileLock() = default;
    ~exclusiveFileLock();
    exclusiveFileLock(const exclusiveFileLock&) = delete;
    exclusiveFileLock& operator=(const exclusiveFileLock&) = delete;

    // False when another holder has it or the file cannot be opened.
    bool acquire(const std::string& path);
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Runs argv[0] with the argument vector and waits for it. The exit code; 128 +
// signal number when a signal ended it; -1 when it could not be started or
// waited for. While it waits, a termination request to this process (SIGTERM,
// SIGINT, SIGHUP) is passed on to the child, so that it can end in order and
// this process stays until it has.
int runProcessAndWait(const std::vector<std::string>& argv);

} // namespace platform
