#pragma once
// Programs of the build started as a user starts them, in a folder of the
// test, on the offscreen display; what they print goes to a file. The test
// waits for them with waitChild (childWait.h).
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace kvTest {

// args[0] is the program's path. The process id; -1 when it could not be started.
inline pid_t startProgram(std::vector<std::string> args, const std::filesystem::path& folder,
                          const std::filesystem::path& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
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
// command line holds every one of the words.
inline std::vector<pid_t> processesIn(const std::filesystem::path& folder,
                                      const std::vector<std::string>& words = {}) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid())
            continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "cwd", linkError) != folder || linkError)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string line = text.str();
        for (char& c : line)
            if (c == '\0')
                c = ' ';
        bool all = true;
        for (const auto& w : words)
            all = all && line.find(w) != std::string::npos;
        if (all)
            found.push_back(std::stoi(name));
    }
    return found;
}

} // namespace kvTest
