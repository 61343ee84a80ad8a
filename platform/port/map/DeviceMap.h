// Which device stands behind a port name COMn: the first of its sources
// that names one, in the order docs/ports.md and comtest-ports(1) give
// (deviceFor() asks them so). A map that is there but cannot be read names
// no device: nothing after it is asked. Each map is read once, when it is
// first asked.
#ifndef PORT_DEVICEMAP_H
#define PORT_DEVICEMAP_H

#include "PortMapFile.h"

#include <QString>

#include <optional>

struct PortMapPlaces
{
    QString user;
    QString system;

    // Where this system keeps them.
    static PortMapPlaces standard();
    // Where it keeps the machine's configuration; empty for nowhere.
    static QString systemConfigDirectory();
};

enum class DeviceSource { Environment, UserMap, SystemMap, Default };

struct ComPortDevice
{
    DeviceSource source = DeviceSource::Default;
    QString device;  // empty: no device
    QString map;     // the map that names it, or that cannot be read
    QString problem; // why there is no device, when a map cannot be read
};

class DeviceMap
{
public:
    explicit DeviceMap(PortMapPlaces places = PortMapPlaces::standard());

    ComPortDevice deviceFor(int port);

    const PortMapFile &userMap();
    const PortMapFile &systemMap();

    // What the maps of this system name: paths or port names.
    static MapDevices mapDevices();
    // The device of COMn when nothing else names one.
    static QString defaultDevice(int port);
    // The variable that names COMn's device, "PORT_COMn"; none on Windows.
    static QByteArray environmentVariable(int port);

private:
    const PortMapFile &map(std::optional<PortMapFile> &map, const QString &path);

    PortMapPlaces places_;
    std::optional<PortMapFile> user_;
    std::optional<PortMapFile> system_;
};

#endif
