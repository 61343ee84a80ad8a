// Why a port does not open, on real drivers, as the library's line,
// comtest-ports' state and comtest-ports check tell it, each with its fix:
//
// - ttyS2, a node the kernel makes with no UART behind it;
// - the FTDI adapter and brltty, the braille display driver (Debian's
//   package): first brltty as the package's service starts it, searching
//   the bus for braille displays itself, which leaves 0403:6001 alone
//   (should a release's take it, that is told as it is); then brltty started
//   by its udev rule for the chip, under Debian's udev, which takes the
//   adapter from ftdi_sio; and the fix followed as it is told (the adapter
//   unplugged, the rule narrowed in a copy in /etc/udev/rules.d/, the
//   adapter plugged in again) gives the adapter back, with brltty kept.
#include "ChildProcess.h"
#include "Commands.h"
#include "Devices.h"
#include "OpenWatch.h"
#include "Scenario.h"
#include "TextFile.h"
#include "Waiting.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char *const Device = "/dev/ttyUSB0";
const char *const NoUart = "/dev/ttyS2";
// udev's by-id name of the adapter, from QEMU's strings and its serial number.
const std::string ByIdLink = "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_CT000001-if00-port0";
const std::string Serial = "CT000001";
const char *const Settings = "COM1:9600,N,8,1";
const char *const Udevd = "/lib/systemd/systemd-udevd";
const char *const Udevadm = "/usr/bin/udevadm";
const char *const UdevdLog = "/tmp/udevd-brltty.log";
const char *const ServiceLog = "/tmp/brltty-service.log";
// Where a release puts brltty's rules, and where a user's own go.
const std::string ReleaseRules = "/usr/lib/udev/rules.d/85-brltty.rules";
const std::string OwnRules = "/etc/udev/rules.d/85-brltty.rules";
const std::string Adapter = "usb-adapter";
const milliseconds HostAnswers(30000);
// Bounds only a fault reaches: brltty's search takes a few seconds, udev's
// start and a claim of the adapter a few more.
const milliseconds Search(60000);
const milliseconds Settles(20000);

std::vector<std::string> withDevice(const std::string &device)
{
    return {"PORT_COM1=" + device, "XDG_CONFIG_HOME=/nonexistent/no-map"};
}

// The library's line of an OPENCOM in a process of its own, and whether it opened.
std::pair<bool, std::string> libraryOn(const char *self, const std::string &device)
{
    const Run opened = run({self, "--open-once", Settings}, withDevice(device));
    std::istringstream lines(opened.output);
    std::string line, told;
    while (std::getline(lines, line)) {
        if (line.rfind("port: ", 0) == 0)
            told += (told.empty() ? "" : "\n") + line;
    }
    return {opened.status == 1, told};
}

Run ports(const std::vector<std::string> &arguments, const std::string &device)
{
    std::vector<std::string> command = {std::getenv("COMTEST_PORTS")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command, withDevice(device));
}

// The driver of the FTDI adapter's interface, "ftdi_sio" or "usbfs" (held
// by a program); empty when it is not on the bus.
std::string adapterDriver()
{
    std::string driver;
    if (DIR *dir = ::opendir("/sys/bus/usb/devices")) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const auto colon = name.find(':');
            if (colon == std::string::npos
                || fileText("/sys/bus/usb/devices/" + name.substr(0, colon) + "/idVendor") != "0403\n")
                continue;
            char *target = ::realpath(("/sys/bus/usb/devices/" + name + "/driver").c_str(), nullptr);
            if (target) {
                driver = std::string(target).substr(std::string(target).rfind('/') + 1);
                std::free(target);
            }
        }
        ::closedir(dir);
    }
    return driver;
}

