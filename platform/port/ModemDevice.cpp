#include "ModemDevice.h"

#include "ModemLineWatch.h"
#include "PortDiagnosis.h"
#include "SystemPortFacts.h"

#include <QFile>

ModemDevice::ModemDevice(QString device) : device_(std::move(device)), fileName_(QFile::encodeName(device_)) {}

ModemDevice::~ModemDevice() = default;

bool ModemDevice::open(const PortSettings &settings)
{
    Q_ASSERT(!port_);
    settings_ = settings;
    if (device_.isEmpty()) {
        failure_ = Failure::NoDevice;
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
        failure_ = Failure::Open;
        failedWith_ = port->error();
        error_ = port->errorString();
        return false;
    }
    port_ = std::move(port);
    return true;
}

void ModemDevice::noteGone()
{
    failure_ = Failure::Gone;
    error_ = port_->errorString();
    close();
}

PortProblem ModemDevice::problem() const
{
    SystemPortFacts facts;
    PortProblem problem;
    switch (failure_) {
    case Failure::None:
        break;
    case Failure::NoDevice:
        problem.kind = PortProblem::Kind::NoDevice;
        break;
    case Failure::Open:
        problem = openProblem(facts, device_, OpenFailure{failedWith_, error_});
        break;
    case Failure::Gone:
        problem = goneProblem(facts, device_, error_);
        break;
    }
    problem.device = device_;
    return problem;
}

PortDevice::Reopening ModemDevice::reopen(const OutputLevels &levels)
{
    // Most tries find nothing there: a look at the name costs less than an
    // open.
    if (!devicePresent() || !open(settings_))
        return Reopening::Failed;
    // An open sets the outputs as it will (a tty raises both; Windows
    // lowers RTS): what was asked for last holds again.
    if (levels.dataTerminalReady)
        setDataTerminalReady(*levels.dataTerminalReady);
    if (levels.requestToSend)
        setRequestToSend(*levels.requestToSend);
    return isOpen() ? Reopening::Open : Reopening::Failed; // gone again at once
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
        noteGone();
        return;
    default:
        if (!deviceAnswers()) {
            noteGone();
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
