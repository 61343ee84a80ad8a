/*
 * Reads a port map file and parses it, turning a read failure or a parse error into the Unreadable
 * state with a one-line problem that names the path.
 */
#include "PortMapFile.h"

#include "BoundedRead.h"

const PortMapEntry *PortMapFile::find(int port) const
{
    return state == State::Read ? parsed.find(port) : nullptr;
}

PortMapFile readPortMapFile(const QString &path, MapDevices devices)
{
    PortMapFile map;
    map.path = path;
    // An empty path, as standard() gives for a directory it cannot find, counts as a map that is
    // not there.
    if (path.isEmpty())
        return map;
    QString why;
    // One byte beyond the largest map tells a map too large from one that fits.
    switch (readAtMost(path, maxPortMapSize + 1, map.bytes, why)) {
    case ReadOutcome::Missing:
        return map;
    case ReadOutcome::Failed:
        map.state = PortMapFile::State::Unreadable;
        map.problem = QStringLiteral("%1: %2").arg(path, why);
        return map;
    case ReadOutcome::Read:
        break;
    }
    map.parsed = parsePortMap(map.bytes, devices);
    if (const auto &error = map.parsed.error) {
        map.state = PortMapFile::State::Unreadable;
        const QString what = QString::fromStdString(error->what);
        map.problem = error->line ? QStringLiteral("%1, line %2: %3").arg(path).arg(error->line).arg(what)
                                  : QStringLiteral("%1: %2").arg(path, what);
        return map;
    }
    map.state = PortMapFile::State::Read;
    return map;
}
