// A TCP connection that never blocks, over the system's own sockets (BSD
// sockets; Winsock on Windows, loaded only when a connection is first
// made: SocketCalls.h), and the system's name resolution, which may.
#ifndef PORT_TCPSOCKET_H
#define PORT_TCPSOCKET_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace network {

// The error of a connection that the other side refused.
constexpr const char *connectionRefused = "connection refused";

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
};

// Resolves a host (a name, or an address when numeric) and port to the
// addresses to connect to, in the order to try them. Blocks for as long as
// the system's resolver takes; numeric never waits.
Resolution resolve(const std::string &host, std::uint16_t port, bool numeric);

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
    // Why it failed or ended: "connection refused", "the server closed the
    // connection", the system's text otherwise.
    const std::string &error() const { return error_; }

private:
    void failed(int code);

    std::intptr_t handle_ = -1;
    bool connecting_ = false;
    std::string error_;
};

} // namespace network

#endif
