#pragma once
// Programs of the build started as a user starts them, in a folder of the
// test, on the offscreen display; what they print goes to a file. The test
// waits for them with waitChild (childWait.h).
#include "support/processFiles.h"
#include "support/programLogs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kvTest {

// args[0] is the program's path. The process id; -1 when it could not be started.
inline pid_t startProgram(std::vector<std::string> args, const std::filesystem::path& folder,
                          const std::filesystem::path& output, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string terminal = output.string();
    posix_spawn_file_actions_addopen(&actions, 1, terminal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args.front().c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The ids of the processes (other than this one) working in the folder whose
// command line holds every one of the words; one that ends while it is looked
// at is left out. Tests poll it every few milliseconds while programs start:
// plain system calls, nothing allocated for a process working elsewhere.
inline std::vector<pid_t> processesIn(const std::filesystem::path& folder,
                                      const std::vector<std::string>& words = {}) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const std::string& wanted = folder.native();
    const pid_t self = ::getpid();
    char link[PATH_MAX];
    char path[64];
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self)
            continue;
        std::snprintf(path, sizeof path, "/proc/%ld/cwd", pid);
        const ssize_t length = ::readlink(path, link, sizeof link);
        if (length < 0 || size_t(length) != wanted.size() ||
            wanted.compare(0, wanted.size(), link, size_t(length)) != 0)
            continue;
        std::optional<std::string> line = processFile(pid_t(pid), "cmdline");
        if (!line)
            continue;
        for (char& c : *line)
            if (c == '\0')
                c = ' ';
        bool all = true;
        for (const auto& w : words)
            all = all && line->find(w) != std::string::npos;
        if (all)
            found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

// How many processes have a command line that holds the text (a zombie has
// none); a process that ends while its line is read counts as gone.
inline size_t processesWith(const std::string& text) {
    size_t count = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return count;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0)
            continue;
        const std::optional<std::string> line = processFile(pid_t(pid), "cmdline");
        if (line && line->find(text) != std::string::npos)
            ++count;
    }
    ::closedir(proc);
    return count;
}

} // namespace kvTest
