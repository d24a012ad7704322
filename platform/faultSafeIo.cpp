/*
 * Keeps a duplicate of a given descriptor and sends fault text to it with plain system calls.
 * takeFaultOutput stores the duplicate's number with the device and inode of its file, and both
 * error text writers ask faultOutput, which checks that identity again before choosing a
 * descriptor. Those three values are atomics, so writers take no lock; a mutex only orders the
 * takers. The file helpers further down use none of this state.
 */
#include "platform/faultSafeIo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The fault path's own descriptor and the file it was taken from.
std::atomic<int> g_output{-1};
std::atomic<uint64_t> g_outputDevice{0};
std::atomic<uint64_t> g_outputInode{0};

// Device and inode together identify a file. A closed number makes fstat fail, which counts as a
// different file.
bool isOutputFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && uint64_t(st.st_dev) == g_outputDevice.load() &&
           uint64_t(st.st_ino) == g_outputInode.load();
}

bool writeAll(int fd, std::string_view text) {
    if (fd < 0)
        return false;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

bool takeFaultOutput(int fd) {
    static std::mutex taking;
    const std::lock_guard guard(taking);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    int own = g_output.load();
    if (own == fd) {
        // Already the copy itself.
    } else if (own >= 0) {
        // In place: the copy's number never becomes free for another open.
        if (::dup3(fd, own, O_CLOEXEC) < 0)
            return false;
    } else {
        // The lowest number allowed is 3, so the copy cannot land on a standard stream that
        // happens to be closed.
        own = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (own < 0)
            return false;
    }
    g_outputDevice.store(uint64_t(st.st_dev));
    g_outputInode.store(uint64_t(st.st_ino));
    // Stored last: until the first copy's number is visible, faultOutput returns before it
    // compares the identity.
    g_output.store(own);
    return true;
}

int faultOutput() {
    const int own = g_output.load();
    if (own < 0)
        return STDERR_FILENO;
    // Something may have closed the copy and opened another file on its number.
    if (isOutputFile(own))
        return own;
    if (isOutputFile(STDERR_FILENO))
        return STDERR_FILENO;
    return -1;
}

void writeErrorText(std::string_view text) {
    writeAll(faultOutput(), text);
}

void writeErrorTextIfReady(std::string_view text) {
    const int fd = faultOutput();
    if (fd < 0)
        return;
    while (!text.empty()) {
        // Ready: a write of up to PIPE_BUF bytes goes through at once.
        pollfd ready{fd, POLLOUT, 0};
        // The zero timeout makes poll return at once. A pipe without a reader can show POLLOUT
        // beside POLLERR, and writing to it would raise SIGPIPE.
        if (::poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0 ||
            (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        // With a PIPE_BUF of 4096, a text of 5000 bytes goes out as 4096 and then 904, each after
        // its own poll.
        const ssize_t n = ::write(fd, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

bool writeWholeFile(const char* path, std::string_view text) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text);
    // close stands first so that it runs even after a failed write.
    return ::close(fd) == 0 && written;
}

size_t readFileStart(const char* path, char* buffer, size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd, buffer + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or an error keeps the bytes read so far; no terminator is added.
        if (n <= 0)
            break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    return used;
}

bool removeFile(const char* path) {
    return ::unlink(path) == 0;
}

void flushFreeStandardStreams() {
    for (FILE* stream : {stdout, stderr}) {
        if (::ftrylockfile(stream) != 0)
            continue;
        ::fflush_unlocked(stream);
        ::funlockfile(stream);
    }
}

} // namespace platform
