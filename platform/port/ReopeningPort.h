// The port that OPENCOM opened, kept for the rest of the process: its
// device (a PortDevice made from the name DeviceMap gives at the open,
// which keeps the line settings) and the levels of DTR and RTS last asked
// for, which are kept here and nowhere else. A device that goes away (a
// pulled adapter) is let go at once, and its lines read as none. A try to
// open it again as OPENCOM opened it starts a retry interval after it went
// and after each try that failed (a server that refuses, and one that
// failed otherwise, are given longer: firstBackOff, then twice as long
// each time, up to longestBackOff); a try that takes time (a connection)
// is stepped at every call until it ends. The device opens with its
// outputs at the levels last asked for. A port that never opened is never
// tried again.
//
// A port that does not open, a device that goes away and one that comes
// back are each told in one line on standard error.
#ifndef PORT_REOPENINGPORT_H
#define PORT_REOPENINGPORT_H

#include "PortDevice.h"

#include <QSerialPort>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ReopeningPort
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultRetryInterval{250};
    static constexpr std::chrono::milliseconds firstBackOff{500};
    static constexpr std::chrono::milliseconds longestBackOff{2000};

    explicit ReopeningPort(std::chrono::milliseconds retryInterval = defaultRetryInterval);

    // Opens the port a settings text such as "COM1:9600,N,8,1" names,
    // giving up whatever was open or watched before. False when it does not
    // open.
    bool open(const char *settings);

    // False while the device is gone (the level is still remembered) and
    // where the line cannot be driven.
    bool setDataTerminalReady(bool active);
    bool setRequestToSend(bool active);

    // The input lines now; none while no device is open.
    QSerialPort::PinoutSignals inputs();

    // For a caller that watches the lines itself (PortDevice::watchLines):
    // the device once a port was named, open or gone, which the port keeps;
    // and "COM1 (/dev/ttyUSB0)", as what is told names it.
    PortDevice *device() const { return device_.get(); }
    const QString &label() const { return label_; }

private:
    enum class State { Closed, Open, Gone };

    // Drives an output, remembering the level asked for.
    bool drive(std::optional<bool> &asked, bool (PortDevice::*setLine)(bool), bool active);
    // Whether a device is open now, after a step towards opening it again
    // if it is gone and a try is due or goes on.
    bool usable();
    void reopenIfDue();
    void noticeIfGone();
    // How long after a try that failed so the next one starts.
    std::chrono::milliseconds pauseAfter(PortProblem::Kind failed);

    const std::chrono::milliseconds retryInterval_;
    std::unique_ptr<PortDevice> device_; // the device the port's name maps to, once named
    State state_ = State::Closed;
    QString label_;        // "COM1 (/dev/ttyUSB0)", for what is told
    OutputLevels asked_;
    PortProblem about_;    // what a cause told is about: the port, and where its device was named
    Clock::time_point nextTry_;
    bool trying_ = false;  // a try to open the device again goes on
    std::chrono::milliseconds backOff_{0}; // after the last refusal
};

#endif
