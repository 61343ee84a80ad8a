/*
 * Gives the same TCP interface over Winsock, with ws2_32.dll loaded at run time and each function
 * found by name instead of linked. winsock() loads it once; when the library or any function is
 * missing, or WSAStartup fails, resolve and connect report noWinsock and try nothing else. Sockets
 * are made non-blocking with FIONBIO, and progress and wait test them with select. As in the POSIX
 * version, a failure stores error_ and closes the socket.
 */
#include "TcpSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <mutex>

namespace network {

namespace {

// Winsock, loaded when the first connection or name is asked for: a
// program whose port is a device of this machine never loads it.
struct Winsock
{
    // True only when every function was found and WSAStartup succeeded. Other methods use the
    // pointers without checking, but only after isOpen, and only connect stores a handle, after
    // checking ready.
    bool ready = false;
    decltype(&::WSAStartup) startup = nullptr;
    decltype(&::WSAGetLastError) lastError = nullptr;
    decltype(&::socket) socket = nullptr;
    decltype(&::ioctlsocket) ioctl = nullptr;
    decltype(&::setsockopt) setOption = nullptr;
    decltype(&::getsockopt) getOption = nullptr;
    decltype(&::connect) connect = nullptr;
    decltype(&::select) select = nullptr;
    decltype(&::recv) recv = nullptr;
    decltype(&::send) send = nullptr;
    decltype(&::closesocket) close = nullptr;
    decltype(&::getaddrinfo) getAddresses = nullptr;
    decltype(&::freeaddrinfo) freeAddresses = nullptr;
};

template <typename Function>
bool find(HMODULE library, const char *name, Function &function)
{
    // GetProcAddress gives a generic function pointer; going through void (*)() converts it to the
    // exact type of the field. False on an unknown name stops the && chain below at the first
    // miss.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
    return function != nullptr;
}

const Winsock &winsock()
{
    // Stays default, with ready false, unless the whole load succeeds; call_once makes concurrent
    // first callers wait for that one result. The library is not freed, so the pointers stay
    // usable.
    static Winsock loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        HMODULE library = ::LoadLibraryW(L"ws2_32.dll");
        if (!library)
            return;
        Winsock w;
        const bool all = find(library, "WSAStartup", w.startup) && find(library, "WSAGetLastError", w.lastError)
            && find(library, "socket", w.socket) && find(library, "ioctlsocket", w.ioctl)
            && find(library, "setsockopt", w.setOption) && find(library, "getsockopt", w.getOption)
            && find(library, "connect", w.connect) && find(library, "select", w.select)
            && find(library, "recv", w.recv) && find(library, "send", w.send)
            && find(library, "closesocket", w.close) && find(library, "getaddrinfo", w.getAddresses)
            && find(library, "freeaddrinfo", w.freeAddresses);
        WSADATA data{};
        // MAKEWORD(2, 2) asks for Winsock 2.2; startup runs only when all the functions were
        // found.
        if (all && w.startup(MAKEWORD(2, 2), &data) == 0) {
            w.ready = true;
            loaded = w;
        }
    });
    return loaded;
}

// Common connection failures get plain text; any other code, getaddrinfo's included, becomes
// "Winsock error " followed by its number.
std::string systemError(int code)
{
    switch (code) {
    case WSAECONNREFUSED:
        return connectionRefused;
    case WSAECONNRESET:
        return "the connection was reset";
    case WSAECONNABORTED:
        return "the connection was aborted";
    case WSAETIMEDOUT:
        return "the connection timed out";
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
        return "no route to the host";
    default:
        return "Winsock error " + std::to_string(code);
    }
}

// FD_ISSET without the Winsock function behind it, which would bind the
// library to ws2_32.dll when it loads.
bool contains(const fd_set &set, SOCKET socket)
{
    // A Winsock fd_set is a count and an array of sockets, so a linear scan finds a member.
    for (u_int i = 0; i < set.fd_count; ++i) {
        if (set.fd_array[i] == socket)
            return true;
    }
    return false;
}

SOCKET sock(std::intptr_t handle)
{
    return static_cast<SOCKET>(handle);
}

const std::string noWinsock = "Winsock is not there";

} // namespace

