// "comtest-ports set COMn DEVICE" and "comtest-ports unset COMn": one entry
// of a port map written or taken out, the rest of the map kept as it is.
// Nothing is written when the map cannot be read as it is, nor for a
// device that is not there or is no serial device.
#ifndef COMTESTPORTS_MAPCOMMANDS_H
#define COMTESTPORTS_MAPCOMMANDS_H

#include <QString>
#include <QTextStream>

#include <optional>

struct MapTarget
{
    QString path;
    bool system = false; // the system's map rather than the user's
};

// Exit statuses, as comtest-ports(1) gives them.
enum ExitStatus { Done = 0, Refused = 1, WrongUsage = 2 };

// n of a port name given on the command line; nothing, said on err, for
// anything else.
std::optional<int> portNumber(const QString &name, QTextStream &err);

ExitStatus setPort(const MapTarget &map, const QString &port, const QString &device, QTextStream &out,
                   QTextStream &err);
ExitStatus unsetPort(const MapTarget &map, const QString &port, QTextStream &out, QTextStream &err);

#endif
