/*
 * Implements the socket calls over POSIX sockets. It uses getaddrinfo for names, non-blocking
 * close-on-exec sockets with Nagle off, poll for waiting and for checking a background connect,
 * and recv and send that never wait. Each call hands errno back instead of acting on it, and
 * failure() turns a code into a Failure kind. The descriptor travels in the header's
 * std::intptr_t, and fd() narrows it back to an int.
 */
#include "SocketCalls.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace network {

namespace sockets {

Resolution resolve(const std::string &host, std::uint16_t port, bool numeric)
{
    Resolution result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port always arrives as decimal text, hence AI_NUMERICSERV. AI_ADDRCONFIG leaves out
    // families this machine has no address in. AI_NUMERICHOST makes a name fail instead of being
    // looked up, so a numeric resolve never waits on the resolver.
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG | (numeric ? AI_NUMERICHOST : 0);
    addrinfo *found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        // Only these codes mean the name has no address; any other failure, such as EAI_AGAIN,
        // leaves notKnown false.
        result.notKnown = status == EAI_NONAME || status == EAI_NODATA || status == EAI_FAIL;
        // EAI_SYSTEM puts the real cause in errno, which gai_strerror would not describe.
        result.problem = status == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(status);
        return result;
    }
    for (const addrinfo *entry = found; entry; entry = entry->ai_next)
        result.add(entry->ai_addr, entry->ai_addrlen);
    ::freeaddrinfo(found);
    return result;
}

namespace {

int fd(std::intptr_t socket)
{
    return static_cast<int>(socket);
}

} // namespace

std::intptr_t open(const SocketAddress &address, int &error)
{
    const auto *target = reinterpret_cast<const sockaddr *>(address.bytes.data());
    // SOCK_NONBLOCK makes connect return EINPROGRESS rather than wait, and SOCK_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    const int socket = ::socket(target->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0) {
        error = errno;
        return none;
    }
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

int connect(std::intptr_t socket, const SocketAddress &address)
{
    const auto *target = reinterpret_cast<const sockaddr *>(address.bytes.data());
    // A non-blocking connect normally comes back with EINPROGRESS, which inProgress() recognises.
    return ::connect(fd(socket), target, static_cast<socklen_t>(address.length)) == 0 ? 0 : errno;
}

bool inProgress(int error)
{
    return error == EINPROGRESS;
}

Connect connectResult(std::intptr_t socket, int &error)
{
    pollfd entry{fd(socket), POLLOUT, 0};
    // A zero timeout makes this a check, not a wait. The socket turns writable only when the
    // connect has ended, whether it succeeded or failed, so SO_ERROR is read to tell which.
    if (::poll(&entry, 1, 0) <= 0)
        return Connect::Pending;
    socklen_t size = sizeof error;
    // If the option cannot be read, getsockopt's own errno counts as the connect's failure.
    if (::getsockopt(fd(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    return error == 0 ? Connect::Done : Connect::Failed;
}

void wait(std::intptr_t socket, bool connecting, std::chrono::milliseconds time)
{
    // The result of poll is not needed: the caller learns what happened from progress() or
    // receive() afterwards.
    pollfd entry{fd(socket), short(connecting ? POLLOUT : POLLIN), 0};
    ::poll(&entry, 1, static_cast<int>(time.count()));
}

long receive(std::intptr_t socket, std::uint8_t *bytes, std::size_t size, int &error)
{
    const ssize_t read = ::recv(fd(socket), bytes, size, MSG_DONTWAIT);
    error = read < 0 ? errno : 0;
    return long(read);
}

long send(std::intptr_t socket, const char *bytes, std::size_t size, int &error)
{
    // No SIGPIPE for a connection the server has closed: the program would end.
    const ssize_t written = ::send(fd(socket), bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    error = written < 0 ? errno : 0;
    return long(written);
}

bool wouldBlock(int error)
{
    // EINTR is counted with would-block, so an interrupted call is tried again on the next call
    // rather than ending the connection.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

void close(std::intptr_t socket)
{
    ::close(fd(socket));
}

Failure failure(int error)
{
    using Kind = Failure::Kind;
    switch (error) {
    case ECONNREFUSED:
        // Refusal carries no text, since its kind already says it all.
        return {Kind::ConnectionRefused, {}};
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return {Kind::ConnectionLost, std::strerror(error)};
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        return {Kind::HostUnreachable, std::strerror(error)};
    default:
        // Any code not listed above is reported as a NetworkSystem failure with the system's own
        // message.
        return {Kind::NetworkSystem, std::strerror(error)};
    }
}

} // namespace sockets

} // namespace network
