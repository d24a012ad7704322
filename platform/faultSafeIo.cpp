#include "platform/faultSafeIo.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool writeAll(int fd, std::string_view text) {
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

void writeErrorText(std::string_view text) {
    writeAll(STDERR_FILENO, text);
}

bool writeWholeFile(const char* path, std::string_view text) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text);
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
