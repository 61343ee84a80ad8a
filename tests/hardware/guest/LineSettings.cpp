/*
 * Reads a descriptor's termios and turns it into a LineSettings: whether it could be read, whether
 * the line is 9600 baud both ways with 8 data bits, no parity and 1 stop bit, and a sentence
 * naming each setting.
 */
#include "LineSettings.h"

#include <termios.h>

namespace {

std::string speedText(speed_t speed)
{
    switch (speed) {
    case B0: return "0";
    case B1200: return "1200";
    case B2400: return "2400";
    case B4800: return "4800";
    case B9600: return "9600";
    case B19200: return "19200";
    case B38400: return "38400";
    case B57600: return "57600";
    case B115200: return "115200";
    }
    // A speed not in the table is told by its raw speed_t value after "code ".
    return "code " + std::to_string(speed);
}

} // namespace

LineSettings lineSettings(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return {false, false, "tcgetattr failed"};
    const tcflag_t size = tio.c_cflag & CSIZE;
    // CSIZE masks to one of four sizes, so anything not CS5, CS6 or CS7 is CS8.
    const int bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    const char *parity = !(tio.c_cflag & PARENB) ? "none" : (tio.c_cflag & PARODD) ? "odd" : "even";
    // Both directions must be B9600: a line at 9600 out and 19200 in is not 9600N81.
    const bool is9600N81 = ::cfgetospeed(&tio) == B9600 && ::cfgetispeed(&tio) == B9600 && size == CS8
        && !(tio.c_cflag & PARENB) && !(tio.c_cflag & CSTOPB);
    return {true, is9600N81,
            speedText(::cfgetospeed(&tio)) + " baud out, " + speedText(::cfgetispeed(&tio)) + " in, " + std::to_string(bits)
                + " data bits, parity " + parity + ", " + ((tio.c_cflag & CSTOPB) ? "2 stop bits" : "1 stop bit")};
}
