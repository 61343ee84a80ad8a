/*
 * Reads and writes the name COMn, and words the error for anything else.
 */
#include "ComPortName.h"

#include "AsciiCase.h"
#include "DecimalNumber.h"

std::optional<int> parseComPortName(std::string_view name)
{
    if (!startsWithInAnyCase(name, "COM"))
        return std::nullopt;
    // "com12" gives 12; "COM0", "COM007" and "COM256" give nothing.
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
