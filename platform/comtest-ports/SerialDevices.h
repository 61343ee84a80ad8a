// The serial devices of this machine as Qt SerialPort lists them, and what
// a device name stands for: a port (with what the system knows of it), a
// UART node with no UART behind it, a pseudo-terminal, something that is
// no serial device, or nothing at all.
#ifndef COMTESTPORTS_SERIALDEVICES_H
#define COMTESTPORTS_SERIALDEVICES_H

#include <QHash>
#include <QList>
#include <QSerialPortInfo>
#include <QString>

#include <optional>

struct SerialDevice
{
    enum class Kind { Missing, Port, NoUart, PseudoTerminal, NotSerial };

    Kind kind = Kind::Missing;
    QString location;                    // the device itself, /dev/ttyUSB0 behind any link (Windows: COM7)
    QString byId;                        // a /dev/serial/by-id/ link to it, if any
    std::optional<QSerialPortInfo> info; // as Qt lists it, if it does
};

class SerialDevices
{
public:
    // Takes the system's list once.
    SerialDevices();

    SerialDevice describe(const QString &name) const;
    const QList<QSerialPortInfo> &ports() const { return ports_; }

    // The device a port of the list is: its system location (on Windows
    // its port name, in capitals).
    static QString locationOf(const QSerialPortInfo &port);

private:
    std::optional<QSerialPortInfo> listed(const QString &location) const;

    QList<QSerialPortInfo> ports_;
    QHash<QString, QString> byId_; // device -> its by-id link
};

#endif
