// A COM port as the recorder and the wiring check use it: opened from a
// settings text as the tool opens it, its outputs driven, its inputs read,
// and, where the device offers one, a watch on the inputs as they change.
// DevicePort is the port library's own; a test puts a port of its own in
// its place, with lines wired as it likes.
#ifndef LINES_LINEPORT_H
#define LINES_LINEPORT_H

#include "LineWatch.h"

#include <QSerialPort>
#include <QString>

#include <memory>

class LinePort
{
public:
    virtual ~LinePort() = default;

    // "COM1:9600,N,8,1"; false when it does not open (what is wrong is told).
    virtual bool open(const char *settings) = 0;
    // "COM1 (/dev/ttyS1)", once opened.
    virtual QString label() const = 0;

    // False while the device is gone (the level is kept for its return)
    // or where the line cannot be driven.
    virtual bool setDataTerminalReady(bool active) = 0;
    virtual bool setRequestToSend(bool active) = 0;

    // The inputs now; none while the device is gone. A gone device is
    // looked for again here, as the library paces it.
    virtual QSerialPort::PinoutSignals inputs() = 0;
    // Whether the device is open now, and if not, why it went.
    virtual bool isOpen() const = 0;
    virtual QString whyGone() const = 0;

    // Whether the port is on another machine, whose server tells of a
    // change in its own time (ser2net: up to a second later).
    virtual bool remote() const = 0;

    // A watch on the open device's inputs, or null where it has none.
    virtual std::unique_ptr<LineWatch> watch() = 0;

protected:
    LinePort() = default;
};

#endif
