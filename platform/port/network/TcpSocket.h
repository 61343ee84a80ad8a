// A TCP connection that never blocks, over the system's own sockets (BSD
// sockets; Winsock on Windows, loaded only when a connection is first
// made: SocketCalls.h).
#ifndef PORT_TCPSOCKET_H
#define PORT_TCPSOCKET_H

#include "Failure.h"
#include "Resolution.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace network {

class TcpSocket
{
public:
    enum class Progress { Connecting, Connected, Failed };

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    // Starts to connect, giving up any connection there was.
    Progress connect(const SocketAddress &address);
    // Where a connect that was started has got to now.
    Progress progress();
    // Waits up to the time given until the connection can be read, or a
    // connect started has ended; for the one call that may wait.
    void wait(std::chrono::milliseconds time);

    // What has arrived, up to size bytes, into bytes; got is 0 when nothing
    // has. False when the connection has ended (error()).
    bool receive(std::uint8_t *bytes, std::size_t size, std::size_t &got);
    // Sends what the system takes now; sent says how much. False when the
    // connection has ended.
    bool send(const char *bytes, std::size_t size, std::size_t &sent);

    void close();
    bool isOpen() const;
    // Why it failed or ended.
    const Failure &error() const { return error_; }

private:
    void failed(int code);

    std::intptr_t handle_ = -1;
    bool connecting_ = false;
    Failure error_;
};

} // namespace network

#endif
