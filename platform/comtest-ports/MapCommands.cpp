#include "MapCommands.h"

#include "DeviceMap.h"
#include "MapCommandsSystem.h"
#include "MapLock.h"
#include "MapWriter.h"
#include "NetworkPortUrl.h"
#include "PortMapEdit.h"
#include "SerialDevices.h"

#include <memory>

std::optional<int> portNumber(const QString &name, QTextStream &err)
{
    const auto port = parseComPortName(name.toStdString());
    if (!port)
        err << QStringLiteral("comtest-ports: %1\n").arg(QString::fromStdString(notAPortName(name.toStdString())));
    return port;
}

namespace {

const std::string newMapHeader = "# Which device each COM port stands for, one COMn=DEVICE a line: see comtest-ports(1).\n";

// The map as it is, when it can be read (a map that is not there is empty).
std::optional<PortMapFile> readableMap(const MapTarget &map, QTextStream &err)
{
    PortMapFile file = readPortMapFile(map.path, DeviceMap::mapDevices());
    if (file.state == PortMapFile::State::Unreadable) {
        err << QStringLiteral("comtest-ports: %1\n").arg(file.problem)
            << QStringLiteral("comtest-ports: the map is left as it is; mend it or move it away first\n");
        return std::nullopt;
    }
    return file;
}

// The port a command names and its map as it is, ready to be changed; or
// the status to end with, when either cannot be had (said on err).
struct MapChange
{
    ExitStatus refused = Done;
    int port = 0;
    PortMapFile file;
    std::unique_ptr<MapLock> lock; // held once the command is to write
};

MapChange startChange(const MapTarget &map, const QString &portName, QTextStream &err)
{
    MapChange change;
    const auto port = portNumber(portName, err);
    if (!port) {
        change.refused = WrongUsage;
        return change;
    }
    auto file = readableMap(map, err);
    if (!file) {
        change.refused = Refused;
        return change;
    }
    change.port = *port;
    change.file = std::move(*file);
    return change;
}

void cannotWrite(const MapTarget &map, const QString &why, QTextStream &err)
{
    err << QStringLiteral("comtest-ports: cannot write %1: %2\n").arg(map.path, why);
    adviseOnFailedWrite(map, err);
}

bool write(const MapTarget &map, const std::string &bytes, QTextStream &err)
{
    QString why;
    if (writePortMap(map.path, bytes, why))
        return true;
    cannotWrite(map, why, err);
    return false;
}

// A command decides from the map as it is; one that is to change it takes
// the map's lock, reads it again and decides again from that, so that
// what another command wrote meanwhile is kept. One that changes nothing
// takes no lock, and leaves not even the lock file behind.
bool lockAndReadAgain(const MapTarget &map, MapChange &change, QTextStream &err)
{
    change.lock = std::make_unique<MapLock>(map.path);
    switch (change.lock->state()) {
    case MapLock::State::Held:
        break;
    case MapLock::State::Busy:
        err << QStringLiteral("comtest-ports: %1 is busy: another command has held %2 for %3 s; the map is left as it is\n")
                   .arg(map.path, change.lock->path())
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(MapLock::defaultPatience).count());
        return false;
    case MapLock::State::Failed:
        cannotWrite(map, change.lock->problem(), err);
        return false;
    }
    auto file = readableMap(map, err);
    if (!file)
        return false;
    change.file = std::move(*file);
    return true;
}

