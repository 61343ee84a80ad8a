// Why a port on another machine did not open or was let go: a kind, which
// code chooses by, and the fact that names it, which a message says (the
// port library phrases each kind once: PortProblem). Every layer of the
// network room tells its failures so, the system calls included.
#ifndef PORT_FAILURE_H
#define PORT_FAILURE_H

#include <chrono>
#include <cstdint>
#include <string>

namespace network {

struct Failure
{
    enum class Kind : std::uint8_t {
        None,
        NetworkPortName,         // detail: what is wrong with the rfc2217:// name
        HostNotKnown,            // detail: the host
        ConnectionRefused,
        HostUnreachable,         // detail: the system's words
        NoAnswer,                // detail: how long it was waited for, "5 s"
        ServerClosed,            // an orderly end from the server's side
        ConnectionLost,          // detail: the system's words (reset, aborted)
        ServerSilent,            // detail: for how long, "8 s"
        NotRfc2217,
        ComPortOptionOff,        // agreed at first, then turned off
        SettingsNotAcknowledged,
        OtherSettings,           // detail: what the server set, and what was asked
        ServerSays,              // detail: its words, quoted and printable
        ServerBusy,              // detail: its words, which say another client has the port
        NetworkSystem,           // detail: the system's words (a resolver's after the host)
    };

    Kind kind = Kind::None;
    std::string detail;

    explicit operator bool() const { return kind != Kind::None; }
};

// A time as a failure's detail names it: "5 s", or "50 ms" for one that is
// no whole number of seconds.
inline std::string timeText(std::chrono::milliseconds time)
{
    if (time.count() % 1000 == 0)
        return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

} // namespace network

#endif
