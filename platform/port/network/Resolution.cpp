/*
 * Copies one resolver entry into a fixed 128-byte SocketAddress, skipping any longer entry rather
 * than cutting it short.
 */
#include "Resolution.h"

#include <cstring>

namespace network {

void Resolution::add(const void *address, std::size_t length)
{
    SocketAddress entry;
    if (length > entry.bytes.size())
        return;
    std::memcpy(entry.bytes.data(), address, length);
    entry.length = static_cast<int>(length);
    addresses.push_back(entry);
}

} // namespace network
