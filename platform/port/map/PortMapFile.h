// A port map read from its file (the text is PortMapParser's). A file that
// is not there names nothing, and is no error; one that is there but
// cannot be read, or whose text is no port map, is an error of the whole
// map, which then names no device at all.
#ifndef PORT_PORTMAPFILE_H
#define PORT_PORTMAPFILE_H

#include "PortMapParser.h"

#include <QString>

#include <string>

struct PortMapFile
{
    enum class State { Missing, Read, Unreadable };

    QString path;
    State state = State::Missing;
    std::string bytes;   // the file as it is, when read
    PortMapParse parsed; // its entries, when Read
    QString problem;     // when Unreadable, e.g. "/etc/comtest/ports.conf, line 3: not COMn=DEVICE"

    // The device the map gives the port, if any (Read only).
    const PortMapEntry *find(int port) const;
};

// Never blocks on what is not a file (a FIFO, a device) and reads at most
// one byte more than a map may hold.
PortMapFile readPortMapFile(const QString &path, MapDevices devices);

#endif
