// The 16550 UART served by ser2net, as a lab serves a port over RFC 2217:
// the UART in its internal loopback (DTR drives DSR, RTS drives CTS, OUT2
// drives DCD, OUT1 RI), OUT2 on and OUT1 off, ser2net started on it; then
// the host's port library, through QEMU's forward on the host's 127.0.0.1,
// opens it and reads the UART's true lines while it drives DTR and RTS.
// The host judges what it read; this side reports whether it was done.
#include "ChildProcess.h"
#include "ModemBits.h"
#include "Scenario.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

const char *const Device = "/dev/ttyS1";
// Far beyond ser2net's start in an emulated machine; only a hang takes longer.
constexpr auto startBound = 60s;
// The host's checks, each step of which waits up to its own bound.
constexpr auto hostBound = 120s;

// Whether something listens on the TCP port, as the kernel lists it:
// "sl local_address rem_address st ...", a local address ending in the
// port in hex, st 0A for LISTEN.
bool listening(int port)
{
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

void uartNetwork(ScenarioContext &context)
{
    Report &report = context.report;
    const char *config = std::getenv("SER2NET_CONFIG");
    const char *server = std::getenv("SER2NET");
    const int port = std::atoi(std::getenv("SER2NET_PORT") ? std::getenv("SER2NET_PORT") : "0");
    if (!report.check("ser2net", config && server && port > 0, "ser2net, its configuration and its port are there"))
        return;
    // Held open for the loopback: ser2net opens the same UART beside it.
    const int fd = ::open(Device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool looped = fd >= 0 && driveModemBits(fd, TIOCM_LOOP, true) && driveModemBits(fd, TIOCM_OUT2, true)
        && driveModemBits(fd, TIOCM_OUT1, false) && (modemBits(fd).value_or(0) & TIOCM_LOOP);
    if (!report.check("loopback", looped, looped ? "the UART loops its outputs to its inputs" : "TIOCM_LOOP not taken"))
        return;

    ChildProcess ser2net({server, "-n", "-d", "-c", config});
    const auto start = std::chrono::steady_clock::now();
    while (!listening(port) && ser2net.running() && std::chrono::steady_clock::now() - start < startBound)
        std::this_thread::sleep_for(50ms);
    if (!report.check("ser2net listens", listening(port), "ser2net on port " + std::to_string(port)))
        return;
    report.figure("ser2net.start",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), "s");

    const bool done = context.host.request("network ser2net", hostBound);
    report.check("host library through ser2net", done,
                 done ? "the host read the UART's lines" : "the host: " + context.host.failure());
    ser2net.stop();
    ::close(fd);
}
