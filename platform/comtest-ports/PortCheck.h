// "comtest-ports check COMn": whether this user can open COMn now, and if
// not, every cause that stands in the way with what to do about each;
// found without opening the port (an open would raise DTR and RTS), and
// for a port on another machine without connecting to it.
#ifndef COMTESTPORTS_PORTCHECK_H
#define COMTESTPORTS_PORTCHECK_H

#include "MapCommands.h"

#include <QString>
#include <QTextStream>

class DeviceMap;

// Done when nothing stands in the way, Refused when something does,
// WrongUsage for a name that is no port name.
ExitStatus checkPort(DeviceMap &map, const QString &port, QTextStream &out, QTextStream &err);

#endif
