// A port map written whole or not at all: the new text goes into a
// temporary file beside the map, which is flushed to the disk and then
// renamed over the map. Whoever reads the map meanwhile, a starting tool
// too, reads the old map or the new one; a crash or a full disk leaves the
// old one as it was.
#ifndef COMTESTPORTS_MAPWRITER_H
#define COMTESTPORTS_MAPWRITER_H

#include <QString>

#include <string>

// Makes the map's directory if need be. False, with the system's reason,
// when the map could not be written.
bool writePortMap(const QString &path, const std::string &bytes, QString &why);

#endif
