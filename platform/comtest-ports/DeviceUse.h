// Which program holds a device, found without touching the device: an
// open would raise DTR and RTS of a port nobody holds (and drop them again
// at its close), and take a port from a program about to open it. Two
// signs are read instead: a serial lock file (LCK..ttyUSB0, as Qt
// SerialPort and other serial programs write it) of a process that is
// alive, and a process with the device open, among the processes whose
// descriptors this user may see. On Windows neither is there: only an
// open could tell, so nothing is said.
#ifndef COMTESTPORTS_DEVICEUSE_H
#define COMTESTPORTS_DEVICEUSE_H

#include <QHash>
#include <QString>

#include <optional>

class DeviceUse
{
public:
    // Looks at the processes' descriptors once.
    DeviceUse();

    // Who holds the device at location, e.g. "PID 1234 (minicom)".
    std::optional<QString> holder(const QString &location) const;

    // Whether holder() can tell anything on this system.
    static bool known();

private:
    QHash<QString, qint64> openBy_; // device -> a process that has it open
};

#endif
