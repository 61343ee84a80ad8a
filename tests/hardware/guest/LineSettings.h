// A serial device's line settings as its driver holds them (termios),
// read on a given descriptor.
#ifndef HARDWARE_LINESETTINGS_H
#define HARDWARE_LINESETTINGS_H

#include <string>

struct LineSettings
{
    bool read = false;  // false when tcgetattr failed
    bool is9600N81 = false;
    std::string text;   // e.g. "9600 baud out, 9600 in, 8 data bits, parity none, 1 stop bit"
};

LineSettings lineSettings(int fd);

#endif
