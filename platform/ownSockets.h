#pragma once
// Sockets the program keeps to itself: opened close-on-exec in the same call
// that makes them, so that no program a command, a library or the station
// starts holds one (a bound port stays the station's), not even one started
// by another thread between the socket's making and a later mark.
#include <asio.hpp>

#include <cerrno>

namespace platform {

// A socket descriptor that no child process inherits; -1 with errno set.
int openOwnSocketDescriptor(int family, int type, int protocol);
// Negative descriptors are ignored.
void closeOwnSocketDescriptor(int fd);

// Opens the socket (which must be closed) for the protocol as asio's own
// open does, on such a descriptor.
template <class socket_t>
void openOwnSocket(socket_t& socket, const typename socket_t::protocol_type& protocol, asio::error_code& error) {
    const int fd = openOwnSocketDescriptor(protocol.family(), protocol.type(), protocol.protocol());
    if (fd < 0) {
        error = asio::error_code(errno, asio::system_category());
        return;
    }
    socket.assign(protocol, fd, error);
    if (error)
        closeOwnSocketDescriptor(fd);
}

} // namespace platform
