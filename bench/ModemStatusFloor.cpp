// The floor of one tick (ModemStatus.h) in a plain loop, 100 ms apart.
//
//   modem-status-floor TICKS   makes TICKS ticks, 100 ms apart
#include "ModemStatus.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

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
