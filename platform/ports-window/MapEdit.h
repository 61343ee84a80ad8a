// One change of the user's port map, made as "comtest-ports set" and
// "unset" make it (the lock, the checks, the file written whole), with
// what they say against it kept for the window rather than printed. It is made in a thread
// of its own while the window goes on drawing itself and following the
// machine, since it may wait up to 10 s for another command's lock on the
// map; what the user types meanwhile waits until it is done.
#ifndef PORTSWINDOW_MAPEDIT_H
#define PORTSWINDOW_MAPEDIT_H

#include "MapCommands.h"

#include <QString>
#include <QStringList>

struct MapEdit
{
    ExitStatus status = Done;
    QStringList problems; // what the command says on its standard error, notes among them, without "comtest-ports: "

    static MapEdit set(const MapTarget &map, int port, const QString &device);
    static MapEdit unset(const MapTarget &map, int port);
};

#endif
