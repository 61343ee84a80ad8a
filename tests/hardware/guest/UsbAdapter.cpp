// The library on a USB adapter (the emulated FTDI FT232 under the kernel's
// ftdi_sio driver) that the host pulls while the library polls every
// 100 ms, then plugs back. The adapter's inputs are fixed: CTS, DSR and
// DCD active, RI not.
#include "Devices.h"
#include "ModemBits.h"
#include "Scenario.h"
#include "WatchedLibrary.h"

#include <sys/ioctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char *const Device = "/dev/ttyUSB0";
const char *const NextName = "/dev/ttyUSB1";
const char *const Settings = "COM1:9600,N,8,1";
const std::string Adapter = "usb-adapter";
const std::string FixedInputs = "1110";
const milliseconds Tick(100);
const milliseconds AfterThePull(3000);
const milliseconds LongestCall(50);
const milliseconds MostCpu(150);

double millis(std::chrono::microseconds duration)
{
    return double(duration.count()) / 1000.0;
}

std::chrono::microseconds cpuUsed()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto time = [](const timeval &t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

std::string ms(std::chrono::microseconds duration)
{
    return decimal(millis(duration)) + " ms";
}

// One round: open the adapter, pull it while polling, plug it back.
// False when the adapter is not back under its name, so no other round
// can follow.
bool pullAndPlugBack(ScenarioContext &context, WatchedLibrary &port, const std::string &round)
{
    Report &report = context.report;
    const std::int32_t opened = port.opencom(Settings);
    if (!report.check("open" + round, opened != 0,
                      std::string("OPENCOM with COM1 on ") + Device + " returned " + std::to_string(opened)))
        return false;
    port.dtr(1);
    port.rts(1);
    const auto fd = onlyDescriptorOn(Device);
    const auto bits = fd ? modemBits(*fd) : std::nullopt;
    report.check("outputs" + round, bits && (*bits & (TIOCM_DTR | TIOCM_RTS)) == (TIOCM_DTR | TIOCM_RTS),
                 bits ? "on the library's descriptor " + describeBits(*bits, {TIOCM_DTR, TIOCM_RTS}) : "no descriptor to read");
    std::string read;
    for (int poll = 0; poll < 3; ++poll) {
        read = port.inputs();
        if (read != FixedInputs)
            break;
        std::this_thread::sleep_for(Tick);
    }
    report.check("inputs" + round, read == FixedInputs, "CTS DSR DCD RI read " + read + ", expected " + FixedInputs);

    // Polling goes on while the host pulls the adapter; the pull is done
    // when the host says so, and every poll from then on must read 0.
    port.forgetWorst();
    context.host.ask("pull " + Adapter);
    std::optional<bool> pulled;
    const auto asked = Clock::now();
    while (!pulled && Clock::now() - asked < milliseconds(30000)) {
        port.inputs();
        pulled = context.host.answered(Tick);
    }
    if (!report.check("pull" + round, pulled.value_or(false),
                      pulled ? (*pulled ? "the host pulled the adapter" : "the host could not: " + context.host.failure())
                             : "the host did not answer"))
        return false;

    const auto cpuBefore = cpuUsed();
    const auto since = Clock::now();
    int polls = 0;
    std::string wrong;
    for (auto next = since; Clock::now() - since < AfterThePull; next += Tick) {
        std::this_thread::sleep_until(next);
        read = port.inputs();
        if (polls == 0) {
            // What a program that drives its outputs again would call.
            port.dtr(1);
            port.rts(1);
        }
        if (read != "0000" && wrong.empty())
            wrong = "poll " + std::to_string(polls + 1) + " read " + read;
        ++polls;
    }
    const auto cpu = std::chrono::duration_cast<std::chrono::microseconds>(cpuUsed() - cpuBefore);
    report.check("reads 0" + round, wrong.empty(),
                 wrong.empty() ? "all " + std::to_string(polls) + " polls from the first after the pull read 0000" : wrong);
    report.check("no call blocks" + round, port.worst() <= LongestCall,
                 "the longest call from the pull on, " + port.worstCall() + ", took " + ms(port.worst()) + " (at most "
                     + std::to_string(LongestCall.count()) + " ms)");
    report.figure("longest call" + round, millis(port.worst()), "ms, from the pull on");
    report.check("cpu" + round, cpu < MostCpu,
                 ms(cpu) + " of CPU over the " + std::to_string(AfterThePull.count()) + " ms after the pull (under "
                     + std::to_string(MostCpu.count()) + ")");
    report.figure("cpu after the pull" + round, millis(cpu), "ms over 3 s");
    const size_t held = descriptorsOn(Device).size();
    report.check("lets go" + round, held == 0, std::to_string(held) + " descriptor(s) still on " + Device);

    const auto plugged = Clock::now();
    if (!report.check("plug back" + round, context.host.request("plug " + Adapter, milliseconds(30000)),
                      "the host plugged the adapter back"))
        return false;
    const bool back = waitForPath(Device, true, milliseconds(10000));
    const bool moved = pathExists(NextName);
    report.check("same name" + round, back && !moved,
                 (back ? std::string(Device) + " back " + ms(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - plugged))
                             + " after the plug"
                       : std::string(Device) + " not back")
                     + (moved ? std::string(", ") + NextName + " there" : ""));
    return back;
}

} // namespace

void usbAdapter(ScenarioContext &context)
{
    WatchedLibrary port(context.watchdog);
    ::setenv("PORT_COM1", Device, 1);
    if (!context.report.check("adapter", waitForPath(Device, true, milliseconds(15000)), std::string(Device) + " is there"))
        return;
    // The second round opens the adapter anew after it came back, and
    // shows that the pull and plug can be asked for again and again.
    for (const char *round : {"", ", round 2"}) {
        if (!pullAndPlugBack(context, port, round))
            return;
    }
}
