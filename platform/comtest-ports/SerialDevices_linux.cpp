#include "SerialDevices.h"

#include "SysfsSerialPorts.h"
#include "SystemPortFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString byIdDirectory = QStringLiteral("/dev/serial/by-id");

bool isPseudoTerminal(const QString &location)
{
    struct stat info {};
    return location.startsWith(QStringLiteral("/dev/pts/")) && location != QStringLiteral("/dev/pts/ptmx")
        && ::stat(QFile::encodeName(location).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

} // namespace

SerialDevices::SerialDevices() : ports_(sysfsSerialPorts(QStringLiteral("/")))
{
    // In name order, so that of two links to one device the first is taken.
    const QFileInfoList links = QDir(byIdDirectory).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot,
                                                                  QDir::Name);
    for (const QFileInfo &link : links) {
        const QString device = link.canonicalFilePath();
        if (!device.isEmpty() && !byId_.contains(device))
            byId_.insert(device, link.absoluteFilePath());
    }
}

SerialDevice SerialDevices::describe(const QString &name) const
{
    SerialDevice device;
    device.location = QFileInfo(name).canonicalFilePath();
    if (device.location.isEmpty()) {
        device.location = name;
        return device;
    }
    device.byId = byId_.value(device.location);
    device.facts = listed(device.location);
    // The kernel's type of the UART behind a serial-core device (ttyS0 and
    // the like), 0 when there is none; nothing for any other device.
    const auto uart = SystemPortFacts().uartType(device.location);
    if (uart && *uart == 0)
        device.kind = SerialDevice::Kind::NoUart;
    else if (device.facts || uart)
        device.kind = SerialDevice::Kind::Port;
    else if (isPseudoTerminal(device.location))
        device.kind = SerialDevice::Kind::PseudoTerminal;
    else
        device.kind = SerialDevice::Kind::NotSerial;
    return device;
}