// brltty's processes that run: one that has ended stays a zombie until
// the guest's init, whose child it became, reaps it.
std::vector<int> brlttyProcesses()
{
    std::vector<int> found;
    if (DIR *dir = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(dir)) {
            const int pid = std::atoi(entry->d_name);
            const std::string stat = fileText("/proc/" + std::string(entry->d_name) + "/stat");
            const auto state = stat.rfind(") ");
            if (pid > 0 && stat.find("(brltty)") != std::string::npos && state != std::string::npos
                && stat.compare(state + 2, 1, "Z") != 0)
                found.push_back(pid);
        }
        ::closedir(dir);
    }
    return found;
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// The three tell the same cause with the same fix: the library's line, the
// table's state, and check, which exits 1. The two of comtest-ports open no
// UART, which the library's open of COM1 may.
void checkAllTell(Report &report, const char *self, OpenWatch &uarts, const std::string &what,
                  const std::string &device, const std::string &state, const std::string &cause, const std::string &fix)
{
    const auto [opened, line] = libraryOn(self, device);
    report.show(what + ", the library", line);
    const std::string expected = "port: COM1 (" + device + ") did not open: " + cause + "; " + fix;
    report.check(what + ": the library's line", !opened && line == expected, line + " (expected " + expected + ")");
    const Run listed = uarts.during([&] { return ports({}, device); });
    const std::string row = rowWith(listed.output, "COM1");
    report.check(what + ": the table's state", holds(row, {"  " + state + "  "}), "its row: " + row);
    const Run checked = uarts.during([&] { return ports({"check", "COM1"}, device); });
    report.show(what + ", check", checked.output);
    const bool told = holds(checked.output, {"- " + cause + "\n  fix: " + fix + "\n"});
    report.check(what + ": check", checked.status == 1 && told, "exit " + std::to_string(checked.status.value_or(-1)));
}

void noUart(ScenarioContext &context, OpenWatch &uarts)
{
    checkAllTell(context.report, context.self, uarts, "no UART", NoUart, "no UART",
                 std::string("no UART: the kernel knows of no UART behind ") + NoUart
                     + " (its type is unknown), so this machine has no serial port there",
                 "make COM1 the adapter plugged in: PORT_COM1=" + std::string(Device));
}

// brltty as the package's service starts it, until it has searched the
// USB bus for a braille display and gone on to Bluetooth.
void brlttysOwnSearch(ScenarioContext &context, OpenWatch &uarts)
{
    Report &report = context.report;
    const auto begun = Clock::now();
    ChildProcess service({"/bin/sh", "-c", std::string("exec \"$0\" --no-daemon -e -l debug >") + ServiceLog + " 2>&1",
                          std::getenv("BRLTTY")});
    const bool searched = waitFor([] { return fileText(ServiceLog).find("-> bluetooth:") != std::string::npos; }, Search);
    const std::string driver = adapterDriver();
    report.figure("brltty's search", std::chrono::duration<double>(Clock::now() - begun).count(), "s over the USB bus");
    // Ended at once: what it does at its end is nothing to wait for here.
    for (const int pid : brlttyProcesses())
        ::kill(pid, SIGKILL);
    if (!report.check("brltty's own search", searched, searched ? "brltty searched the bus" : fileText(ServiceLog)))
        return;
    if (driver == "ftdi_sio" && pathExists(Device)) {
        report.check("the release's brltty leaves 0403:6001", true,
                     "after its search the adapter is still ftdi_sio's, " + std::string(Device));
        return;
    }
    // A release whose brltty takes the chip by its own search.
    checkAllTell(report, context.self, uarts, "brltty's search", ByIdLink, "taken by brltty",
                 "taken by brltty: brltty, the braille display driver, holds the adapter 0403:6001 QEMU QEMU USB "
                 "SERIAL, serial " + Serial + ", found by its own search for braille displays (no udev rule of its "
                 "names the adapter), so the adapter has no tty",
                 "keep brltty for a braille display, and name the display in /etc/brltty.conf (braille-driver and "
                 "braille-device) so that it looks no further; then sudo systemctl restart brltty, and plug the "
                 "adapter in again");
}

// The rules with a text put at the start of one line.
std::string withLineBegun(const std::string &rules, int number, const std::string &text)
{
    std::istringstream lines(rules);
    std::string line, changed;
    for (int at = 1; std::getline(lines, line); ++at)
        changed += (at == number ? text : std::string()) + line + "\n";
    return changed;
}

// The number of the rules' line for the FT232's IDs.
int ftdiLine(const std::string &rules)
{
    std::istringstream lines(rules);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.rfind("ENV{PRODUCT}==\"403/6001/", 0) == 0)
            return number;
    }
    return 0;
}

