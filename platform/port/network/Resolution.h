// The addresses a host name stands for, as the system's resolver gives
// them (SocketCalls.h resolves).
#ifndef PORT_RESOLUTION_H
#define PORT_RESOLUTION_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace network {

// One address to connect to, as the system's resolver gives it.
struct SocketAddress
{
    std::array<unsigned char, 128> bytes{}; // a sockaddr_in or sockaddr_in6
    int length = 0;
};

struct Resolution
{
    std::vector<SocketAddress> addresses;
    bool notKnown = false; // the name is known to no resolver
    std::string problem;   // why there are none

    // One entry of the resolver's answer, a sockaddr of length bytes;
    // one larger than any address is left out.
    void add(const void *address, std::size_t length);
};

} // namespace network

#endif
