#pragma once
// Wakes a test's wait when a program opens, writes or makes a file in one of
// the folders: a program starting in its working folder opens its options and
// logs there long before its window comes up.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace kvTest {

class folderActivity {
public:
    explicit folderActivity(const std::vector<std::filesystem::path>& folders)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& folder : folders)
            if (fd_ >= 0)
                ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
    }
    folderActivity(const folderActivity&) = delete;
    folderActivity& operator=(const folderActivity&) = delete;
    ~folderActivity() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Returns at the next activity (or what came since the last call), at the
    // latest after the bound. Without a watch (fd_ < 0, which poll ignores)
    // it waits the bound: a caller's loop never spins.
    void wait(std::chrono::milliseconds bound) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(bound.count())) > 0) {
            alignas(inotify_event) char events[4096];
            while (::read(fd_, events, sizeof events) > 0) {
            }
        }
    }

private:
    int fd_;
};

} // namespace kvTest
