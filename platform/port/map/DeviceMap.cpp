/*
 * Finds the device behind COMn from an environment variable, the user's map, the system's map or
 * the platform default, in that order. Each map is read by map() on first use and kept in its
 * optional member, so later calls of deviceFor(), userMap() and systemMap() reuse it.
 */
#include "DeviceMap.h"

#include <QStandardPaths>
#include <QtGlobal>

namespace {

const QString mapFile = QStringLiteral("/comtest/ports.conf");

} // namespace

PortMapPlaces PortMapPlaces::standard()
{
    const auto place = [](const QString &directory) { return directory.isEmpty() ? QString() : directory + mapFile; };
    return {place(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
            place(systemConfigDirectory())};
}

DeviceMap::DeviceMap(PortMapPlaces places) : places_(std::move(places)) {}

ComPortDevice DeviceMap::deviceFor(int port)
{
    const QByteArray variable = environmentVariable(port);
    // An empty variable name, as on Windows, skips the environment; a variable that is set wins
    // even when its value is empty.
    if (!variable.isEmpty() && qEnvironmentVariableIsSet(variable.constData()))
        return {DeviceSource::Environment, qEnvironmentVariable(variable.constData()), {}, {}};
    for (const auto &[source, file] : {std::pair{DeviceSource::UserMap, &DeviceMap::userMap},
                                       std::pair{DeviceSource::SystemMap, &DeviceMap::systemMap}}) {
        const PortMapFile &read = (this->*file)();
        // An unreadable map stops the search: no later source answers in its place, and the result
        // carries the map's path and problem but no device.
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
    if (!map)
        map = readPortMapFile(path, mapDevices());
    return *map;
}
