// The system calls behind TcpSocket and the system's name resolution, one
// implementation file per system (SocketCalls_linux.cpp,
// SocketCalls_windows.cpp): each returns the system's error code where it
// fails, and never waits but in wait() and resolve().
#ifndef PORT_SOCKETCALLS_H
#define PORT_SOCKETCALLS_H

#include "Failure.h"
#include "Resolution.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace network::sockets {

constexpr std::intptr_t none = -1;

// Resolves a host (a name, or an address when numeric) and port to the
// addresses to connect to, in the order to try them. Blocks for as long as
// the system's resolver takes; numeric never waits.
Resolution resolve(const std::string &host, std::uint16_t port, bool numeric);

// A non-blocking TCP socket for the address's family, that sends each
// write at once (no Nagle); none, with error, when there is none.
std::intptr_t open(const SocketAddress &address, int &error);
// 0 when connected at once, else the error code.
int connect(std::intptr_t socket, const SocketAddress &address);
// Whether the error of connect() means it goes on in the background.
bool inProgress(int error);
enum class Connect { Pending, Done, Failed };
// Where a background connect has got to; error when it failed.
Connect connectResult(std::intptr_t socket, int &error);
// Waits up to time for the socket to be readable (or, while connecting,
// writable), or to fail.
void wait(std::intptr_t socket, bool connecting, std::chrono::milliseconds time);
// What was read or written, 0 for an orderly end of a read, < 0 with
// error for a failure.
long receive(std::intptr_t socket, std::uint8_t *bytes, std::size_t size, int &error);
long send(std::intptr_t socket, const char *bytes, std::size_t size, int &error);
// Whether the error of receive() or send() means only that nothing can go now.
bool wouldBlock(int error);
void close(std::intptr_t socket);
// What an error code of this system means for the connection: its kind,
// with the system's words where the kind has none of its own. The one
// place the codes are read.
Failure failure(int error);

} // namespace network::sockets

#endif
