/*
 * Builds the table of the four line settings, pairing each setting's command with the LineSettings
 * field it fills and a function that words a server's different value. Parity and stop size are
 * named from the protocol's numbers, and a number outside the known range is given bare.
 */
#include "Rfc2217Protocol.h"

namespace rfc2217 {

namespace {

std::string otherBaudRate(std::uint32_t set, std::uint32_t asked)
{
    return std::to_string(set) + " baud, not " + std::to_string(asked);
}

std::string otherDataSize(std::uint32_t set, std::uint32_t asked)
{
    return std::to_string(set) + " data bits, not " + std::to_string(asked);
}

std::string paritySaid(std::uint32_t value)
{
    static const char *const names[] = {"no", "odd", "even", "mark", "space"};
    // Only 1 to 5 index the names, so value 3 gives names[2], "even parity", while 0 or 6 gives
    // "parity 0" or "parity 6".
    if (value >= 1 && value <= 5)
        return std::string(names[value - 1]) + " parity";
    return "parity " + std::to_string(value);
}

std::string stopSizeSaid(std::uint32_t value)
{
    static const char *const names[] = {"1 stop bit", "2 stop bits", "1.5 stop bits"};
    // Stop size 3 gives "1.5 stop bits", so otherStopSize(3, 1) reads "1.5 stop bits, not 1 stop
    // bit".
    if (value >= 1 && value <= 3)
        return names[value - 1];
    return "stop size " + std::to_string(value);
}

std::string otherParity(std::uint32_t set, std::uint32_t asked)
{
    return paritySaid(set) + ", not " + paritySaid(asked);
}

std::string otherStopSize(std::uint32_t set, std::uint32_t asked)
{
    return stopSizeSaid(set) + ", not " + stopSizeSaid(asked);
}

} // namespace

const std::array<SettingCommand, lineSettingCount> lineSettings = {{
    {SET_BAUDRATE, &LineSettings::baudRate, otherBaudRate},
    {SET_DATASIZE, &LineSettings::dataSize, otherDataSize},
    {SET_PARITY, &LineSettings::parity, otherParity},
    {SET_STOPSIZE, &LineSettings::stopSize, otherStopSize},
}};

} // namespace rfc2217
