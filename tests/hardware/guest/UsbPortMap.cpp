// comtest-ports and the port map on real drivers, with Debian's own udev
// naming the devices as on a user's machine: the listing shows the 16550
// and the FTDI adapter with its USB IDs from the kernel, and the nodes
// with no UART behind them as such; COM1 set by the adapter's kernel name
// is kept by its by-id link, and the library, reading the map, reads the
// adapter's own lines (CTS, DSR and DCD active, RI not) through ftdi_sio;
// the adapter pulled and plugged back is COM1 again by that link. None of
// the commands opens a UART's node: an open raises DTR and RTS.
#include "ChildProcess.h"
#include "Commands.h"
#include "Devices.h"
#include "OpenWatch.h"
#include "Scenario.h"
#include "TextFile.h"
#include "Waiting.h"
#include "WatchedLibrary.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char *const Device = "/dev/ttyUSB0";
const char *const Uart = "/dev/ttyS1";
const char *const ByIdDirectory = "/dev/serial/by-id";
const char *const ByPathDirectory = "/dev/serial/by-path";
const char *const Udevd = "/lib/systemd/systemd-udevd";
const char *const Udevadm = "/usr/bin/udevadm";
const char *const UdevdLog = "/tmp/udevd.log";
// The user's configuration, for the command and for this process's library.
const char *const ConfigHome = "/tmp/port-map";
const std::string MapFile = std::string(ConfigHome) + "/comtest/ports.conf";
const std::string Adapter = "usb-adapter";
const std::string FixedInputs = "1110";
const milliseconds Tick(100);
const milliseconds HostAnswers(30000);

Run ports(const std::vector<std::string> &arguments)
{
    std::vector<std::string> command = {std::getenv("COMTEST_PORTS")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command, {std::string("XDG_CONFIG_HOME=") + ConfigHome});
}

// The link in directory that leads to device, if any.
std::string linkTo(const std::string &device, const char *directory = ByIdDirectory)
{
    std::string found;
    if (DIR *dir = ::opendir(directory)) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string link = std::string(directory) + "/" + entry->d_name;
            char *target = ::realpath(link.c_str(), nullptr);
            if (entry->d_name[0] != '.' && target && device == target)
                found = link;
            std::free(target);
        }
        ::closedir(dir);
    }
    return found;
}

std::string ms(Clock::duration duration)
{
    return decimal(std::chrono::duration<double, std::milli>(duration).count()) + " ms";
}

// Polls the lines every tick, as the program does, until they read what is
// expected; how long it took.
std::optional<Clock::duration> pollUntil(WatchedLibrary &port, const std::string &expected, milliseconds timeout)
{
    const auto since = Clock::now();
    for (auto next = since; Clock::now() - since < timeout; next += Tick) {
        std::this_thread::sleep_until(next);
        if (port.inputs() == expected)
            return Clock::now() - since;
    }
    return std::nullopt;
}

} // namespace