Resolution resolve(const std::string &host, std::uint16_t port, bool numeric)
{
    Resolution result;
    const Winsock &w = winsock();
    if (!w.ready) {
        result.problem = noWinsock;
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG | (numeric ? AI_NUMERICHOST : 0);
    addrinfo *found = nullptr;
    const int status = w.getAddresses(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        // getaddrinfo here returns Winsock codes rather than EAI ones; only the not-found kinds
        // set notKnown.
        result.notKnown = status == WSAHOST_NOT_FOUND || status == WSANO_DATA || status == WSANO_RECOVERY;
        result.problem = systemError(status);
        return result;
    }
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        SocketAddress address;
        if (entry->ai_addrlen > address.bytes.size())
            continue;
        std::memcpy(address.bytes.data(), entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<int>(entry->ai_addrlen);
        result.addresses.push_back(address);
    }
    w.freeAddresses(found);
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
    const Winsock &w = winsock();
    if (!w.ready) {
        error_ = noWinsock;
        return Progress::Failed;
    }
    const auto *target = reinterpret_cast<const sockaddr *>(address.bytes.data());
    // Unlike POSIX, the type takes no flags; non-blocking mode is set afterwards.
    const SOCKET socket = w.socket(target->sa_family, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        error_ = systemError(w.lastError());
        return Progress::Failed;
    }
    handle_ = static_cast<std::intptr_t>(socket);
    u_long nonBlocking = 1;
    // With FIONBIO on, connect returns at once with WSAEWOULDBLOCK while the handshake runs; the
    // ioctl and option results are not checked.
    w.ioctl(socket, FIONBIO, &nonBlocking);
    const BOOL on = TRUE;
    w.setOption(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    if (w.connect(socket, target, address.length) == 0)
        return Progress::Connected;
    const int code = w.lastError();
    if (code != WSAEWOULDBLOCK && code != WSAEINPROGRESS) {
        failed(code);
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
    const Winsock &w = winsock();
    // A connect that failed shows as an exception, not as writable.
    fd_set writable, failing;
    FD_ZERO(&writable);
    FD_ZERO(&failing);
    FD_SET(sock(handle_), &writable);
    FD_SET(sock(handle_), &failing);
    timeval none{0, 0};
    // Winsock ignores select's first argument; a zero timeout only looks, and 0 means neither set
    // is ready yet.
    if (w.select(0, nullptr, &writable, &failing, &none) <= 0)
        return Progress::Connecting;
    if (contains(failing, sock(handle_))) {
        int code = 0;
        int size = sizeof code;
        // If SO_ERROR reads 0, refused is assumed, as the connect did fail.
        w.getOption(sock(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&code), &size);
        failed(code ? code : WSAECONNREFUSED);
        return Progress::Failed;
    }
    // Writable with no exception means the connect finished.
    connecting_ = false;
    return Progress::Connected;
}

void TcpSocket::wait(std::chrono::milliseconds time)
{
    if (!isOpen())
        return;
    const Winsock &w = winsock();
    fd_set watched, failing;
    FD_ZERO(&watched);
    FD_ZERO(&failing);
    FD_SET(sock(handle_), &watched);
    FD_SET(sock(handle_), &failing);
    // Milliseconds split into seconds and microseconds: 2500 ms gives {2, 500000}.
    timeval timeout{long(time.count() / 1000), long(time.count() % 1000 * 1000)};
    // Waits to write while connecting and to read afterwards, with exceptions always watched so a
    // failed connect ends the wait; the result is not read.
    w.select(0, connecting_ ? nullptr : &watched, connecting_ ? &watched : nullptr, &failing, &timeout);
}

bool TcpSocket::receive(std::uint8_t *bytes, std::size_t size, std::size_t &got)
{
    got = 0;
    if (!isOpen())
        return false;
    const Winsock &w = winsock();
    const int read = w.recv(sock(handle_), reinterpret_cast<char *>(bytes), int(size), 0);
    if (read > 0) {
        got = std::size_t(read);
        return true;
    }
    if (read == 0) {
        error_ = "the server closed the connection";
        close();
        return false;
    }
    const int code = w.lastError();
    // Only WSAEWOULDBLOCK means try again, returned as true with got 0.
    if (code == WSAEWOULDBLOCK)
        return true;
    failed(code);
    return false;
}

bool TcpSocket::send(const char *bytes, std::size_t size, std::size_t &sent)
{
    sent = 0;
    if (!isOpen())
        return false;
    if (size == 0)
        return true;
    const Winsock &w = winsock();
    const int written = w.send(sock(handle_), bytes, int(size), 0);
    if (written >= 0) {
        sent = std::size_t(written);
        return true;
    }
    const int code = w.lastError();
    // A full send buffer gives true with sent 0; the caller retries.
    if (code == WSAEWOULDBLOCK)
        return true;
    failed(code);
    return false;
}

void TcpSocket::close()
{
    // handle_ is non-negative only after connect found Winsock ready, so the table here is loaded.
    if (handle_ >= 0)
        winsock().close(sock(handle_));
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
