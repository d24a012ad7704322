/*
 * Thin wrappers over the system calls; a failed ::socket passes on its -1 and errno.
 */
#include "platform/ownSockets.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

int openOwnSocketDescriptor(int family, int type, int protocol) {
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

void closeOwnSocketDescriptor(int fd) {
    if (fd >= 0)
        ::close(fd);
}

} // namespace platform
