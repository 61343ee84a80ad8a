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

#include <optional>

// The levels DTR and RTS are to have: each the last asked for, or none
// where none was, which leaves it as an open leaves it.
struct OutputLevels
{
    std::optional<bool> dataTerminalReady;
    std::optional<bool> requestToSend;
};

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

    enum class Reopening { Open, Trying, Failed };

    // After the device went away: one step of a try to open it again as
    // open() did, never waiting. Open once it is, its outputs at the levels
    // given, each set once and before anything that depends on it; Trying
    // while the try goes on, to be stepped again at the next call; Failed
    // when it came to nothing, with problem(). When a new try starts is
    // the caller's to say.
    virtual Reopening reopen(const OutputLevels &levels) = 0;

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

    // The kind of problem() alone, told without a look at the system: what
    // the pace of the tries to open again goes by. A device that would have
    // to look (a local one, for who holds it or why it is missing) says
    // System here, and problem() says the rest when it is told.
    virtual PortProblem::Kind failureKind() const { return PortProblem::Kind::System; }

    // A watch on the inputs as they change, while open; null where the
    // device offers none, and then its inputs are read now and again. It
    // lets the device go when the device goes away, and must be let go
    // before the device is opened again.
    virtual std::unique_ptr<LineWatch> watchLines() { return nullptr; }

protected:
    PortDevice() = default;
};

#endif
