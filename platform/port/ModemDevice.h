// One serial device opened for its modem-control lines: the outputs DTR and
// RTS are driven, the inputs CTS, DSR, DCD and RI read.
#ifndef PORT_MODEMDEVICE_H
#define PORT_MODEMDEVICE_H

#include "PortSettings.h"

#include <QSerialPort>
#include <QString>

#include <memory>

class ModemDevice
{
public:
    ModemDevice();
    ~ModemDevice();
    ModemDevice(const ModemDevice &) = delete;
    ModemDevice &operator=(const ModemDevice &) = delete;

    // Opens the device for this program's sole use with the given line
    // settings; none may be open yet. False if it is missing, in use, or
    // not a serial device.
    bool open(const QString &device, const PortSettings &settings);
    void close();
    bool isOpen() const;

    // False where the line cannot be driven (a pseudo-terminal has none).
    bool setDataTerminalReady(bool active);
    bool setRequestToSend(bool active);

    // The input lines now; none while closed. A device that has gone away
    // (a pulled adapter) is closed here and reads as no lines from then on.
    QSerialPort::PinoutSignals inputs();

    // Why the last open failed, or why the device was closed as gone.
    const QString &errorString() const { return error_; }

private:
    bool drive(bool (QSerialPort::*setLine)(bool), bool active);
    void closeIfGone();
    bool deviceAnswers() const;

    std::unique_ptr<QSerialPort> port_;
    QString error_;
};

#endif
