// The library's seven entry points on a 16550 UART under the kernel's own
// 8250 driver, with the UART in its internal loopback: DTR drives DSR, RTS
// drives CTS, OUT1 drives RI and OUT2 drives DCD. What the library drove is
// read back on the library's own descriptor: every open of the device
// raises DTR and RTS by itself, so another descriptor would prove nothing.
#include "ChildProcess.h"
#include "Devices.h"
#include "LineSettings.h"
#include "ModemBits.h"
#include "Scenario.h"
#include "WatchedLibrary.h"

#include <sys/ioctl.h>

#include <cstdlib>
#include <string>

namespace {

const char *const Device = "/dev/ttyS1";
const char *const Settings = "COM1:9600,N,8,1";
const std::vector<int> Outputs = {TIOCM_DTR, TIOCM_RTS};

void checkSettings(Report &report, int fd)
{
    const LineSettings settings = lineSettings(fd);
    report.check("settings", settings.is9600N81, settings.text + " on the library's descriptor");
}

// Each call moves its own output and leaves the other as it was.
void checkOutputs(Report &report, WatchedLibrary &port, int fd)
{
    struct Step
    {
        const char *call;
        int bit;
        std::int32_t value;
    };
    const Step steps[] = {{"DTR(1)", TIOCM_DTR, 1}, {"DTR(0)", TIOCM_DTR, 0}, {"RTS(1)", TIOCM_RTS, 1}, {"RTS(0)", TIOCM_RTS, 0}};
    // Both low first, so that raising one is seen to do something.
    driveModemBits(fd, TIOCM_DTR | TIOCM_RTS, false);
    int expected = 0;
    for (const Step &step : steps) {
        (step.bit == TIOCM_DTR ? port.dtr(step.value) : port.rts(step.value));
        expected = step.value ? expected | step.bit : expected & ~step.bit;
        const auto bits = modemBits(fd);
        report.check(step.call, bits && (*bits & (TIOCM_DTR | TIOCM_RTS)) == expected,
                     bits ? "read back " + describeBits(*bits, Outputs) + ", expected " + describeBits(expected, Outputs)
                          : "TIOCMGET failed on the library's descriptor");
    }
}

// Each input's source driven alone, then all together, then none.
void checkInputs(Report &report, WatchedLibrary &port, int fd)
{
    struct Case
    {
        const char *name;
        bool dtr, rts, out1, out2;
    };
    const Case cases[] = {
        {"DTR alone", true, false, false, false}, {"RTS alone", false, true, false, false},
        {"OUT1 alone", false, false, true, false}, {"OUT2 alone", false, false, false, true},
        {"all four", true, true, true, true},      {"none", false, false, false, false},
    };
    for (const Case &c : cases) {
        port.dtr(c.dtr);
        port.rts(c.rts);
        const bool driven = driveModemBits(fd, TIOCM_OUT1, c.out1) && driveModemBits(fd, TIOCM_OUT2, c.out2);
        std::string expected;
        for (const bool line : {c.rts, c.dtr, c.out2, c.out1})
            expected += line ? '1' : '0';
        const std::string read = port.inputs();
        report.check(std::string("inputs, ") + c.name, driven && read == expected,
                     std::string(driven ? "" : "OUT1/OUT2 not driven; ") + "CTS DSR DCD RI read " + read + ", expected "
                         + expected);
    }
}

} // namespace

void uartLibrary(ScenarioContext &context)
{
    Report &report = context.report;
    WatchedLibrary port(context.watchdog);
    ::setenv("PORT_COM1", Device, 1);

    const std::int32_t opened = port.opencom(Settings);
    if (!report.check("open", opened != 0, std::string("OPENCOM(\"") + Settings + "\") with COM1 on " + Device
                                               + " returned " + std::to_string(opened)))
        return;
    const auto fd = onlyDescriptorOn(Device);
    if (!report.check("descriptor", fd.has_value(),
                      std::to_string(descriptorsOn(Device).size()) + " descriptor(s) of this process on " + Device))
        return;
    checkSettings(report, *fd);

    const bool looped = driveModemBits(*fd, TIOCM_LOOP, true) && (modemBits(*fd).value_or(0) & TIOCM_LOOP);
    if (!report.check("loopback", looped, looped ? "the UART loops its outputs to its inputs" : "TIOCM_LOOP not taken"))
        return;
    checkOutputs(report, port, *fd);
    checkInputs(report, port, *fd);

    ChildProcess second({context.self, "--open-once", Settings});
    const auto status = second.wait(std::chrono::seconds(30));
    report.check("in use", status && *status == 0,
                 !status ? "the second process did not end"
                 : *status == 0 ? "another process's OPENCOM returned 0 while this one holds the port"
                 : *status == 1 ? "another process's OPENCOM opened the port this one holds"
                                : "the second process ended with status " + std::to_string(*status));
    // The holder is not disturbed by the attempt.
    port.dtr(1);
    const std::string read = port.inputs();
    report.check("still held", read == "0100", "after the attempt, DTR(1) alone reads " + read + ", expected 0100");
}

int openOnce(const char *settings)
{
    Watchdog watchdog("second-process", std::chrono::seconds(5));
    WatchedLibrary port(watchdog);
    const std::int32_t opened = port.opencom(settings);
    std::printf("second process: OPENCOM returned %d\n", opened);
    return opened != 0 ? 1 : 0;
}
