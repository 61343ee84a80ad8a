// What comtest-ports record costs on the 16550 in loopback, for the
// benchmark (hardware-checks --list-bench), over LINE_RECORD_SECONDS each:
// with the lines still, when it waits on the driver; and with all four
// lines changing every millisecond, driven by this program, when it reads
// them every millisecond (QEMU's UART never wakes a waiter, and the record
// finds that out at the first change). Figures only: CPU time of the
// record's process (user and system, from /proc) and the edges it told.
#include "ChildProcess.h"
#include "LoopedUart.h"
#include "ModemBits.h"
#include "Scenario.h"
#include "TextFile.h"
#include "Waiting.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char *const RecordFile = "/tmp/record-cost.json";
const int AllOutputs = TIOCM_DTR | TIOCM_RTS | TIOCM_OUT1 | TIOCM_OUT2;

// User and system time of a process, in milliseconds.
double cpuMillis(pid_t pid)
{
    const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return double(utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

int edgesTold(const std::string &record)
{
    int edges = 0;
    for (std::size_t at = record.find("\"event\":\"edge\""); at != std::string::npos;
         at = record.find("\"event\":\"edge\"", at + 1))
        ++edges;
    return edges;
}

// One record over seconds, with the lines still or toggled every
// millisecond; its CPU time and the edges it told, as figures named after
// what.
void measure(ScenarioContext &context, int fd, const std::string &what, int seconds, bool toggling)
{
    Report &report = context.report;
    ::unlink(RecordFile);
    const char *ports = std::getenv("COMTEST_PORTS");
    ChildProcess recorder({"/bin/sh", "-c", std::string("exec ") + (ports ? ports : "comtest-ports")
                                                + " record COM1 --json >" + RecordFile + " 2>/dev/null"},
                          {std::string("PORT_COM1=") + LoopedUartDevice});
    if (!report.check(what + ": record opens",
                      waitFor([] { return fileText(RecordFile).find("\"event\":\"open\"") != std::string::npos; },
                              milliseconds(20000)),
                      "the record began"))
        return;
    const double before = cpuMillis(recorder.pid());
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    int changes = 0;
    if (toggling) {
        bool high = false;
        for (Clock::time_point next = Clock::now(); next < end; next += milliseconds(1)) {
            high = !high;
            driveModemBits(fd, AllOutputs, high);
            ++changes;
            std::this_thread::sleep_until(next + milliseconds(1));
        }
    } else {
        std::this_thread::sleep_until(end);
    }
    const double cpu = cpuMillis(recorder.pid()) - before;
    recorder.stop();
    recorder.wait(milliseconds(5000));
    report.figure(what + ": record CPU", cpu, "ms over " + std::to_string(seconds) + " s");
    report.figure(what + ": record CPU share", cpu / (10.0 * seconds), "%");
    report.figure(what + ": edges told", edgesTold(fileText(RecordFile)),
                  "of " + std::to_string(changes * 4) + " driven");
}

} // namespace

void recordCost(ScenarioContext &context)
{
    const char *given = std::getenv("LINE_RECORD_SECONDS");
    const int seconds = given ? std::max(1, std::atoi(given)) : 10;
    const int fd = openLoopedUart(context.report);
    if (fd < 0)
        return;
    measure(context, fd, "still", seconds, false);
    measure(context, fd, "every ms", seconds, true);
    ::close(fd);
}
