// The table "comtest-ports" prints: every COM port that has a device, from
// whichever source names it, or whose own device is there; then every
// serial device that no COM port names. Each with what the system knows of
// the device and whether it is there and free.
#ifndef COMTESTPORTS_PORTLISTING_H
#define COMTESTPORTS_PORTLISTING_H

#include <QString>
#include <QStringList>

class DeviceMap;

struct PortListing
{
    QString table;          // with its header
    QStringList maps;       // a line for each map: where it is and what it holds
    QStringList problems;   // maps that cannot be read: file, line and what is wrong
};

PortListing listPorts(DeviceMap &map);

#endif
