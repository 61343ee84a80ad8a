// The name of a COM port, "COMn".
#ifndef PORT_COMPORTNAME_H
#define PORT_COMPORTNAME_H

#include <optional>
#include <string>
#include <string_view>

constexpr int maxComPort = 255;

// n of a port name "COMn" (any case, n from 1 to 255 without leading
// zeros), nothing for anything else.
std::optional<int> parseComPortName(std::string_view name);

// "COM1" for 1.
std::string comPortName(int port);

#endif
