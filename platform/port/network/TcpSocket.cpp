/*
 * Holds one socket handle through connect, progress, wait, receive and send. connecting_ says
 * whether a background connect is still under way, and error_ keeps why the connection last failed
 * or ended. Callers connect, call progress() until it says Connected (waiting in between), and
 * then receive and send. After any Failed or false result the socket is closed. Where the failure
 * is new, error() holds its reason.
 */
#include "TcpSocket.h"

#include "SocketCalls.h"

namespace network {

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::Progress TcpSocket::connect(const SocketAddress &address)
{
    // Closing first releases any earlier handle and resets connecting_. Clearing error_ stops an
    // old reason from carrying over to this attempt.
    close();
    error_ = {};
    int code = 0;
    handle_ = sockets::open(address, code);
    if (handle_ == sockets::none) {
        error_ = sockets::failure(code);
        return Progress::Failed;
    }
    code = sockets::connect(handle_, address);
    // The connect completed at once, so connecting_ stays false and progress() will report
    // Connected straight away.
    if (code == 0)
        return Progress::Connected;
    if (!sockets::inProgress(code)) {
        failed(code);
        return Progress::Failed;
    }
    connecting_ = true;
    return Progress::Connecting;
}

TcpSocket::Progress TcpSocket::progress()
{
    // A closed socket, whether it failed or was never opened, reports Failed.
    if (!isOpen())
        return Progress::Failed;
    if (!connecting_)
        return Progress::Connected;
    int code = 0;
    switch (sockets::connectResult(handle_, code)) {
    case sockets::Connect::Pending:
        return Progress::Connecting;
    case sockets::Connect::Failed:
        failed(code);
        return Progress::Failed;
    case sockets::Connect::Done:
        break;
    }
    connecting_ = false;
    return Progress::Connected;
}

void TcpSocket::wait(std::chrono::milliseconds time)
{
    if (isOpen())
        sockets::wait(handle_, connecting_, time);
}

bool TcpSocket::receive(std::uint8_t *bytes, std::size_t size, std::size_t &got)
{
    got = 0;
    if (!isOpen())
        return false;
    int code = 0;
    const long read = sockets::receive(handle_, bytes, size, code);
    if (read > 0) {
        got = std::size_t(read);
        return true;
    }
    // A read of 0 is the server's orderly end, recorded as ServerClosed with no text.
    if (read == 0) {
        error_ = {Failure::Kind::ServerClosed, {}};
        close();
        return false;
    }
    // A would-block returns true with got left at 0. The caller tells "nothing yet" from "ended"
    // by the return value alone.
    if (sockets::wouldBlock(code))
        return true;
    failed(code);
    return false;
}

bool TcpSocket::send(const char *bytes, std::size_t size, std::size_t &sent)
{
    sent = 0;
    if (!isOpen())
        return false;
    // Returning here avoids a system call for an empty write.
    if (size == 0)
        return true;
    int code = 0;
    const long written = sockets::send(handle_, bytes, size, code);
    // written may be less than size; sent tells the caller where to resume, and 0 with true means
    // the system took nothing this time.
    if (written >= 0) {
        sent = std::size_t(written);
        return true;
    }
    if (sockets::wouldBlock(code))
        return true;
    failed(code);
    return false;
}

void TcpSocket::close()
{
    if (handle_ != sockets::none)
        sockets::close(handle_);
    // Reset even if already none, so close() can be called any number of times.
    handle_ = sockets::none;
    connecting_ = false;
}

bool TcpSocket::isOpen() const
{
    return handle_ != sockets::none;
}

void TcpSocket::failed(int code)
{
    // The failure is read from the code before close(), which does not change error_.
    error_ = sockets::failure(code);
    close();
}

} // namespace network
