#include "ModemDevice.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#  include <windows.h>
#else
#  include <cerrno>
#  include <sys/ioctl.h>
#  include <sys/stat.h>
#endif

namespace {

#if defined(Q_OS_WIN)
// As Windows programs open their ports: Wine refuses the settings and line
// requests on a handle opened for writing only. Nothing is ever read, so at
// most one received byte is kept and reading then stops, rather than data
// piling up.
constexpr QIODevice::OpenMode openMode = QIODevice::ReadWrite;
constexpr qint64 readBufferSize = 1;
#else
// Write-only: no data is ever read, so no read notifier exists that a
// hung-up device could keep firing.
constexpr QIODevice::OpenMode openMode = QIODevice::WriteOnly;
constexpr qint64 readBufferSize = 0;
#endif

// The device itself behind a link such as /dev/serial/by-id/...: the lock
// that keeps a port to one program at a time is taken in the device's own
// name, so a program that opened it by another name still keeps it.
QString systemDevice(const QString &device)
{
#if defined(Q_OS_WIN)
    return device;
#else
    const QString target = QFileInfo(device).canonicalFilePath();
    return target.isEmpty() ? device : target;
#endif
}

#if !defined(Q_OS_WIN)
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
#endif

} // namespace

ModemDevice::ModemDevice(QString device) : device_(std::move(device)), fileName_(QFile::encodeName(device_)) {}

ModemDevice::~ModemDevice() = default;

bool ModemDevice::open(const PortSettings &settings)
{
    Q_ASSERT(!port_);
    settings_ = settings;
    if (device_.isEmpty()) {
        error_ = QStringLiteral("no device");
        return false;
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(systemDevice(device_));
    port->setBaudRate(settings.baudRate);
    port->setParity(settings.parity);
    port->setDataBits(settings.dataBits);
    port->setStopBits(settings.stopBits);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setReadBufferSize(readBufferSize);
    if (!port->open(openMode)) {
        error_ = port->errorString();
        return false;
    }
    port_ = std::move(port);
    return true;
}

bool ModemDevice::reopen()
{
    // Most tries find nothing there: a look at the name costs less than an
    // open. A link, such as one under /dev/serial/by-id/, is followed anew.
    return devicePresent() && open(settings_);
}

void ModemDevice::close()
{
    port_.reset();
}

bool ModemDevice::isOpen() const
{
    return port_ != nullptr;
}

bool ModemDevice::setDataTerminalReady(bool active)
{
    return drive(&QSerialPort::setDataTerminalReady, active);
}

bool ModemDevice::setRequestToSend(bool active)
{
    return drive(&QSerialPort::setRequestToSend, active);
}

bool ModemDevice::drive(bool (QSerialPort::*setLine)(bool), bool active)
{
    if (!port_)
        return false;
    const bool done = (port_.get()->*setLine)(active);
    closeIfGone();
    return done;
}

QSerialPort::PinoutSignals ModemDevice::inputs()
{
    if (!port_)
        return QSerialPort::NoSignal;
#if !defined(Q_OS_WIN)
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
#endif
    const QSerialPort::PinoutSignals lines = port_->pinoutSignals();
    closeIfGone();
    return lines;
}

void ModemDevice::closeIfGone()
{
    switch (port_->error()) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::ResourceError:
    case QSerialPort::DeviceNotFoundError:
        // The device hung up or vanished; holding it open would only keep
        // its name taken when the adapter comes back.
        error_ = port_->errorString();
        close();
        return;
    default:
        if (!deviceAnswers()) {
            error_ = port_->errorString();
            close();
            return;
        }
        // Lines a device lacks (a pseudo-terminal) fail each time, harmlessly.
        port_->clearError();
        return;
    }
}

bool ModemDevice::deviceAnswers() const
{
#if defined(Q_OS_WIN)
    // A pulled adapter fails with whatever its driver returns, much of which
    // Qt reports as an unknown error (Wine: "not ready"); a port that is
    // there gives its settings, whether or not it has modem lines.
    DCB settings{};
    settings.DCBlength = sizeof settings;
    return ::GetCommState(port_->handle(), &settings) != 0;
#else
    // Qt reports a device that is gone as such here.
    return true;
#endif
}

bool ModemDevice::devicePresent() const
{
#if defined(Q_OS_WIN)
    return true; // COMn is no file: only an open can tell
#else
    struct stat info {};
    return ::stat(fileName_.constData(), &info) == 0;
#endif
}
