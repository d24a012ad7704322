/*
 * Both queries walk the list that getifaddrs allocates and release it before they return; a failed
 * call reads as no networks or no interface up. The list has an entry per address, so an interface
 * with two IPv4 addresses gives two networks.
 */
#include "platform/networkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

namespace {

std::string dotted(const sockaddr* a) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a);
    return inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) ? std::string(text) : std::string();
}

} // namespace

std::vector<ipv4Network_t> localIpv4Networks() {
    std::vector<ipv4Network_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address can have a null ifa_addr, so that is tested before the
        // family.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        ipv4Network_t n;
        n.interfaceName = i->ifa_name ? i->ifa_name : "";
        n.address = dotted(i->ifa_addr);
        n.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        // The field shares its storage with a point-to-point peer's address; the flag tells which
        // it is.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr && i->ifa_broadaddr->sa_family == AF_INET)
            n.broadcast = dotted(i->ifa_broadaddr);
        out.push_back(std::move(n));
    }
    freeifaddrs(list);
    return out;
}

bool nonLoopbackInterfaceUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (const ifaddrs* i = list; i && !up; i = i->ifa_next)
        up = (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return up;
}

int datagramFullLengthFlag() {
    return MSG_TRUNC;
}

} // namespace platform
