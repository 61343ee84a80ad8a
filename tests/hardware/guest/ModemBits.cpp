/*
 * Thin wrappers over the TIOCMGET, TIOCMBIS and TIOCMBIC ioctls, and a formatter that names chosen
 * bits with their values.
 */
#include "ModemBits.h"

#include <sys/ioctl.h>

std::optional<int> modemBits(int fd)
{
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0)
        return std::nullopt;
    return bits;
}

bool driveModemBits(int fd, int bits, bool active)
{
    // TIOCMBIS sets and TIOCMBIC clears only the bits passed, leaving the rest as they were.
    return ::ioctl(fd, active ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

namespace {

const char *bitName(int bit)
{
    switch (bit) {
    case TIOCM_DTR: return "DTR";
    case TIOCM_RTS: return "RTS";
    case TIOCM_OUT1: return "OUT1";
    case TIOCM_OUT2: return "OUT2";
    case TIOCM_LOOP: return "LOOP";
    case TIOCM_CTS: return "CTS";
    case TIOCM_DSR: return "DSR";
    case TIOCM_CAR: return "DCD";
    case TIOCM_RNG: return "RI";
    }
    return "?";
}

} // namespace

std::string describeBits(int bits, const std::vector<int> &which)
{
    std::string text;
    for (const int bit : which)
        text += std::string(text.empty() ? "" : " ") + bitName(bit) + ((bits & bit) ? "=1" : "=0");
    return text;
}
