// A serial device of this machine opened for its modem-control lines: the
// outputs DTR and RTS are driven, the inputs CTS, DSR, DCD and RI read.
#ifndef PORT_MODEMDEVICE_H
#define PORT_MODEMDEVICE_H

#include "PortDevice.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <memory>

class ModemDevice : public PortDevice
{
public:
    // The device by its name: a path such as /dev/ttyUSB0 or a link to it
    // (on Windows COM7); empty for no device.
    explicit ModemDevice(QString device);
    ~ModemDevice() override;

    // False if it is missing, in use, or not a serial device.
    bool open(const PortSettings &settings) override;
    // A look at the name, and an open when there is something under it.
    Reopening reopen(const OutputLevels &levels) override;
    bool isOpen() const override;

    // False where the line cannot be driven (a pseudo-terminal has none).
    bool setDataTerminalReady(bool active) override;
    bool setRequestToSend(bool active) override;

    // A device that has gone away (a pulled adapter) is closed here and
    // reads as no lines from then on. Each system's own.
    QSerialPort::PinoutSignals inputs() override;

    // Found from the system's facts when asked, not when it happens: a
    // device that keeps failing to open again costs no more than before.
    PortProblem problem() const override;

    // The system's own wait for line changes (ModemLineWatch.h).
    std::unique_ptr<LineWatch> watchLines() override;

private:
    bool drive(bool (QSerialPort::*setLine)(bool), bool active);
    void close();
    void closeIfGone();
    // Closes a device that has gone away, keeping why.
    void noteGone();
    // The input lines as QSerialPort reads them, which tells a device that
    // has gone away.
    QSerialPort::PinoutSignals inputsThroughQt();

    // Each system's own (ModemDevice_linux.cpp, ModemDevice_windows.cpp):
    // the name to open the device by now;
    QString systemDevice() const;
    // the port opened for its lines, in the system's way;
    static bool openForLines(QSerialPort &port);
    // whether the open device still answers, after an error QSerialPort
    // does not tell as the device's going;
    bool deviceAnswers() const;
    // whether something is there under the name to open.
    bool devicePresent() const;

    const QString device_;
    const QByteArray fileName_; // the same, for the file system
    PortSettings settings_;
    std::unique_ptr<QSerialPort> port_;
    // What went wrong last, as Qt SerialPort told it.
    enum class Failure { None, NoDevice, Open, Gone };
    Failure failure_ = Failure::None;
    QSerialPort::SerialPortError failedWith_ = QSerialPort::NoError; // of an open
    QString error_;
};

#endif
