// The modem-control bits of a serial device as its driver holds them
// (TIOCM_*), read and driven on a given descriptor.
#ifndef HARDWARE_MODEMBITS_H
#define HARDWARE_MODEMBITS_H

#include <sys/ioctl.h>

#include <optional>
#include <string>
#include <vector>

// A UART's two extra outputs and its internal loopback, as the kernel
// numbers them (asm-generic/termios.h); the C library's headers leave
// them out.
#ifndef TIOCM_OUT1
#define TIOCM_OUT1 0x2000
#define TIOCM_OUT2 0x4000
#define TIOCM_LOOP 0x8000
#endif

// TIOCMGET; nothing when it fails.
std::optional<int> modemBits(int fd);

// TIOCMBIS or TIOCMBIC; false when it fails.
bool driveModemBits(int fd, int bits, bool active);

// The bits named, e.g. "DTR=1 RTS=0", in the order given.
std::string describeBits(int bits, const std::vector<int> &which);

#endif
