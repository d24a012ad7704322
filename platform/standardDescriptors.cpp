#include "platform/standardDescriptors.h"

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool identity(int fd, uint64_t& device, uint64_t& inode) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    device = uint64_t(st.st_dev);
    inode = uint64_t(st.st_ino);
    return true;
}

void join(std::string& words, const std::string& more) {
    if (!words.empty())
        words += ", ";
    words += more;
}

} // namespace

standardDescriptors standardDescriptors::current() {
    standardDescriptors now;
    for (int fd = 0; fd < 3; ++fd) {
        saved_t& saved = now.saved_[fd];
        if (!identity(fd, saved.device, saved.inode))
            continue;
        saved.copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    return now;
}

standardDescriptors::standardDescriptors(standardDescriptors&& other) noexcept {
    for (int fd = 0; fd < 3; ++fd)
        saved_[fd] = std::exchange(other.saved_[fd], saved_t{});
}

standardDescriptors::~standardDescriptors() {
    for (const saved_t& saved : saved_)
        if (saved.copy >= 0)
            ::close(saved.copy);
}

std::string standardDescriptors::putBack() const {
    std::string changed;
    for (int fd = 0; fd < 3; ++fd) {
        const saved_t& saved = saved_[fd];
        uint64_t device = 0;
        uint64_t inode = 0;
        const bool open = identity(fd, device, inode);
        if (saved.copy < 0) {
            if (open)
                continue;
            // Free before too: filled all the same, so no file lands on it.
            const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null == fd) {
                ::fcntl(fd, F_SETFD, 0); // a standard descriptor is inherited
            } else if (null >= 0) {
                ::dup2(null, fd);
                ::close(null);
            }
            continue;
        }
        if (open && device == saved.device && inode == saved.inode)
            continue;
        join(changed, std::string("fd ") + char('0' + fd) + (open ? " another file" : " closed"));
        ::dup2(saved.copy, fd);
    }
    return changed;
}

} // namespace platform
