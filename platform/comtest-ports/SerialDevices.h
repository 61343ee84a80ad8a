// The serial devices of this machine as the system lists them, and what
// a device name stands for: a port (with what the system knows of it), a
// UART node with no UART behind it, a pseudo-terminal, something that is
// no serial device, or nothing at all. Nothing here opens a device: an
// open raises DTR and RTS of a port that nobody holds.
#ifndef COMTESTPORTS_SERIALDEVICES_H
#define COMTESTPORTS_SERIALDEVICES_H

#include "SerialPortFacts.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct SerialDevice
{
    enum class Kind { Missing, Port, NoUart, PseudoTerminal, NotSerial };

    Kind kind = Kind::Missing;
    QString location;                     // the device itself, /dev/ttyUSB0 behind any link (Windows: COM7)
    QString byId;                         // a /dev/serial/by-id/ link to it, if any
    std::optional<SerialPortFacts> facts; // as the system's list has it, if it does
};

class SerialDevices
{
public:
    // Takes the system's list once.
    SerialDevices();

    SerialDevice describe(const QString &name) const;
    // The devices of the list, in its order: each one's system location
    // (on Windows its port name, in capitals).
    QStringList ports() const;

private:
    std::optional<SerialPortFacts> listed(const QString &location) const;

    QList<SerialPortFacts> ports_;
    QHash<QString, QString> byId_; // device -> its by-id link
};

#endif
