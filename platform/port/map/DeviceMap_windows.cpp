// Where Windows keeps the port maps, and what it calls COMn's device.
#include "DeviceMap.h"

#include "ComPortName.h"

#include <QStandardPaths>

QString PortMapPlaces::systemConfigDirectory()
{
    // The configuration places after the user's own are the machine's.
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return all.size() > 1 ? all.at(1) : QString();
}

MapDevices DeviceMap::mapDevices()
{
    return MapDevices::ComNames;
}

QString DeviceMap::defaultDevice(int port)
{
    return QString::fromStdString(comPortName(port));
}

QByteArray DeviceMap::environmentVariable(int)
{
    return {};
}
