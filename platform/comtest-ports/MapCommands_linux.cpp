/*
 * Linux side of set and unset: device names become absolute paths, and a failed write to the
 * system's map by anyone but root suggests sudo.
 */
#include "MapCommandsSystem.h"

#include <QDir>

#include <unistd.h>

std::optional<QString> deviceName(const QString &given, QTextStream &)
{
    // Never fails and never writes to err: "ttyUSB0" given in /dev becomes /dev/ttyUSB0, with any
    // "." and ".." parts folded away.
    return QDir::cleanPath(QDir::current().absoluteFilePath(given));
}

void adviseOnFailedWrite(const MapTarget &map, QTextStream &err)
{
    if (map.system && ::geteuid() != 0)
        err << QStringLiteral("comtest-ports: the system's map is root's to write: sudo comtest-ports --system ...\n");
}
