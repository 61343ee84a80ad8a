// The lines as the port library's entry points read them.
#ifndef TESTS_LINEREADS_H
#define TESTS_LINEREADS_H

#include "ModemLines.h"
#include "PORTINC.h"

#include <string>

// Every line read once, in order: e.g. "0000".
inline std::string readAllLines()
{
    std::string read;
#define READ_LINE(NAME, INDEX) read += std::to_string(NAME());
    MODEM_LINES(READ_LINE)
#undef READ_LINE
    return read;
}

// What they read with no line active, or no device.
inline const std::string noLines(modemlines::count, '0');

#endif