// brltty started by its rule, under udev: what is told, and the fix
// followed as it is told.
void brlttysRule(ScenarioContext &context, OpenWatch &uarts)
{
    Report &report = context.report;
    const std::string rules = fileText(std::getenv("BRLTTY_RULES_SOURCE"));
    const std::string line = std::to_string(ftdiLine(rules));
    writeFile(ReleaseRules, rules);
    ChildProcess udevd({"/bin/sh", "-c", std::string("exec \"$0\" >") + UdevdLog + " 2>&1", Udevd});
    const bool up = waitForPath("/run/udev/control", true, Settles);
    run({Udevadm, "trigger", "--action=add", "--subsystem-match=usb", "--subsystem-match=tty"});
    const bool taken = waitFor([] { return !pathExists(Device) && adapterDriver() == "usbfs"; }, Settles);
    if (!report.check("brltty's rule takes it", up && taken && !brlttyProcesses().empty(),
                      taken ? "ftdi_sio let go of the adapter and brltty holds it through usbfs"
                            : "the adapter is " + adapterDriver() + "'s; udevd: " + fileText(UdevdLog)))
        return;
    const std::string narrowing = "ENV{ID_SERIAL_SHORT}!=\"" + Serial + "\", ";
    checkAllTell(report, context.self, uarts, "taken by brltty", ByIdLink, "taken by brltty",
                 "taken by brltty: brltty, the braille display driver, holds the adapter 0403:6001 QEMU QEMU USB "
                 "SERIAL, serial " + Serial + " by its udev rule in " + ReleaseRules + ", line " + line
                     + ", so the adapter has no tty",
                 "keep brltty, and stop the rule taking this adapter: unplug it, in a copy of " + ReleaseRules
                     + " in /etc/udev/rules.d/ add " + narrowing.substr(0, narrowing.size() - 1) + " to line " + line
                     + ", sudo udevadm control --reload, then plug it in again");

    // The fix, as it is told. Where systemd runs, the brltty that the rule
    // started ends with the adapter it was started for; here the rule's
    // wrapper starts it, whose stop on the adapter's removal (brltty -C)
    // leaves it running, so it is stopped as systemd would.
    if (!report.check("unplug", context.host.request("pull " + Adapter, HostAnswers), "the host pulled the adapter"))
        return;
    run({Udevadm, "settle", "--timeout=30"});
    for (const int pid : brlttyProcesses()) {
        report.show("unplug", "brltty " + std::to_string(pid)
                                  + " outlived the adapter: stopped, as systemd stops the brltty started for a device "
                                    "that goes");
        ::kill(pid, SIGKILL);
    }
    waitFor([] { return brlttyProcesses().empty(); }, Settles);
    // A machine's own rules directory, which this root lacks.
    ::mkdir("/etc/udev", 0755);
    ::mkdir("/etc/udev/rules.d", 0755);
    writeFile(OwnRules, withLineBegun(rules, std::stoi(line), narrowing));
    run({Udevadm, "control", "--reload"});
    const bool back = context.host.request("plug " + Adapter, HostAnswers) && waitFor([] {
        return pathExists(Device) && pathExists(ByIdLink) && adapterDriver() == "ftdi_sio";
    }, Settles);
    const auto [opened, told] = libraryOn(context.self, ByIdLink);
    report.check("the fix gives it back", back && opened && told.empty(),
                 back ? "the adapter is ftdi_sio's again; OPENCOM by its by-id link " + (opened ? "opened it" : told)
                      : "after the fix the adapter is " + adapterDriver() + "'s");
    report.check("brltty kept", pathExists(std::getenv("BRLTTY")) && pathExists(ReleaseRules),
                 "brltty and its rule are where they were");
}

} // namespace

void portCauses(ScenarioContext &context)
{
    Report &report = context.report;
    const auto begun = Clock::now();
    if (!report.check("adapter", waitForPath(Device, true, milliseconds(15000)), std::string(Device) + " is there"))
        return;
    OpenWatch uarts(GuestUarts);
    noUart(context, uarts);
    brlttysOwnSearch(context, uarts);
    brlttysRule(context, uarts);
    checkOpenedNone(report, uarts, "comtest-ports");

    // Nothing of it left for what runs after, and the adapter ftdi_sio's.
    std::remove(OwnRules.c_str());
    std::remove(ReleaseRules.c_str());
    for (const int pid : brlttyProcesses())
        ::kill(pid, SIGKILL);
    if (adapterDriver() != "ftdi_sio" && context.host.request("pull " + Adapter, HostAnswers))
        context.host.request("plug " + Adapter, HostAnswers);
    report.figure("time", std::chrono::duration<double>(Clock::now() - begun).count(), "s in all");
}