void usbPortMap(ScenarioContext &context)
{
    Report &report = context.report;
    const auto begun = Clock::now();
    if (!report.check("adapter", waitForPath(Device, true, milliseconds(15000)), std::string(Device) + " is there"))
        return;

    // udev as a user's machine runs it: the daemon with Debian's rules,
    // told of the devices that came before it.
    const auto started = Clock::now();
    ChildProcess udevd({"/bin/sh", "-c", std::string("exec \"$0\" >") + UdevdLog + " 2>&1", Udevd});
    const bool up = waitForPath("/run/udev/control", true, milliseconds(20000));
    const Run triggered = run({Udevadm, "trigger", "--action=add", "--subsystem-match=tty"});
    const Run settled = run({Udevadm, "settle", "--timeout=30"});
    std::string byId;
    const bool named = waitFor([&] { return !(byId = linkTo(Device)).empty(); }, milliseconds(10000));
    if (!report.check("by-id", up && triggered.status == 0 && settled.status == 0 && named,
                      named ? byId + " leads to " + Device + ", " + ms(Clock::now() - started) + " after udevd started"
                            : "no link under /dev/serial/by-id/ to the adapter (udevd " + std::string(up ? "up" : "not up")
                                  + "; " + triggered.output + settled.output + fileText(UdevdLog) + ")"))
        return;

    OpenWatch uarts(GuestUarts);
    const auto watched = [&uarts](const std::vector<std::string> &arguments) {
        return uarts.during([&] { return ports(arguments); });
    };
    const Run listed = watched({});
    report.show("comtest-ports", listed.output);
    const std::string adapter = rowWith(listed.output, Device);
    report.check("lists the adapter", listed.status == 0 && holds(adapter, {"0403:6001", "free", byId}),
                 "its row: " + adapter);
    const std::string uart = rowWith(listed.output, Uart);
    report.check("lists the UART", holds(uart, {"COM2", "default", "free"}), "its row: " + uart);
    for (const char *empty : {"/dev/ttyS2", "/dev/ttyS3"}) {
        const std::string row = rowWith(listed.output, empty);
        report.check(std::string("no UART ") + empty, holds(row, {"default", "no UART"}), "its row: " + row);
    }
    const Run checked = watched({"check", "COM2"});
    report.show("check COM2", checked.output);
    report.check("checks the UART",
                 checked.status == 0 && holds(checked.output, {"COM2 is /dev/ttyS1", "It opens for you now"}),
                 "check COM2: exit " + std::to_string(checked.status.value_or(-1)));
    const Run refused = watched({"set", "COM3", "/dev/ttyS2"});
    report.check("refuses no UART", refused.status == 1 && refused.output.find("has no UART") != std::string::npos,
                 "set COM3 /dev/ttyS2: " + std::to_string(refused.status.value_or(-1)) + ", " + refused.output);

    const Run set = watched({"set", "COM1", Device});
    const std::string entry = "COM1=" + byId;
    if (!report.check("set by id", set.status == 0 && set.output == entry + " in " + MapFile + "\n",
                      "set COM1 " + std::string(Device) + ": " + set.output))
        return;

    // The library, as the program would, with COM1 from nothing but the map.
    ::unsetenv("PORT_COM1");
    ::setenv("XDG_CONFIG_HOME", ConfigHome, 1);
    WatchedLibrary port(context.watchdog);
    const std::int32_t opened = port.opencom("COM1:9600,N,8,1");
    port.dtr(1);
    port.rts(1);
    const std::string read = port.inputs();
    if (!report.check("reads the adapter", opened != 0 && read == FixedInputs && descriptorsOn(Device).size() == 1,
                      "OPENCOM returned " + std::to_string(opened) + ", CTS DSR DCD RI read " + read + " (expected "
                          + FixedInputs + "), " + std::to_string(descriptorsOn(Device).size())
                          + " descriptor(s) on " + Device))
        return;
    const Run inUse = watched({});
    report.show("comtest-ports, COM1 open", inUse.output);
    const std::string com1 = rowWith(inUse.output, Device);
    report.check("lists COM1 in use", holds(com1, {"COM1", "user map", "in use by PID " + std::to_string(::getpid())}),
                 "its row: " + com1);
    checkOpenedNone(report, uarts, "comtest-ports");

    // Pulled and plugged back, by the same link; QEMU plugs it into
    // another socket of the controller.
    const std::string socketBefore = linkTo(Device, ByPathDirectory);
    if (!report.check("pull", context.host.request("pull " + Adapter, HostAnswers), "the host pulled the adapter"))
        return;
    const auto gone = pollUntil(port, "0000", milliseconds(10000));
    report.check("link goes", gone && waitForPath(byId, false, milliseconds(10000)),
                 gone ? "the lines read 0000 and udev took the link away" : "the lines still read");
    if (!report.check("plug", context.host.request("plug " + Adapter, HostAnswers), "the host plugged it back"))
        return;
    const auto back = pollUntil(port, FixedInputs, milliseconds(10000));
    report.check("reads it again", back && linkTo(Device) == byId && descriptorsOn(Device).size() == 1,
                 back ? "the polls read " + FixedInputs + " " + ms(*back) + " after the plug, by " + linkTo(Device)
                            + " (by socket " + socketBefore + " before, " + linkTo(Device, ByPathDirectory) + " now)"
                      : "the polls did not read " + FixedInputs + " within 10 s of the plug; the links now: "
                            + run({"/bin/ls", "-l", ByIdDirectory}).output);
    report.figure("time", std::chrono::duration<double>(Clock::now() - begun).count(), "s in all, udev's start too");
}
