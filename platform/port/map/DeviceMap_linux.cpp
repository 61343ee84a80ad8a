// Where Linux keeps the port maps, and what it calls COMn's device.
#include "DeviceMap.h"

QString PortMapPlaces::systemConfigDirectory()
{
    return QStringLiteral("/etc");
}

MapDevices DeviceMap::mapDevices()
{
    return MapDevices::Paths;
}

QString DeviceMap::defaultDevice(int port)
{
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

QByteArray DeviceMap::environmentVariable(int port)
{
    return QByteArrayLiteral("PORT_COM") + QByteArray::number(port);
}
