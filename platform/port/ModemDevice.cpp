#include "ModemDevice.h"

#include "ModemLineWatch.h"

#include <QFile>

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
    port->setPortName(systemDevice());
    port->setBaudRate(settings.baudRate);
    port->setParity(settings.parity);
    port->setDataBits(settings.dataBits);
    port->setStopBits(settings.stopBits);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!openForLines(*port)) {
        error_ = port->errorString();
        return false;
    }
    port_ = std::move(port);
    return true;
}

bool ModemDevice::reopen()
{
    // Most tries find nothing there: a look at the name costs less than an
    // open.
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

QSerialPort::PinoutSignals ModemDevice::inputsThroughQt()
{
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

std::unique_ptr<LineWatch> ModemDevice::watchLines()
{
    return port_ ? watchModemLines(*port_) : nullptr;
}
