// What a serial device takes on Linux.
#include "ModemDevice.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

// The lines of a TIOCMGET, as QSerialPort names them.
QSerialPort::PinoutSignals linesOf(int bits)
{
    static const struct
    {
        int bit;
        QSerialPort::PinoutSignal line;
    } lines[] = {
        {TIOCM_LE, QSerialPort::DataSetReadySignal},
        {TIOCM_DTR, QSerialPort::DataTerminalReadySignal},
        {TIOCM_RTS, QSerialPort::RequestToSendSignal},
        {TIOCM_ST, QSerialPort::SecondaryTransmittedDataSignal},
        {TIOCM_SR, QSerialPort::SecondaryReceivedDataSignal},
        {TIOCM_CTS, QSerialPort::ClearToSendSignal},
        {TIOCM_CAR, QSerialPort::DataCarrierDetectSignal},
        {TIOCM_RNG, QSerialPort::RingIndicatorSignal},
        {TIOCM_DSR, QSerialPort::DataSetReadySignal},
    };
    QSerialPort::PinoutSignals result = QSerialPort::NoSignal;
    for (const auto &line : lines) {
        if (bits & line.bit)
            result |= line.line;
    }
    return result;
}

} // namespace

QString ModemDevice::systemDevice() const
{
    // The device itself behind a link such as /dev/serial/by-id/...: the
    // lock that keeps a port to one program at a time is taken in the
    // device's own name, so a program that opened it by another name still
    // keeps it. A link is followed anew at each open.
    const QString target = QFileInfo(device_).canonicalFilePath();
    return target.isEmpty() ? device_ : target;
}

bool ModemDevice::openForLines(QSerialPort &port)
{
    // Write-only: no data is ever read, so no read notifier exists that a
    // hung-up device could keep firing.
    port.setReadBufferSize(0);
    return port.open(QIODevice::WriteOnly);
}

std::optional<QSerialPort::PinoutSignals> ModemDevice::quietInputs() const
{
    // Read here rather than through QSerialPort, which turns each failed
    // read into an error with the system's text: a device without modem
    // lines (a pseudo-terminal) fails every read, ten times a second. Any
    // other failure goes to QSerialPort, which tells whether the device has
    // gone away.
    int bits = 0;
    if (::ioctl(port_->handle(), TIOCMGET, &bits) == 0)
        return linesOf(bits);
    if (errno == ENOTTY || errno == EINVAL)
        return QSerialPort::NoSignal;
    return std::nullopt;
}

bool ModemDevice::deviceAnswers() const
{
    // Qt reports a device that is gone as such.
    return true;
}

bool ModemDevice::devicePresent() const
{
    struct stat info {};
    return ::stat(fileName_.constData(), &info) == 0;
}
