// The name of a COM port, "COMn": COM1 to COM255, in any case, n without
// leading zeros. The one rule wherever a port is named: the settings text
// of OPENCOM, the port maps, comtest-ports' command line, and what each of
// them says. The maps have taken COM1 to COM255 from the start; the
// settings text takes the same, so that every port OPENCOM opens is one a
// map can name and comtest-ports can set.
#ifndef PORT_COMPORTNAME_H
#define PORT_COMPORTNAME_H

#include <optional>
#include <string>
#include <string_view>

constexpr int maxComPort = 255;

// n of a port name "COMn", nothing for anything else.
std::optional<int> parseComPortName(std::string_view name);

// "COM1" for 1.
std::string comPortName(int port);

// What is wrong with a name that is no port name, for a message:
// "\"LPT1\" is not a port name COM1 to COM255".
std::string notAPortName(std::string_view name);

#endif
