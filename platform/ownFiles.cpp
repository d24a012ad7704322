#include "platform/ownFiles.h"

#include <fcntl.h>

namespace platform {

namespace {

// The standard library keeps the descriptor in a protected member of the
// buffer; a member pointer formed in a derived class reaches it.
struct filebufAccess : std::filebuf {
    static int descriptorOf(std::filebuf& file) { return (file.*(&filebufAccess::_M_file)).fd(); }
};

} // namespace

bool keepFromChildren(std::filebuf& file) {
    if (!file.is_open())
        return false;
    const int fd = filebufAccess::descriptorOf(file);
    if (fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

} // namespace platform
