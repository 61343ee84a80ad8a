// The floor of one tick: one read of the modem status from the kernel for
// each line shown, the least a program that reads each line on its own can
// do. On a pseudo-terminal the read fails, but the system call is made all
// the same.
//
//   modem-status-floor TICKS   makes TICKS ticks, 100 ms apart
#include "ModemLines.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Kept out of line so that an instruction count can be taken of it alone.
__attribute__((noinline)) int readModemStatus(int fd)
{
    int active = 0;
    for (int line = 0; line < modemlines::count; ++line) {
        int bits = 0;
        if (::ioctl(fd, TIOCMGET, &bits) == 0)
            active += (bits != 0);
    }
    return active;
}

int main(int argc, char *argv[])
{
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 10;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    const int fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror("open");
        return 1;
    }
    const timespec period{0, 100 * 1000 * 1000};
    int active = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        active += readModemStatus(fd);
        ::nanosleep(&period, nullptr);
    }
    std::printf("%d\n", active);
    return 0;
}
