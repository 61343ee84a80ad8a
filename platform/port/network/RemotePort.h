// A serial port on another machine, reached over TCP with the Telnet
// COM-port option (RFC 2217), as ser2net and console servers serve one.
//
// Its open is written once, as a step: connect, negotiate, ready. The open
// at OPENCOM resolves the name and drives that step within openTimeout,
// waiting on the connection between steps; reconnect() drives it one step
// a call, never waiting, to the address that answered at the open. A try
// succeeds only once the server has agreed to the option and acknowledged
// the line settings; then DTR and RTS are driven to the levels given, each
// once, before anything else goes out. After that no call waits: each
// takes what has arrived, sends what is due, and reads the lines as the
// server last reported them. A connection that ends, or a server that has
// stopped answering, closes the port.
//
// It keeps no level of DTR or RTS and paces no tries: its caller does.
#ifndef PORT_REMOTEPORT_H
#define PORT_REMOTEPORT_H

#include "BoundedResolution.h"
#include "Failure.h"
#include "NetworkPortUrl.h"
#include "Rfc2217Client.h"
#include "TcpSocket.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace network {

class RemotePort
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultOpenTimeout{5000};
    // What a call reads at most of what has arrived; the rest waits for
    // the next call (and the server, for the connection to take more).
    static constexpr std::size_t maxReadPerCall = 64 * 1024;
    // Reads this close together are one tick's.
    static constexpr std::chrono::milliseconds sameTick{20};

    enum class Progress { Open, Trying, Failed };

    // The levels DTR and RTS are driven to once a try succeeds; one not
    // given is raised, as a serial device's open raises it.
    struct Outputs
    {
        std::optional<bool> dataTerminalReady;
        std::optional<bool> requestToSend;
    };

    // The port by its name, rfc2217://HOST:PORT; one that is not
    // well-formed does not open, and says why. The resolver is the
    // system's unless another is given.
    explicit RemotePort(const std::string &url, std::chrono::milliseconds openTimeout = defaultOpenTimeout,
                        Resolver resolver = nullptr);

    // Resolves the name and tries each address it stands for until the
    // port is open, a server turns it down or the open's time is over;
    // false, with problem(), when it does not open. DTR and RTS go on.
    bool open(const rfc2217::LineSettings &settings);
    // After the port was let go: one step of a try to connect again to the
    // address that answered at the open, starting one where none goes on.
    // Trying while the try goes on; Failed, with problem(), when it came to
    // nothing.
    Progress reconnect(const Outputs &outputs);
    bool isOpen() const { return state_ == State::Open; }
    // False while closed, or when the connection is found to have ended.
    bool setDataTerminalReady(bool active);
    bool setRequestToSend(bool active);
    // The lines the server last reported (rfc2217::CTS, DSR, RI and DCD);
    // none while closed. Here, so that a device's read of them costs no
    // call more than the look at the connection it may make.
    std::uint8_t lines()
    {
        if (state_ != State::Open)
            return 0;
        // The four reads of a tick come within microseconds: one look at
        // the connection serves them all.
        const Clock::time_point now = Clock::now();
        if (now - lastLook_ >= sameTick && !look(now))
            return 0;
        return client_->lines();
    }
    // Why the last try failed, or why the connection was let go.
    const Failure &problem() const { return error_; }

    // For a watch on the lines: from now on the server's modem-state
    // reports are kept as they arrive, with their change bits, until taken.
    void keepReports();
    // Waits up to timeout (within the client's own pace) for the server,
    // takes what came, and adds the reports that arrived since the last
    // call. False once the connection has ended.
    bool awaitReports(std::chrono::milliseconds timeout, std::vector<rfc2217::Client::ModemReport> &reports);

private:
    enum class State { Closed, Connecting, Negotiating, Open };

    // The addresses the host stands for, or false with error_.
    bool resolveAddresses(Clock::time_point deadline);
    // A try to the address, given up at the deadline.
    void startTry(const SocketAddress &address, Clock::time_point deadline);
    // The open itself, one step of the try that goes on.
    Progress step(Clock::time_point now, const Outputs &outputs);
    // Takes what has arrived and sends what is due; false when the
    // connection has ended (error_ says why). While a try goes on, the
    // outputs it is given are driven as the client becomes ready.
    bool service(Clock::time_point now, const Outputs *opening = nullptr);
    // A tick's look at the connection; false when it has ended.
    bool look(Clock::time_point now);
    bool flush();
    // Lets the connection go, for the reason given.
    void lose(Failure why);

    const NetworkPortUrl url_;
    const std::chrono::milliseconds openTimeout_;
    const Resolver resolver_;
    rfc2217::LineSettings settings_;
    std::vector<SocketAddress> addresses_;
    SocketAddress answered_; // the address the open reached
    TcpSocket socket_;
    std::optional<rfc2217::Client> client_;
    std::string unsent_;
    State state_ = State::Closed;
    Failure error_;
    Clock::time_point tryDeadline_{};
    bool reachedServer_ = false; // the try's connection was taken
    Clock::time_point lastLook_{};
};

} // namespace network

#endif
