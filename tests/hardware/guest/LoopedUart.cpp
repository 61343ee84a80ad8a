/*
 * Opens the looped UART non-blocking and not as a controlling tty, then sets TIOCM_LOOP; if either
 * step fails, the check fails and -1 is returned.
 */
#include "LoopedUart.h"

#include "ModemBits.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

int openLoopedUart(Report &report)
{
    const int fd = ::open(LoopedUartDevice, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (!report.check("open", fd >= 0 && driveModemBits(fd, TIOCM_LOOP, true),
                      std::string(LoopedUartDevice) + " opened and looped back")) {
        // A descriptor that opened but could not be looped is closed, so the caller never owns it.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}
