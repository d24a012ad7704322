#include "platform/codeFiles.h"
#include "platform/faultSafeIo.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A hexadecimal number at text; advances text past it.
KV_FAULT_PATH uint64_t hexNumber(const char*& text, const char* end) {
    uint64_t value = 0;
    for (; text < end; ++text) {
        const char c = *text;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        value = value * 16 + uint64_t(digit);
    }
    return value;
}

// One line of the mappings list ("start-end perms offset dev inode   path"):
// the path when the range holds the address; 0 otherwise.
KV_FAULT_PATH size_t pathOnLine(const char* line, const char* end, uint64_t address, char* path, size_t size) {
    const char* at = line;
    const uint64_t first = hexNumber(at, end);
    if (at >= end || *at != '-')
        return 0;
    ++at;
    const uint64_t last = hexNumber(at, end);
    if (address < first || address >= last)
        return 0;
    // The path is what follows the fifth field; a mapping of no file has none.
    const char* slash = static_cast<const char*>(std::memchr(at, '/', size_t(end - at)));
    if (slash == nullptr || size_t(end - slash) >= size)
        return 0;
    const size_t length = size_t(end - slash);
    std::memcpy(path, slash, length);
    path[length] = '\0';
    return length;
}

} // namespace

KV_FAULT_PATH size_t mappedFileOf(uint64_t address, char* path, size_t size) {
    if (size == 0)
        return 0;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // One line at a time; a line longer than the buffer (no path is) is passed over.
    char line[4608];
    size_t held = 0;
    bool overlong = false;
    size_t found = 0;
    for (;;) {
        const ssize_t n = ::read(fd, line + held, sizeof line - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        held += size_t(n);
        size_t start = 0;
        for (;;) {
            const char* newline = static_cast<const char*>(std::memchr(line + start, '\n', held - start));
            if (newline == nullptr)
                break;
            if (!overlong)
                found = pathOnLine(line + start, newline, address, path, size);
            overlong = false;
            start = size_t(newline - line) + 1;
            if (found != 0)
                break;
        }
        if (found != 0)
            break;
        std::memmove(line, line + start, held - start);
        held -= start;
        if (held == sizeof line) {
            overlong = true;
            held = 0;
        }
    }
    ::close(fd);
    return found;
}

KV_FAULT_PATH size_t programFileInto(char* path, size_t size) {
    if (size == 0)
        return 0;
    const ssize_t n = ::readlink("/proc/self/exe", path, size - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return size_t(n);
}

} // namespace platform
