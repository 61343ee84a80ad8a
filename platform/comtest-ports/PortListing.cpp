#include "PortListing.h"

#include "DeviceMap.h"
#include "DeviceUse.h"
#include "NetworkPortUrl.h"
#include "SerialDevices.h"
#include "TextTable.h"

#include <QSet>

namespace {

QString sourceName(DeviceSource source)
{
    switch (source) {
    case DeviceSource::Environment:
        return QStringLiteral("environment");
    case DeviceSource::UserMap:
        return QStringLiteral("user map");
    case DeviceSource::SystemMap:
        return QStringLiteral("system map");
    case DeviceSource::Default:
        break;
    }
    return QStringLiteral("default");
}

QString stateOf(const SerialDevice &device, const DeviceUse &use)
{
    switch (device.kind) {
    case SerialDevice::Kind::Missing:
        return QStringLiteral("missing");
    case SerialDevice::Kind::NoUart:
        return QStringLiteral("no UART");
    case SerialDevice::Kind::NotSerial:
        return QStringLiteral("not a serial device");
    case SerialDevice::Kind::Port:
    case SerialDevice::Kind::PseudoTerminal:
        break;
    }
    if (!DeviceUse::known())
        return QStringLiteral("present");
    const auto holder = use.holder(device.location);
    return holder ? QStringLiteral("in use by %1").arg(*holder) : QStringLiteral("free");
}

QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// The cells after the port and its source: the device, its state, its
// USB IDs, manufacturer, description, serial number and by-id name.
QStringList deviceCells(const QString &name, const SerialDevice &device, const DeviceUse &use)
{
    // The name as given, and where a link leads when it is not the by-id
    // link of the last column.
    QString shown = device.location;
    if (device.kind == SerialDevice::Kind::Missing || name == device.location)
        shown = name;
    else if (name != device.byId)
        shown = QStringLiteral("%1 -> %2").arg(name, device.location);
    QStringList cells{shown, stateOf(device, use)};
    if (device.info) {
        const QSerialPortInfo &info = *device.info;
        cells << (info.hasVendorIdentifier() && info.hasProductIdentifier()
                      ? hex4(info.vendorIdentifier()) + QLatin1Char(':') + hex4(info.productIdentifier())
                      : QString())
              << info.manufacturer() << info.description() << info.serialNumber();
    } else {
        const bool pty = device.kind == SerialDevice::Kind::PseudoTerminal;
        cells << QString() << QString() << (pty ? QStringLiteral("pseudo-terminal, no modem lines") : QString())
              << QString();
    }
    return cells << device.byId;
}

QString mapLine(const QString &which, const PortMapFile &map)
{
    QString state;
    switch (map.state) {
    case PortMapFile::State::Missing:
        state = QStringLiteral("not there");
        break;
    case PortMapFile::State::Unreadable:
        state = QStringLiteral("cannot be read");
        break;
    case PortMapFile::State::Read:
        state = map.parsed.entries.size() == 1 ? QStringLiteral("1 port")
                                               : QStringLiteral("%1 ports").arg(map.parsed.entries.size());
        break;
    }
    return QStringLiteral("%1 %2 (%3)").arg(which, map.path.isEmpty() ? QStringLiteral("-") : map.path, state);
}

} // namespace

PortListing listPorts(DeviceMap &map)
{
    const SerialDevices devices;
    const DeviceUse use;
    TextTable table({QStringLiteral("PORT"), QStringLiteral("FROM"), QStringLiteral("DEVICE"), QStringLiteral("STATE"),
                     QStringLiteral("USB ID"), QStringLiteral("MANUFACTURER"), QStringLiteral("DESCRIPTION"),
                     QStringLiteral("SERIAL"), QStringLiteral("BY-ID")});
    PortListing listing;
    QSet<QString> named;
    for (int port = 1; port <= maxComPort; ++port) {
        const ComPortDevice source = map.deviceFor(port);
        if (!source.problem.isEmpty()) {
            if (!listing.problems.contains(source.problem))
                listing.problems.append(source.problem);
            continue;
        }
        const QString portName = QString::fromStdString(comPortName(port));
        if (source.device.isEmpty()) {
            table.addRow({portName, sourceName(source.source), QString(),
                          QStringLiteral("no device (%1 is empty)")
                              .arg(QString::fromLatin1(DeviceMap::environmentVariable(port)))});
            continue;
        }
        if (namesNetworkPort(source.device.toStdString())) {
            // Listed as named, never connected to: a connection opens the port.
            table.addRow({portName, sourceName(source.source), source.device, QStringLiteral("network")});
            continue;
        }
        const SerialDevice device = devices.describe(source.device);
        if (source.source == DeviceSource::Default && device.kind == SerialDevice::Kind::Missing)
            continue;
        named.insert(device.location);
        table.addRow(QStringList{portName, sourceName(source.source)} + deviceCells(source.device, device, use));
    }
    for (const QSerialPortInfo &port : devices.ports()) {
        const SerialDevice device = devices.describe(SerialDevices::locationOf(port));
        if (named.contains(device.location) || device.kind == SerialDevice::Kind::NoUart)
            continue;
        table.addRow(QStringList{QString(), QString()} + deviceCells(device.location, device, use));
    }
    listing.table = table.text();
    listing.maps << mapLine(QStringLiteral("user map:  "), map.userMap())
                 << mapLine(QStringLiteral("system map:"), map.systemMap());
    return listing;
}
