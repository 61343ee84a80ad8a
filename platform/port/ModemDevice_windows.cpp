// What a serial device takes on Windows.
#include "ModemDevice.h"

#include <windows.h>

QString ModemDevice::systemDevice() const
{
    return device_;
}

bool ModemDevice::openForLines(QSerialPort &port)
{
    // As Windows programs open their ports: Wine refuses the settings and
    // line requests on a handle opened for writing only. Nothing is ever
    // read, so at most one received byte is kept and reading then stops,
    // rather than data piling up.
    port.setReadBufferSize(1);
    return port.open(QIODevice::ReadWrite);
}

std::optional<QSerialPort::PinoutSignals> ModemDevice::quietInputs() const
{
    // Qt's read, which tells a device that has gone away, is the only one.
    return std::nullopt;
}

bool ModemDevice::deviceAnswers() const
{
    // A pulled adapter fails with whatever its driver returns, much of which
    // Qt reports as an unknown error (Wine: "not ready"); a port that is
    // there gives its settings, whether or not it has modem lines.
    DCB settings{};
    settings.DCBlength = sizeof settings;
    return ::GetCommState(port_->handle(), &settings) != 0;
}

bool ModemDevice::devicePresent() const
{
    return true; // COMn is no file: only an open can tell
}
