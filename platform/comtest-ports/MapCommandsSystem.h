// What set and unset do in each system's own way (MapCommands_linux.cpp,
// MapCommands_windows.cpp), and what of the shared part those use.
#ifndef COMTESTPORTS_MAPCOMMANDSSYSTEM_H
#define COMTESTPORTS_MAPCOMMANDSSYSTEM_H

#include "MapCommands.h"

#include <QString>
#include <QTextStream>

#include <optional>

// The name a map keeps for a device given on the command line, before the
// device is looked at; nothing, said on err, for what cannot name one here.
std::optional<QString> deviceName(const QString &given, QTextStream &err);

// What to say after a map could not be written, beyond the reason.
void adviseOnFailedWrite(const MapTarget &map, QTextStream &err);

#endif
