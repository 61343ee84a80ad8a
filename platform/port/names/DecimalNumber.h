// A decimal number in a port name, a network address or a settings text:
// digits only, no sign, no blanks and no leading zeros.
#ifndef PORT_DECIMALNUMBER_H
#define PORT_DECIMALNUMBER_H

#include <charconv>
#include <optional>
#include <string_view>

// Its value, when it is one of min to max.
inline std::optional<int> parseDecimalNumber(std::string_view text, int min, int max)
{
    if (text.empty() || text.front() < '0' || text.front() > '9' || (text.front() == '0' && text.size() > 1))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// Its value, when it is one of 1 to max.
inline std::optional<int> parsePositiveNumber(std::string_view text, int max)
{
    return parseDecimalNumber(text, 1, max);
}

#endif
