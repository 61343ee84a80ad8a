// A host name resolved within a time: the system's resolver can block for
// far longer (a DNS server that does not answer), so it runs in a thread
// of its own, and the caller waits for it no longer than the time it has.
// A resolution that is still running then is left to end by itself and
// its answer dropped; while maxAbandoned are so left, no further one is
// started, so that memory and threads stay bounded whatever the network
// does.
#ifndef PORT_BOUNDEDRESOLUTION_H
#define PORT_BOUNDEDRESOLUTION_H

#include "Resolution.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace network {

using Resolver = Resolution (*)(const std::string &host, std::uint16_t port, bool numeric);

constexpr int maxAbandoned = 4;

struct BoundedResolution
{
    Resolution resolution;
    bool timedOut = false; // no answer in time, or too many still running
};

BoundedResolution resolveWithin(const std::string &host, std::uint16_t port,
                                std::chrono::steady_clock::time_point deadline, Resolver resolver);

} // namespace network

#endif
