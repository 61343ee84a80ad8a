// Text from outside (a caller's settings text, a device name, what a
// server says) as it goes into one of the library's lines, so that it can
// neither end the line nor steer a terminal: tab, line feed and carriage
// return as \t, \n and \r, any other control character (C0, DEL, C1) as
// \xNN of its code, and any byte that is not well-formed UTF-8 as \xNN of
// the byte. Letters of any script stay as they are.
#ifndef PORT_OUTSIDETEXT_H
#define PORT_OUTSIDETEXT_H

#include <cstddef>
#include <string>
#include <string_view>

std::string printableText(std::string_view text);

// The same in double quotes, a quote or backslash of the text escaped with
// a backslash, and at most limit bytes of it ("..." after a text cut short).
std::string quotedText(std::string_view text, std::size_t limit);

#endif