// The name a map should keep for the device, or nothing when it is refused.
std::optional<QString> deviceToKeep(const QString &given, QTextStream &err)
{
    // A port on another machine is kept by its URL alone: connecting to it
    // would open it, and raise DTR on whatever is wired there.
    if (namesNetworkPort(given.toStdString())) {
        const NetworkPortUrl url = parseNetworkPortUrl(given.toStdString());
        if (!url.address) {
            err << QStringLiteral("comtest-ports: \"%1\" is not rfc2217://HOST:PORT: %2\n")
                       .arg(given, QString::fromStdString(url.problem));
            return std::nullopt;
        }
        return QString::fromStdString(networkPortUrl(*url.address));
    }
    const auto named = deviceName(given, err);
    if (!named)
        return std::nullopt;
    const QString &name = *named;
    const SerialDevice device = SerialDevices().describe(name);
    switch (device.kind) {
    case SerialDevice::Kind::Missing:
        err << QStringLiteral("comtest-ports: %1 is not there\n").arg(name);
        return std::nullopt;
    case SerialDevice::Kind::NoUart:
        err << QStringLiteral("comtest-ports: %1 has no UART behind it: it is no serial port\n").arg(name);
        return std::nullopt;
    case SerialDevice::Kind::NotSerial:
        err << QStringLiteral("comtest-ports: %1 is not a serial device\n").arg(name);
        return std::nullopt;
    case SerialDevice::Kind::Port:
    case SerialDevice::Kind::PseudoTerminal:
        break;
    }
    // A kernel name such as /dev/ttyUSB0 goes with the order adapters are
    // plugged in; the by-id link stays with the adapter in any socket.
    if (name == device.location && !device.byId.isEmpty()) {
        if (device.facts && device.facts->serialNumber.isEmpty())
            err << QStringLiteral("comtest-ports: note: this adapter has no serial number: another of its kind "
                                  "has the same by-id name\n");
        return device.byId;
    }
    return name;
}

} // namespace

ExitStatus setPort(const MapTarget &map, const QString &portName, const QString &given, QTextStream &out,
                   QTextStream &err)
{
    MapChange change = startChange(map, portName, err);
    if (change.refused != Done)
        return change.refused;
    const int port = change.port;
    const auto device = deviceToKeep(given, err);
    if (!device)
        return Refused;
    for (;;) {
        const PortMapFile &file = change.file;
        const PortMapEntry *old = file.find(port);
        if (old && old->device == device->toStdString()) {
            out << QStringLiteral("%1 in %2, as before\n").arg(QString::fromStdString(portMapLine(port, old->device)), map.path);
            return Done;
        }
        // A new map says what it is to whoever opens it.
        const std::string before = file.state == PortMapFile::State::Missing ? newMapHeader : file.bytes;
        const std::string after = withPortMapEntry(before, parsePortMap(before, DeviceMap::mapDevices()), port, device->toStdString());
        // A name with blanks at its ends, a line break or what is no text would
        // read back as another name, or as another line.
        const PortMapParse reread = parsePortMap(after, DeviceMap::mapDevices());
        const PortMapEntry *written = reread.find(port);
        if (!written || written->device != device->toStdString()) {
            err << QStringLiteral("comtest-ports: \"%1\" cannot be written in a port map as it is\n").arg(*device);
            return Refused;
        }
        if (!change.lock) {
            if (!lockAndReadAgain(map, change, err))
                return Refused;
            continue;
        }
        if (!write(map, after, err))
            return Refused;
        break;
    }
    out << QStringLiteral("%1 in %2\n").arg(QString::fromStdString(portMapLine(port, device->toStdString())), map.path);
    const QByteArray variable = DeviceMap::environmentVariable(port);
    if (!variable.isEmpty() && qEnvironmentVariableIsSet(variable.constData()))
        err << QStringLiteral("comtest-ports: note: %1 is set here, and comes before any map\n")
                   .arg(QString::fromLatin1(variable));
    return Done;
}

ExitStatus unsetPort(const MapTarget &map, const QString &portName, QTextStream &out, QTextStream &err)
{
    MapChange change = startChange(map, portName, err);
    if (change.refused != Done)
        return change.refused;
    const int port = change.port;
    const QString name = QString::fromStdString(comPortName(port));
    for (;;) {
        const PortMapFile &file = change.file;
        if (!file.find(port)) {
            out << QStringLiteral("%1 is not in %2\n").arg(name, map.path);
            return Done;
        }
        if (!change.lock) {
            if (!lockAndReadAgain(map, change, err))
                return Refused;
            continue;
        }
        if (!write(map, withoutPortMapEntry(file.bytes, file.parsed, port), err))
            return Refused;
        break;
    }
    out << QStringLiteral("%1 taken out of %2\n").arg(name, map.path);
    return Done;
}
