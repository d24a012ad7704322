#pragma once
// The host's IPv4 networks as the interfaces report them, for broadcasts to
// every local network, and the receive flag that makes a datagram receive
// report a datagram's full length when it was cut to the buffer.
#include <string>
#include <vector>

namespace platform {

struct ipv4Network_t {
    std::string interfaceName;
    std::string address;   // dotted
    std::string broadcast; // dotted; empty for an interface without one
    bool loopback = false;
};

// The IPv4 addresses of the interfaces that are up; empty when they cannot be read.
std::vector<ipv4Network_t> localIpv4Networks();

// True when an interface other than loopback is up (any family).
bool nonLoopbackInterfaceUp();

// Flag for a datagram receive: the call answers the datagram's real length
// even when only the buffer's size was stored.
int datagramFullLengthFlag();

} // namespace platform
