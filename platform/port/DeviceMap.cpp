/*
 * Finds the device behind a port number by asking, in turn, the environment, the user's map, the
 * system's map and a built-in default. PortMapPlaces::standard builds both map paths from the
 * platform's configuration locations. deviceFor stops at the first source that names a device, or
 * at a map that cannot be read. Each map is read through map() into its optional member on first
 * use and kept for later calls.
 */
#include "DeviceMap.h"

#include <QStandardPaths>
#include <QtGlobal>

namespace {

const QString mapFile = QStringLiteral("/comtest/ports.conf");

} // namespace

PortMapPlaces PortMapPlaces::standard()
{
    PortMapPlaces places;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // With no writable location, the user path stays empty.
    if (!user.isEmpty())
        places.user = user + mapFile;
#if defined(Q_OS_WIN)
    // The configuration places after the user's own are the machine's.
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The first location is the user's own, so the machine's is taken from the second one, if
    // there is one.
    if (all.size() > 1)
        places.system = all.at(1) + mapFile;
#else
    places.system = QStringLiteral("/etc") + mapFile;
#endif
    return places;
}

DeviceMap::DeviceMap(PortMapPlaces places) : places_(std::move(places)) {}

QString DeviceMap::defaultDevice(int port)
{
#if defined(Q_OS_WIN)
    return QStringLiteral("COM%1").arg(port);
#else
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

QByteArray DeviceMap::environmentVariable(int port)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(port);
    return {};
#else
    return QByteArrayLiteral("PORT_COM") + QByteArray::number(port);
#endif
}

ComPortDevice DeviceMap::deviceFor(int port)
{
    const QByteArray variable = environmentVariable(port);
    if (!variable.isEmpty() && qEnvironmentVariableIsSet(variable.constData()))
        return {DeviceSource::Environment, qEnvironmentVariable(variable.constData()), {}, {}};
    for (const auto &[source, file] : {std::pair{DeviceSource::UserMap, &DeviceMap::userMap},
                                       std::pair{DeviceSource::SystemMap, &DeviceMap::systemMap}}) {
        const PortMapFile &read = (this->*file)();
        // An unreadable map ends the search without a device, so neither a later map nor the
        // default can hide the problem.
        if (read.state == PortMapFile::State::Unreadable)
            return {source, {}, read.path, read.problem};
        if (const PortMapEntry *entry = read.find(port))
            return {source, QString::fromStdString(entry->device), read.path, {}};
    }
    return {DeviceSource::Default, defaultDevice(port), {}, {}};
}

const PortMapFile &DeviceMap::userMap()
{
    return map(user_, places_.user);
}

const PortMapFile &DeviceMap::systemMap()
{
    return map(system_, places_.system);
}

const PortMapFile &DeviceMap::map(std::optional<PortMapFile> &map, const QString &path)
{
    // Only the first call reads the file; later calls return the kept result, even a failed one.
    if (!map)
        map = readPortMapFile(path);
    return *map;
}
