// What Windows tells without opening a port: the COM ports it has
// assigned, as Qt SerialPort lists them from the system's device list.
// Of the rest (files, users, lock files, holders, UARTs, the USB bus)
// nothing that a port's name leads to.
#include "SystemPortFacts.h"

#include <QSerialPortInfo>

struct SystemPortFacts::Processes
{
};

SystemPortFacts::SystemPortFacts() = default;
SystemPortFacts::~SystemPortFacts() = default;

NodeFacts SystemPortFacts::node(const QString &)
{
    return NodeFacts();
}

bool SystemPortFacts::mayOpen(const QString &)
{
    return true;
}

UserFacts SystemPortFacts::user()
{
    return UserFacts();
}

std::optional<GroupFacts> SystemPortFacts::group(unsigned)
{
    return std::nullopt;
}

std::optional<LockFacts> SystemPortFacts::lock(const QString &)
{
    return std::nullopt;
}

QList<PortProblem::Process> SystemPortFacts::holders(const QString &)
{
    return {};
}

bool SystemPortFacts::modemManagerUses(const QString &)
{
    return false;
}

std::optional<int> SystemPortFacts::uartType(const QString &)
{
    return std::nullopt;
}

QList<UsbDeviceFacts> SystemPortFacts::usbDevices()
{
    return {};
}

QList<qint64> SystemPortFacts::running(const QString &)
{
    return {};
}

QList<UdevRuleFacts> SystemPortFacts::brlttyRules(const UsbDeviceFacts &)
{
    return {};
}

QList<PortProblem::Adapter> SystemPortFacts::pluggedPorts()
{
    if (plugged_)
        return *plugged_;
    QList<PortProblem::Adapter> &found = plugged_.emplace();
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        PortProblem::Adapter adapter;
        adapter.tty = port.portName().toUpper();
        adapter.manufacturer = port.manufacturer();
        adapter.product = port.description();
        adapter.serial = port.serialNumber();
        found << adapter;
    }
    return found;
}
