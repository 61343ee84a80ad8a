// UTF-8 as the maps and the library's lines take it: well-formed only.
#ifndef PORT_UTF8_H
#define PORT_UTF8_H

#include <cstddef>
#include <string_view>

// The length of the UTF-8 sequence at the start of a text that is not
// empty, 0 if there is none: no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text);

#endif
