// A serial port on another machine, reached over TCP with the Telnet
// COM-port option (RFC 2217), as ser2net and console servers serve one.
//
// The open resolves the name, connects and negotiates within openTimeout,
// and succeeds only once the server has agreed to the option and
// acknowledged the line settings. After that no call waits: each takes
// what has arrived, sends what is due, and reads the lines as the server
// last reported them. A connection that ends, or a server that has stopped
// answering, closes the device; reopen() then connects again to the
// address that answered at the open, step by step, with a back-off for a
// server that refuses.
#ifndef PORT_NETWORKDEVICE_H
#define PORT_NETWORKDEVICE_H

#include "BoundedResolution.h"
#include "NetworkPortUrl.h"
#include "PortDevice.h"
#include "PortSettings.h"
#include "Rfc2217Client.h"
#include "TcpSocket.h"

#include <QSerialPort>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

class NetworkDevice : public PortDevice
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultOpenTimeout{5000};
    // What a call reads at most of what has arrived; the rest waits for
    // the next call (and the server, for the connection to take more).
    static constexpr std::size_t maxReadPerCall = 64 * 1024;
    static constexpr std::chrono::milliseconds firstBackOff{500};
    static constexpr std::chrono::milliseconds longestBackOff{2000};
    // Reads this close together are one tick's.
    static constexpr std::chrono::milliseconds sameTick{20};

    // The device by its name, rfc2217://HOST:PORT; one that is not
    // well-formed does not open, and says why.
    explicit NetworkDevice(const std::string &url, std::chrono::milliseconds openTimeout = defaultOpenTimeout,
                           network::Resolver resolver = network::resolve);

    bool open(const PortSettings &settings) override;
    // Connects again to the address that answered at the open.
    bool reopen() override;
    bool isOpen() const override { return state_ == State::Open; }
    // False while closed, or when the connection is found to have ended.
    bool setDataTerminalReady(bool active) override;
    bool setRequestToSend(bool active) override;
    QSerialPort::PinoutSignals inputs() override;
    PortProblem problem() const override { return PortProblem::network(QString::fromStdString(error_)); }

    // The server's modem-state reports as they arrive (NetworkLineWatch.h).
    std::unique_ptr<LineWatch> watchLines() override;
    // For that watch: waits up to timeout (within the client's own pace)
    // for the server, takes what came, and adds the reports that arrived
    // since the last call. False once the connection has ended.
    bool awaitReports(std::chrono::milliseconds timeout, std::vector<rfc2217::Client::ModemReport> &reports);

private:
    enum class State { Closed, Connecting, Negotiating, Open };

    // Keeps the level for the next connection too, and sends it now when open.
    bool drive(bool &level, void (rfc2217::Client::*setLine)(bool), bool active);
    // Takes what has arrived and sends what is due; false when the
    // connection has ended (error_ says why).
    bool service(Clock::time_point now);
    bool flush();
    // The addresses the host stands for, or false with error_.
    bool resolveAddresses(Clock::time_point deadline);
    // Connects and negotiates until the device is open, the server turns it
    // down or the deadline passes; whether the server answered at all.
    bool connectTo(const network::SocketAddress &address, Clock::time_point deadline);
    void startNegotiating(Clock::time_point now);
    // Lets the connection go, for the reason given.
    void lose(std::string why);
    // After a try to connect again failed: when the next one is due.
    void backOff(Clock::time_point now);

    const NetworkPortUrl url_;
    const std::chrono::milliseconds openTimeout_;
    const network::Resolver resolver_;
    rfc2217::LineSettings settings_;
    std::vector<network::SocketAddress> addresses_;
    network::SocketAddress answered_; // the address the open reached
    network::TcpSocket socket_;
    std::optional<rfc2217::Client> client_;
    std::string unsent_;
    State state_ = State::Closed;
    std::string error_;
    bool dtr_ = true;
    bool rts_ = true;
    Clock::time_point lastLook_{};
    Clock::time_point attemptStarted_{};
    Clock::time_point nextAttempt_{};
    std::chrono::milliseconds backOff_{0};
};

// The line settings of OPENCOM in the protocol's numbers.
rfc2217::LineSettings rfc2217Settings(const PortSettings &settings);

#endif
