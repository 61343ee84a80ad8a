/*
 * Builds the rows of the port listing in two passes. First, each COM port from 1 to maxComPort is
 * looked up in the DeviceMap and given a row for no device, a network URL or a local device. A
 * port whose map cannot be read gives no row, and its problem text is kept once. Next come the
 * devices on the system's list that no port named, skipping UART nodes without a UART. One
 * SerialDevices snapshot and one DeviceUse serve both passes. portTable then lays the rows out in
 * nine columns, with NoDevice and Network rows filling only the first four.
 */
#include "PortListing.h"

#include "DeviceMap.h"
#include "DeviceUse.h"
#include "NetworkPortUrl.h"
#include "PortDiagnosis.h"
#include "SerialDevices.h"
#include "TextTable.h"

#include <QSet>

namespace {

// Default, and any value not matched above, shows as "default".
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

// The state of a device for the user who asks, and what to do about it:
// the first of what stands in the way.
void judge(PortRow &row, DeviceUse &use, const PortProblem &about)
{
    // Only the first problem goes into the row, so a device with several causes shows just one
    // state and fix. It checks row.name, which the caller must have set already.
    const QList<PortProblem> problems = portProblems(use, row.name);
    if (problems.isEmpty()) {
        // "present" instead of "free" when DeviceUse cannot tell whether someone has the device
        // open.
        row.state = DeviceUse::known() ? QStringLiteral("free") : QStringLiteral("present");
        return;
    }
    PortProblem problem = problems.first();
    problem.takeNaming(about);
    row.state = problem.state();
    row.fix = problem.fix();
    row.fixNeedsNewLogin = problem.fixNeedsNewLogin();
}

// What a row tells of the device: how it is shown, its state and what the
// system knows of it.
void describeDevice(PortRow &row, const QString &name, const SerialDevice &device, DeviceUse &use,
                    const PortProblem &about)
{
    row.name = name;
    row.location = device.location;
    // The name as given, and where a link leads when it is not the by-id
    // link of the last column.
    row.shownDevice = device.location;
    // For example, name /dev/serial/by-id/usb-X leading to /dev/ttyUSB0, with that link as byId,
    // shows "/dev/ttyUSB0", since BY-ID already has the link. Another link /dev/mydev shows
    // "/dev/mydev -> /dev/ttyUSB0". A missing device, or a name that is already the location,
    // shows as given.
    if (device.kind == SerialDevice::Kind::Missing || name == device.location)
        row.shownDevice = name;
    else if (name != device.byId)
        row.shownDevice = QStringLiteral("%1 -> %2").arg(name, device.location);
    // Must follow the assignment of row.name above, which judge checks.
    judge(row, use, about);
    // The system list's facts come first; a pseudo-terminal not on that list gets a fixed
    // description instead.
    if (device.facts) {
        row.usbId = device.facts->usbId;
        row.manufacturer = device.facts->manufacturer;
        row.description = device.facts->description;
        row.serialNumber = device.facts->serialNumber;
    } else if (device.kind == SerialDevice::Kind::PseudoTerminal) {
        row.description = QStringLiteral("pseudo-terminal, no modem lines");
    }
    row.byId = device.byId;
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
        // Singular for exactly one entry: "1 port", otherwise "0 ports", "3 ports".
        state = map.parsed.entries.size() == 1 ? QStringLiteral("1 port")
                                               : QStringLiteral("%1 ports").arg(map.parsed.entries.size());
        break;
    }
    // A map with no path shows "-" in its place.
    return QStringLiteral("%1 %2 (%3)").arg(which, map.path.isEmpty() ? QStringLiteral("-") : map.path, state);
}

} // namespace

PortListing listPorts(DeviceMap &map)
{
    // Taken once for the whole listing, so both passes see the same devices.
    const SerialDevices devices;
    DeviceUse use;
    PortListing listing;
    // Locations of devices some COM port names; the second pass leaves these out so no device is
    // listed twice.
    QSet<QString> named;
    for (int port = 1; port <= maxComPort; ++port) {
        const ComPortDevice source = map.deviceFor(port);
        // No row for this port; a problem shared by many ports, such as one broken map, is kept
        // only once.
        if (!source.problem.isEmpty()) {
            if (!listing.problems.contains(source.problem))
                listing.problems.append(source.problem);
            continue;
        }
        PortRow row;
        row.port = port;
        row.portName = QString::fromStdString(comPortName(port));
        row.source = sourceName(source.source);
        if (source.device.isEmpty()) {
            row.kind = PortRow::Kind::NoDevice;
            PortProblem problem = PortProblem::about(row.portName, source);
            problem.kind = PortProblem::Kind::NoDevice;
            row.state = problem.state();
            row.fix = problem.fix();
        } else if (namesNetworkPort(source.device.toStdString())) {
            // Listed as named, never connected to: a connection opens the port.
            row.kind = PortRow::Kind::Network;
            // name and shownDevice are both the URL; location stays empty.
            row.name = row.shownDevice = source.device;
            row.state = QStringLiteral("network");
        } else {
            const SerialDevice device = devices.describe(source.device);
            // A port's own default device that is not there is left out, while a device named in
            // the environment or a map is listed even when missing.
            if (source.source == DeviceSource::Default && device.kind == SerialDevice::Kind::Missing)
                continue;
            // For a missing device, location is the name as given, so that name is what the second
            // pass skips.
            named.insert(device.location);
            describeDevice(row, source.device, device, use, PortProblem::about(row.portName, source));
        }
        listing.rows.append(row);
    }
    for (const QString &port : devices.ports()) {
        const SerialDevice device = devices.describe(port);
        // A UART node with no UART behind it gets no row of its own, though a port that names one
        // still lists it.
        if (named.contains(device.location) || device.kind == SerialDevice::Kind::NoUart)
            continue;
        PortRow row;
        row.kind = PortRow::Kind::Unnamed;
        // A default PortProblem has no port or source to name; an Unnamed row keeps port 0 and an
        // empty portName and source.
        describeDevice(row, device.location, device, use, PortProblem());
        listing.rows.append(row);
    }
    // The labels are padded to one width so the two paths line up.
    listing.maps << mapLine(QStringLiteral("user map:  "), map.userMap())
                 << mapLine(QStringLiteral("system map:"), map.systemMap());
    return listing;
}

QString portTable(const QList<PortRow> &rows)
{
    TextTable table({QStringLiteral("PORT"), QStringLiteral("FROM"), QStringLiteral("DEVICE"), QStringLiteral("STATE"),
                     QStringLiteral("USB ID"), QStringLiteral("MANUFACTURER"), QStringLiteral("DESCRIPTION"),
                     QStringLiteral("SERIAL"), QStringLiteral("BY-ID")});
    for (const PortRow &row : rows) {
        switch (row.kind) {
        case PortRow::Kind::NoDevice:
            // DEVICE is left empty and the row stops after STATE; a network row stops there too.
            table.addRow({row.portName, row.source, QString(), row.state});
            break;
        case PortRow::Kind::Network:
            table.addRow({row.portName, row.source, row.shownDevice, row.state});
            break;
        case PortRow::Kind::Device:
        case PortRow::Kind::Unnamed:
            table.addRow({row.portName, row.source, row.shownDevice, row.state, row.usbId, row.manufacturer,
                          row.description, row.serialNumber, row.byId});
            break;
        }
    }
    return table.text();
}
