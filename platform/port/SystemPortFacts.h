// The facts as this system tells them (SystemPortFacts_linux.cpp,
// SystemPortFacts_windows.cpp): each read when first asked for, and what
// serves many questions (the processes, the USB bus) read once.
#ifndef PORT_SYSTEMPORTFACTS_H
#define PORT_SYSTEMPORTFACTS_H

#include "PortFacts.h"

#include <QHash>

#include <memory>

class SystemPortFacts : public PortFacts
{
public:
    SystemPortFacts();
    ~SystemPortFacts() override;

    NodeFacts node(const QString &name) override;
    bool mayOpen(const QString &location) override;
    UserFacts user() override;
    std::optional<GroupFacts> group(unsigned gid) override;
    std::optional<LockFacts> lock(const QString &location) override;
    QList<PortProblem::Process> holders(const QString &location) override;
    // None: the library asks no one; comtest-ports asks ModemManager itself.
    bool modemManagerUses(const QString &location) override;
    std::optional<int> uartType(const QString &location) override;
    QList<UsbDeviceFacts> usbDevices() override;
    QList<qint64> running(const QString &program) override;
    QList<UdevRuleFacts> brlttyRules(const UsbDeviceFacts &device) override;
    QList<PortProblem::Adapter> pluggedPorts() override;

private:
    struct Processes;
    // The devices that processes have open, and the file locks: read
    // together, as only holders() needs them.
    const Processes &processes();
    // Every process this user may see, with its program: all that
    // running() needs, far less to read than what the processes have open.
    const QHash<qint64, QString> &programs();

    std::unique_ptr<Processes> processes_;
    std::optional<QHash<qint64, QString>> programs_;
    std::optional<UserFacts> user_; // asked of each device, the same for all
    std::optional<QList<UsbDeviceFacts>> usb_;
    std::optional<QList<PortProblem::Adapter>> plugged_;
};

#endif
