// The least a tick can do: one read of the modem status from the kernel
// for each line shown, as a program that reads each line on its own does.
// On a pseudo-terminal the read fails, but the system call is made all the
// same.
#ifndef BENCH_MODEMSTATUS_H
#define BENCH_MODEMSTATUS_H

#include "ModemLines.h"

#include <sys/ioctl.h>

// Kept out of line so that an instruction count can be taken of it alone,
// and its calls count the ticks of a profile.
__attribute__((noinline)) inline int readModemStatus(int fd)
{
    int active = 0;
    for (int line = 0; line < modemlines::count; ++line) {
        int bits = 0;
        if (::ioctl(fd, TIOCMGET, &bits) == 0)
            active += (bits != 0);
    }
    return active;
}

#endif
