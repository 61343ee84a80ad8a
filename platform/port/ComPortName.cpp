/*
 * Converts between port names "COMn" and their numbers: the prefix is matched case-blind and the
 * rest is parsed as a number no higher than maxComPort.
 */
#include "ComPortName.h"

#include "AsciiCase.h"
#include "DecimalNumber.h"

std::optional<int> parseComPortName(std::string_view name)
{
    // A name shorter than three characters fails before any index is read.
    if (name.size() < 3 || asciiUpper(name[0]) != 'C' || asciiUpper(name[1]) != 'O' || asciiUpper(name[2]) != 'M')
        return std::nullopt;
    return parsePositiveNumber(name.substr(3), maxComPort);
}

std::string comPortName(int port)
{
    return "COM" + std::to_string(port);
}

std::string notAPortName(std::string_view name)
{
    return "\"" + std::string(name) + "\" is not a port name COM1 to " + comPortName(maxComPort);
}
