#include "ModemPort.h"

#include <QFileInfo>

namespace {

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

} // namespace

ModemPort::ModemPort() = default;

ModemPort::~ModemPort() = default;

bool ModemPort::open(const QString &device, const PortSettings &settings)
{
    Q_ASSERT(!port_);
    if (device.isEmpty()) {
        error_ = QStringLiteral("no device");
        return false;
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(systemDevice(device));
    port->setBaudRate(settings.baudRate);
    port->setParity(settings.parity);
    port->setDataBits(settings.dataBits);
    port->setStopBits(settings.stopBits);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // Write-only: no data is ever read, so no read notifier exists that a
    // hung-up device could keep firing.
    if (!port->open(QIODevice::WriteOnly)) {
        error_ = port->errorString();
        return false;
    }
    port_ = std::move(port);
    return true;
}

void ModemPort::close()
{
    port_.reset();
}

bool ModemPort::isOpen() const
{
    return port_ != nullptr;
}

bool ModemPort::setDataTerminalReady(bool active)
{
    return drive(&QSerialPort::setDataTerminalReady, active);
}

bool ModemPort::setRequestToSend(bool active)
{
    return drive(&QSerialPort::setRequestToSend, active);
}

bool ModemPort::drive(bool (QSerialPort::*setLine)(bool), bool active)
{
    if (!port_)
        return false;
    const bool done = (port_.get()->*setLine)(active);
    closeIfGone();
    return done;
}

QSerialPort::PinoutSignals ModemPort::inputs()
{
    if (!port_)
        return QSerialPort::NoSignal;
    const QSerialPort::PinoutSignals lines = port_->pinoutSignals();
    closeIfGone();
    return lines;
}

void ModemPort::closeIfGone()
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
        // Lines a device lacks (a pseudo-terminal) fail each time, harmlessly.
        port_->clearError();
        return;
    }
}
