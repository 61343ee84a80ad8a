/*
 * Implements the same calls over Winsock. winsock() loads ws2_32.dll once, on the first resolve or
 * open, and each call goes through the function pointers it fills. Only resolve and open check
 * that loading succeeded, reporting noWinsock if it did not. The other calls take a socket that
 * open() returned, so Winsock is ready by then. Connect checks and waits use select with an
 * exception set, and failure() gives each Winsock code a kind and English words.
 */
#include "SocketCalls.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

namespace network {

namespace {

// Winsock, loaded when the first connection or name is asked for: a
// program whose port is a device of this machine never loads it, and
// port.dll does not import it.
struct Winsock
{
    // True only when all thirteen functions were found and WSAStartup succeeded; otherwise the
    // table stays at its defaults, with every pointer null.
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
    // GetProcAddress returns a generic function pointer; passing it through void (*)() converts it
    // to the typed pointer. A name that is missing yields null and makes find() return false.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
    return function != nullptr;
}

const Winsock &winsock()
{
    static Winsock loaded;
    static std::once_flag once;
    // call_once makes any concurrent first callers wait for a single load, and loaded is written
    // only on full success. A reader therefore sees either the whole table or the all-null
    // default.
    std::call_once(once, [] {
        HMODULE library = ::LoadLibraryW(L"ws2_32.dll");
        if (!library)
            return;
        Winsock w;
        // The && chain stops at the first function that is missing, and then startup is never
        // called.
        const bool all = find(library, "WSAStartup", w.startup) && find(library, "WSAGetLastError", w.lastError)
            && find(library, "socket", w.socket) && find(library, "ioctlsocket", w.ioctl)
            && find(library, "setsockopt", w.setOption) && find(library, "getsockopt", w.getOption)
            && find(library, "connect", w.connect) && find(library, "select", w.select)
            && find(library, "recv", w.recv) && find(library, "send", w.send)
            && find(library, "closesocket", w.close) && find(library, "getaddrinfo", w.getAddresses)
            && find(library, "freeaddrinfo", w.freeAddresses);
        WSADATA data{};
        // MAKEWORD(2, 2) asks for Winsock 2.2.
        if (all && w.startup(MAKEWORD(2, 2), &data) == 0) {
            w.ready = true;
            loaded = w;
        }
    });
    return loaded;
}

// The error of a Winsock that could not be loaded.
constexpr int noWinsock = -1;

SOCKET handle(std::intptr_t socket)
{
    return static_cast<SOCKET>(socket);
}

// FD_ISSET without the Winsock function behind it, which would bind the
// library to ws2_32.dll when it loads.
bool contains(const fd_set &set, SOCKET socket)
{
    // A Winsock fd_set is a count followed by an array of handles, not a bitmap, so membership is
    // a linear scan up to fd_count.
    for (u_int i = 0; i < set.fd_count; ++i) {
        if (set.fd_array[i] == socket)
            return true;
    }
    return false;
}

} // namespace

namespace sockets {

Resolution resolve(const std::string &host, std::uint16_t port, bool numeric)
{
    Resolution result;
    const Winsock &w = winsock();
    if (!w.ready) {
        // This gives the text "Winsock is not there", and notKnown stays false.
        result.problem = failure(noWinsock).detail;
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG | (numeric ? AI_NUMERICHOST : 0);
    addrinfo *found = nullptr;
    // Windows' getaddrinfo returns a Winsock error code, so failure() can read the status
    // directly.
    const int status = w.getAddresses(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        result.notKnown = status == WSAHOST_NOT_FOUND || status == WSANO_DATA || status == WSANO_RECOVERY;
        // None of the name codes has its own case in failure(), so the detail reads, for example,
        // "Winsock error 11001".
        result.problem = failure(status).detail;
        return result;
    }
    for (const addrinfo *entry = found; entry; entry = entry->ai_next)
        result.add(entry->ai_addr, entry->ai_addrlen);
    w.freeAddresses(found);
    return result;
}

std::intptr_t open(const SocketAddress &address, int &error)
{
    const Winsock &w = winsock();
    if (!w.ready) {
        error = noWinsock;
        return none;
    }
    const auto *target = reinterpret_cast<const sockaddr *>(address.bytes.data());
    // Winsock has no SOCK_NONBLOCK flag, so non-blocking mode is set by FIONBIO after the socket
    // is created, before any connect.
    const SOCKET socket = w.socket(target->sa_family, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        error = w.lastError();
        return none;
    }
    u_long nonBlocking = 1;
    w.ioctl(socket, FIONBIO, &nonBlocking);
    const BOOL on = TRUE;
    w.setOption(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    return static_cast<std::intptr_t>(socket);
}

int connect(std::intptr_t socket, const SocketAddress &address)
{
    const Winsock &w = winsock();
    const auto *target = reinterpret_cast<const sockaddr *>(address.bytes.data());
    return w.connect(handle(socket), target, address.length) == 0 ? 0 : w.lastError();
}

bool inProgress(int error)
{
    // A non-blocking Winsock connect under way usually reports WSAEWOULDBLOCK, not WSAEINPROGRESS.
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

Connect connectResult(std::intptr_t socket, int &error)
{
    const Winsock &w = winsock();
    // A connect that failed shows as an exception, not as writable.
    fd_set writable, failing;
    FD_ZERO(&writable);
    FD_ZERO(&failing);
    FD_SET(handle(socket), &writable);
    FD_SET(handle(socket), &failing);
    timeval atOnce{0, 0};
    // select ignores its first argument on Windows. A zero timeout makes this a check, and neither
    // set marked means the connect is still pending.
    if (w.select(0, nullptr, &writable, &failing, &atOnce) <= 0)
        return Connect::Pending;
    // If the socket is not in the exception set, select returned because it is writable, so the
    // connect succeeded.
    if (!contains(failing, handle(socket)))
        return Connect::Done;
    int size = sizeof error;
    error = 0;
    // error is cleared first so that it is defined even if getOption fails.
    w.getOption(handle(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size);
    if (error == 0)
        error = WSAECONNREFUSED;
    return Connect::Failed;
}

void wait(std::intptr_t socket, bool connecting, std::chrono::milliseconds time)
{
    const Winsock &w = winsock();
    fd_set watched, failing;
    FD_ZERO(&watched);
    FD_ZERO(&failing);
    FD_SET(handle(socket), &watched);
    FD_SET(handle(socket), &failing);
    // The milliseconds are split into seconds and microseconds: 1500 ms becomes {1, 500000}.
    timeval timeout{long(time.count() / 1000), long(time.count() % 1000 * 1000)};
    // connecting picks either the read set or the write set for the one fd_set. The exception set
    // is always watched, so a failed connect also ends the wait.
    w.select(0, connecting ? nullptr : &watched, connecting ? &watched : nullptr, &failing, &timeout);
}

long receive(std::intptr_t socket, std::uint8_t *bytes, std::size_t size, int &error)
{
    const Winsock &w = winsock();
    // No flag is needed here, because FIONBIO already made the socket non-blocking; size is
    // narrowed to Winsock's int.
    const int read = w.recv(handle(socket), reinterpret_cast<char *>(bytes), int(size), 0);
    error = read < 0 ? w.lastError() : 0;
    return read;
}

long send(std::intptr_t socket, const char *bytes, std::size_t size, int &error)
{
    const Winsock &w = winsock();
    const int written = w.send(handle(socket), bytes, int(size), 0);
    error = written < 0 ? w.lastError() : 0;
    return written;
}

bool wouldBlock(int error)
{
    return error == WSAEWOULDBLOCK;
}

void close(std::intptr_t socket)
{
    winsock().close(handle(socket));
}

Failure failure(int error)
{
    using Kind = Failure::Kind;
    switch (error) {
    case noWinsock:
        // noWinsock is this file's own code, not a Winsock one, so it gets fixed words.
        return {Kind::NetworkSystem, "Winsock is not there"};
    case WSAECONNREFUSED:
        return {Kind::ConnectionRefused, {}};
    case WSAECONNRESET:
        return {Kind::ConnectionLost, "the connection was reset"};
    case WSAECONNABORTED:
        return {Kind::ConnectionLost, "the connection was aborted"};
    case WSAETIMEDOUT:
        return {Kind::HostUnreachable, "the connection timed out"};
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
        return {Kind::HostUnreachable, "no route to the host"};
    default:
        // A code without a case of its own is reported by number.
        return {Kind::NetworkSystem, "Winsock error " + std::to_string(error)};
    }
}

} // namespace sockets

} // namespace network
