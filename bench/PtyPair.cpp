// Holds a pseudo-terminal open so that a port can be opened on it: prints
// the name of its terminal side and waits until it is ended.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    std::printf("%s\n", ::ptsname(master));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
