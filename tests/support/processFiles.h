#pragma once
// Another process's files under /proc, read as a process that may end at any
// moment: between the open and the read the files of an ended process fail
// with ESRCH, which a C++ file stream turns into an exception thrown out of
// its buffer. Here a file that cannot be opened or read whole means the
// process has ended (or never was). Plain system calls: the tests poll them.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kvTest {

// The whole text of /proc/<pid>/<name>; none once the process has ended.
inline std::optional<std::string> processFile(pid_t pid, const char* name) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/%s", static_cast<long>(pid), name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, size_t(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ::close(fd);
        if (got < 0)
            return std::nullopt;
        return text;
    }
}

// Where the link /proc/<pid>/<name> points; none once the process has ended.
inline std::optional<std::string> processLink(pid_t pid, const char* name) {
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "/proc/%ld/%s", static_cast<long>(pid), name);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path, target, sizeof target);
    if (length < 0)
        return std::nullopt;
    return std::string(target, size_t(length));
}

// Whether the process has ended: gone, or a zombie nobody has waited for yet.
inline bool processEnded(pid_t pid) {
    const std::optional<std::string> status = processFile(pid, "status");
    return !status || status->empty() || status->find("State:\tZ") != std::string::npos;
}

// The descriptors of the process, each with where it is open ("<n>" and the
// target); none once the process has ended.
inline std::optional<std::vector<std::pair<std::string, std::string>>> processDescriptors(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/fd", static_cast<long>(pid));
    DIR* folder = ::opendir(path);
    if (!folder)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> found;
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            whole = errno == 0;
            break;
        }
        const std::string number = entry->d_name;
        if (number == "." || number == "..")
            continue;
        const std::string link = "fd/" + number;
        const std::optional<std::string> target = processLink(pid, link.c_str());
        // A descriptor closed meanwhile is no longer held; a process that ended holds none.
        if (target)
            found.emplace_back(number, *target);
    }
    ::closedir(folder);
    if (!whole || processEnded(pid))
        return std::nullopt;
    return found;
}

} // namespace kvTest
