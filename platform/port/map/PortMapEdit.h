// A port map's text with one entry set or taken away, all else in it
// (the other entries, comments, blank lines, line ends) as it was. The
// text given must read as a map (PortMapParser).
#ifndef PORT_PORTMAPEDIT_H
#define PORT_PORTMAPEDIT_H

#include "PortMapParser.h"

#include <string>
#include <string_view>

// COMn's line replaced by "COMn=DEVICE", or such a line added at the end.
std::string withPortMapEntry(std::string_view bytes, const PortMapParse &map, int port, std::string_view device);

// COMn's line taken out; the text as it is when there is none.
std::string withoutPortMapEntry(std::string_view bytes, const PortMapParse &map, int port);

#endif
