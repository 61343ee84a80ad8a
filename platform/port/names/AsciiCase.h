// Port names and settings are ASCII: their letters are compared without
// the locale's say in what a letter is.
#ifndef PORT_ASCIICASE_H
#define PORT_ASCIICASE_H

#include <cstddef>
#include <string_view>

inline char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

inline bool startsWithInAnyCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (asciiUpper(text[i]) != asciiUpper(prefix[i]))
            return false;
    }
    return true;
}

#endif
