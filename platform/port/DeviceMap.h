// Which device stands behind a port name COMn: the first of these that
// names one.
//   1. The environment variable PORT_COMn (not on Windows), such as
//      PORT_COM1=/dev/ttyUSB0; set but empty, it names no device.
//   2. The user's port map, ${XDG_CONFIG_HOME:-~/.config}/comtest/ports.conf
//      (on Windows comtest\ports.conf in the user's local application data).
//   3. The system's port map, /etc/comtest/ports.conf (on Windows in
//      ProgramData).
//   4. The port's own device: /dev/ttyS(n-1) for COMn; on Windows COMn.
// A map that is there but cannot be read names no device: nothing after it
// is asked. Each map is read once, when it is first asked.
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
