// What "comtest-ports" lists: every COM port that has a device, from
// whichever source names it, or whose own device is there; then every
// serial device that no COM port names. Each with what the system knows of
// the device and whether it is there and free. As rows, for whatever shows
// them, and as the table the command prints.
#ifndef COMTESTPORTS_PORTLISTING_H
#define COMTESTPORTS_PORTLISTING_H

#include <QList>
#include <QString>
#include <QStringList>

class DeviceMap;

struct PortRow
{
    enum class Kind {
        Device,   // a COM port and the device of this machine it names
        NoDevice, // a COM port whose variable names no device
        Network,  // a COM port on another machine, never connected to here
        Unnamed,  // a serial device that no COM port names
    };

    Kind kind = Kind::Device;
    int port = 0;           // 1 for COM1; 0 for a device no port names
    QString portName;       // "COM1", or empty
    QString source;         // where the name came from: "environment", "user map", ...; empty for Unnamed
    QString name;           // the device as named: a path, a link, a URL
    QString location;       // the device itself behind any link (Windows: COM7); empty for a URL
    QString shownDevice;    // the name, with where a link leads when that says more
    QString state;          // "free", "in use by PID 12 (minicom)", "missing", "network", ...
    QString fix;            // what to do where the state stands in the way, in one line; else empty
    bool fixNeedsNewLogin = false; // the fix changes the user's groups, which a session takes in only at login
    QString usbId;          // "0403:6001", or empty
    QString manufacturer;
    QString description;
    QString serialNumber;
    QString byId;           // a /dev/serial/by-id/ link to the device, or empty
};

struct PortListing
{
    QList<PortRow> rows;
    QStringList maps;       // a line for each map: where it is and what it holds
    QStringList problems;   // maps that cannot be read: file, line and what is wrong
};

PortListing listPorts(DeviceMap &map);

// The rows as the command prints them, with a header, in columns.
QString portTable(const QList<PortRow> &rows);

#endif
