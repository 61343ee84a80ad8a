// The port that OPENCOM opened, kept for the rest of the process: its
// device (a PortDevice made from the name DeviceMap gives at the open,
// which keeps the line settings) and the levels of DTR and RTS last asked
// for. A device that goes away (a pulled adapter) is let go at once, and
// its lines read as none; it is tried again at most once every retry
// interval, and when it opens as OPENCOM opened it, its outputs are driven
// to the levels last asked for. A port that never opened is never tried
// again.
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
    // Whether a device is open now, after trying to open it again if it
    // is gone and a try is due.
    bool usable();
    void retryIfDue();
    void noticeIfGone();

    const std::chrono::milliseconds retryInterval_;
    std::unique_ptr<PortDevice> device_; // the device the port's name maps to, once named
    State state_ = State::Closed;
    QString label_;        // "COM1 (/dev/ttyUSB0)", for what is told
    std::optional<bool> dtr_;
    std::optional<bool> rts_;
    Clock::time_point nextTry_;
};

#endif
