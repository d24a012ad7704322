#include "platform/fileSystem.h"
#include "platform/faultSafeIo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool syncToDisk(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool redirectStandardStream(FILE* stream, const std::string& path) {
    std::fflush(stream);
    const int file = openLogFile(path, true);
    if (file < 0)
        return false;
    const bool ok = ::dup2(file, ::fileno(stream)) >= 0;
    ::close(file);
    // The crash report goes where the program's errors go.
    if (ok && stream == stderr)
        takeFaultOutput(STDERR_FILENO);
    return ok;
}

int openLogFile(const std::string& path, bool truncate) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
}

bool writeAllTo(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int64_t openFileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

void closeFile(int fd) {
    if (fd >= 0)
        ::close(fd);
}

int copyDescriptor(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

FILE* duplicateStream(FILE* stream) {
    std::fflush(stream);
    const int copy = ::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    FILE* out = ::fdopen(copy, "w");
    if (out == nullptr)
        ::close(copy);
    return out;
}

namespace {

bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A name that is a link or no regular file (a device, a pipe) is written
// through as it is: a rename would put a file in the place of the link or the
// device. Only a regular file behind it is made private and emptied first.
bool writeThrough(const std::string& path, const void* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && S_ISREG(st.st_mode))
        ok = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, 0) == 0;
    ok = ok && writeAll(fd, data, size);
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace

bool writePrivateFile(const std::string& path, const void* data, size_t size) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return writeThrough(path, data, size);
    // Written beside the file, flushed and put in its place: a write cut by a
    // bound, a kill or a power cut leaves the old file or none, never a torn
    // one. The fresh name is made without allocating.
    static constexpr char kFresh[] = ".new";
    char fresh[PATH_MAX];
    if (path.size() + sizeof kFresh > sizeof fresh)
        return false;
    std::memcpy(fresh, path.data(), path.size());
    std::memcpy(fresh + path.size(), kFresh, sizeof kFresh);
    const int fd = ::open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // One left by a cut write of an older version may be open to others.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data, size);
    ok = ok && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    ok = ok && ::rename(fresh, path.c_str()) == 0;
    if (!ok)
        ::unlink(fresh);
    return ok;
}

bool createNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails as well when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    return ::unlink(from.c_str()) == 0;
}

bool makeDirectory(const std::string& path, bool ownerOnly) {
    if (::mkdir(path.c_str(), ownerOnly ? 0700 : 0777) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
