#include "ComPortName.h"

#include "AsciiCase.h"

#include <charconv>

std::optional<int> parseComPortName(std::string_view name)
{
    if (name.size() < 4 || asciiUpper(name[0]) != 'C' || asciiUpper(name[1]) != 'O' || asciiUpper(name[2]) != 'M')
        return std::nullopt;
    const std::string_view digits = name.substr(3);
    if (digits.front() < '1' || digits.front() > '9' || digits.size() > 3)
        return std::nullopt;
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port > maxComPort)
        return std::nullopt;
    return port;
}

std::string comPortName(int port)
{
    return "COM" + std::to_string(port);
}
