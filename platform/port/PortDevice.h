// A device behind a COM port, as ReopeningPort drives it: opened once with
// the port's line settings, its outputs DTR and RTS driven and its inputs
// CTS, DSR, DCD and RI read, noticed when it goes away and opened again
// step by step. Destroying it lets it go.
#ifndef PORT_PORTDEVICE_H
#define PORT_PORTDEVICE_H

#include "LineWatch.h"
#include "PortProblem.h"
#include "PortSettings.h"

#include <QSerialPort>
#include <QString>

#include <memory>

class PortDevice
{
public:
    virtual ~PortDevice() = default;
    PortDevice(const PortDevice &) = delete;
    PortDevice &operator=(const PortDevice &) = delete;

    // Opens the device for this program's sole use with the given line
    // settings, once. It may wait, within a bound, for the device to
    // answer: this is the open at OPENCOM, before the window shows. False,
    // with problem(), when it does not open.
    virtual bool open(const PortSettings &settings) = 0;

    // After the device went away: one step towards opening it again as
    // open() did, never waiting. Called again and again, at most once a
    // retry interval; true once it is open again, its outputs as an open
    // leaves them.
    virtual bool reopen() = 0;

    // Whether the device is open now. It closes itself when it notices that
    // it went away, in any of the calls below.
    virtual bool isOpen() const = 0;

    // False where the line cannot be driven, or while closed.
    virtual bool setDataTerminalReady(bool active) = 0;
    virtual bool setRequestToSend(bool active) = 0;

    // The input lines now; none while closed.
    virtual QSerialPort::PinoutSignals inputs() = 0;

    // Why the last open failed, or why the device was closed as gone.
    virtual PortProblem problem() const = 0;

    // A watch on the inputs as they change, while open; null where the
    // device offers none, and then its inputs are read now and again. It
    // lets the device go when the device goes away, and must be let go
    // before the device is opened again.
    virtual std::unique_ptr<LineWatch> watchLines() { return nullptr; }

protected:
    PortDevice() = default;
};

// The device that a device name from the device map stands for.
std::unique_ptr<PortDevice> makePortDevice(const QString &name);

#endif
