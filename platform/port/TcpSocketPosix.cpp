/*
 * Resolves host names and makes non-blocking TCP connections with POSIX sockets, keeping the
 * descriptor in handle_ as an intptr_t. connect starts a connection that may still be pending,
 * progress checks it without waiting, and wait sleeps until the socket is ready or the time is up.
 * receive and send never block. Any failure stores a message in error_ and closes the socket, so
 * later calls report failure until connect runs again.
 */
#include "TcpSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace network {

namespace {

// A refused connection gets the shared connectionRefused text, as the Winsock version does for
// WSAECONNREFUSED; other codes get strerror's text.
std::string systemError(int code)
{
    if (code == ECONNREFUSED)
        return connectionRefused;
    return std::strerror(code);
}

int fd(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

Resolution resolve(const std::string &host, std::uint16_t port, bool numeric)
{
    Resolution result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port goes as decimal text with AI_NUMERICSERV, so it is never looked up as a service
    // name; numeric accepts only a literal address, with no name lookup.
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG | (numeric ? AI_NUMERICHOST : 0);
    addrinfo *found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        // Only the not-found kinds of failure set notKnown; a temporary one such as EAI_AGAIN
        // gives just a problem text. EAI_SYSTEM keeps its reason in errno.
        result.notKnown = status == EAI_NONAME || status == EAI_NODATA || status == EAI_FAIL;
        result.problem = status == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(status);
        return result;
    }
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        SocketAddress address;
        // An entry too long for the fixed buffer is skipped, not cut short.
        if (entry->ai_addrlen > address.bytes.size())
            continue;
        std::memcpy(address.bytes.data(), entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<int>(entry->ai_addrlen);
        result.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return result;
}

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::Progress TcpSocket::connect(const SocketAddress &address)
{
    close();
    error_.clear();
    const auto *target = reinterpret_cast<const sockaddr *>(address.bytes.data());
    // SOCK_NONBLOCK makes connect return at once with EINPROGRESS while the handshake runs.
    const int socket = ::socket(target->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0) {
        error_ = systemError(errno);
        return Progress::Failed;
    }
    // Stored before connect so that failed() closes it.
    handle_ = socket;
    // Each request is a few bytes that should go at once.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(socket, target, static_cast<socklen_t>(address.length)) == 0)
        return Progress::Connected;
    if (errno != EINPROGRESS) {
        failed(errno);
        return Progress::Failed;
    }
    connecting_ = true;
    return Progress::Connecting;
}

TcpSocket::Progress TcpSocket::progress()
{
    if (!isOpen())
        return Progress::Failed;
    if (!connecting_)
        return Progress::Connected;
    // A zero timeout only looks. Writable means the connect has ended, well or not; SO_ERROR tells
    // which.
    pollfd entry{fd(handle_), POLLOUT, 0};
    if (::poll(&entry, 1, 0) <= 0)
        return Progress::Connecting;
    int code = 0;
    socklen_t size = sizeof code;
    if (::getsockopt(fd(handle_), SOL_SOCKET, SO_ERROR, &code, &size) != 0)
        code = errno;
    if (code != 0) {
        failed(code);
        return Progress::Failed;
    }
    connecting_ = false;
    return Progress::Connected;
}

void TcpSocket::wait(std::chrono::milliseconds time)
{
    if (!isOpen())
        return;
    // Writable ends a pending connect, and readable means data or an end; the result is not read,
    // so callers then ask progress or receive.
    pollfd entry{fd(handle_), short(connecting_ ? POLLOUT : POLLIN), 0};
    ::poll(&entry, 1, static_cast<int>(time.count()));
}

bool TcpSocket::receive(std::uint8_t *bytes, std::size_t size, std::size_t &got)
{
    got = 0;
    if (!isOpen())
        return false;
    const ssize_t read = ::recv(fd(handle_), bytes, size, MSG_DONTWAIT);
    if (read > 0) {
        got = std::size_t(read);
        return true;
    }
    if (read == 0) {
        error_ = "the server closed the connection";
        close();
        return false;
    }
    // Nothing waiting, or interrupted: true with got 0 means try again later.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return true;
    failed(errno);
    return false;
}

bool TcpSocket::send(const char *bytes, std::size_t size, std::size_t &sent)
{
    sent = 0;
    if (!isOpen())
        return false;
    if (size == 0)
        return true;
    // No SIGPIPE for a connection the server has closed: the program would end.
    const ssize_t written = ::send(fd(handle_), bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    // A partial write leaves sent below size; the caller sends the rest.
    if (written >= 0) {
        sent = std::size_t(written);
        return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return true;
    failed(errno);
    return false;
}

void TcpSocket::close()
{
    // A second call does nothing more, as handle_ is then -1; connect and the destructor both call
    // it.
    if (handle_ >= 0)
        ::close(fd(handle_));
    handle_ = -1;
    connecting_ = false;
}

bool TcpSocket::isOpen() const
{
    return handle_ >= 0;
}

void TcpSocket::failed(int code)
{
    error_ = systemError(code);
    close();
}

} // namespace network
