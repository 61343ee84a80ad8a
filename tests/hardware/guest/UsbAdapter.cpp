// The library on a USB adapter (the emulated FTDI FT232 under the kernel's
// ftdi_sio driver) that the host pulls while the library polls every
// 100 ms, then plugs back. The adapter's inputs are fixed: CTS, DSR and
// DCD active, RI not.
//
// usb-adapter: after the pull, no call blocks, the lines read 0, the
// process idles, and the device is let go so that it comes back under its
// own name; a new OPENCOM opens it again, and all of it once more.
// usb-replug: polling goes on through the plug back, with no new OPENCOM,
// and the library opens the adapter again by itself, with the line
// settings and the DTR and RTS levels last asked for.
#include "Devices.h"
#include "LineSettings.h"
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
using std::chrono::microseconds;
using std::chrono::milliseconds;

const char *const Device = "/dev/ttyUSB0";
const char *const NextName = "/dev/ttyUSB1";
const char *const Settings = "COM1:9600,N,8,1";
const std::string Adapter = "usb-adapter";
const std::string FixedInputs = "1110";
const std::vector<int> Outputs = {TIOCM_DTR, TIOCM_RTS};
const milliseconds Tick(100);
const milliseconds AfterThePull(3000);
// A call that blocks waits out ftdi_sio's 5 s timeout; one that does not
// takes a few milliseconds, more on a loaded host, whose emulated guest
// runs slower. The times are figures.
const milliseconds LongestCall(1000);
// Polling a device that is gone costs next to nothing; spinning on it, the
// whole of the 3 s. On a loaded host the guest's work takes more of its
// time, so only spinning may come near this.
const milliseconds MostCpu(1000);
// The library tries the name again four times a second: only one that
// does not try again takes this long. How long it takes is a figure.
const milliseconds ReopenedWithin(10000);
const milliseconds HostAnswers(30000);

double millis(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::string ms(Clock::duration duration)
{
    return decimal(millis(duration)) + " ms";
}

microseconds cpuUsed()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto time = [](const timeval &t) { return std::chrono::seconds(t.tv_sec) + microseconds(t.tv_usec); };
    return time(usage.ru_utime) + time(usage.ru_stime);
}

std::string onTheLibrarysDescriptor(int expected)
{
    const auto fd = onlyDescriptorOn(Device);
    const auto bits = fd ? modemBits(*fd) : std::nullopt;
    if (!bits)
        return "no descriptor of the library's to read";
    return "on the library's descriptor " + describeBits(*bits, Outputs) + ", expected " + describeBits(expected, Outputs);
}

bool outputsAre(int expected)
{
    const auto fd = onlyDescriptorOn(Device);
    const auto bits = fd ? modemBits(*fd) : std::nullopt;
    return bits && (*bits & (TIOCM_DTR | TIOCM_RTS)) == expected;
}

class Rounds
{
public:
    Rounds(ScenarioContext &context, WatchedLibrary &port)
        : context_(context), report_(context.report), port_(port)
    {
    }

    // OPENCOM, DTR and RTS driven to the given levels, and the inputs read.
    bool open(const std::string &round, bool dtr, bool rts)
    {
        const std::int32_t opened = port_.opencom(Settings);
        if (!report_.check("open" + round, opened != 0,
                           std::string("OPENCOM with COM1 on ") + Device + " returned " + std::to_string(opened)))
            return false;
        port_.dtr(dtr);
        port_.rts(rts);
        const int levels = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
        report_.check("outputs" + round, outputsAre(levels), onTheLibrarysDescriptor(levels));
        std::string read;
        for (int poll = 0; poll < 3; ++poll) {
            read = port_.inputs();
            if (read != FixedInputs)
                break;
            std::this_thread::sleep_for(Tick);
        }
        report_.check("inputs" + round, read == FixedInputs, "CTS DSR DCD RI read " + read + ", expected " + FixedInputs);
        return true;
    }

    // The host pulls the adapter between two polls: QEMU's xHCI drops a
    // transfer that is on its way when the device goes, and ftdi_sio then
    // waits out its 5 s timeout in whatever call sent it. The pull is done
    // when the host says so (within a tick, as a rule), and every poll from
    // then on must read 0, with the outputs asked for as given.
    bool pull(const std::string &round, bool dtr, bool rts)
    {
        port_.forgetWorst();
        context_.host.ask("pull " + Adapter);
        const auto answer = context_.host.answered(HostAnswers);
        if (!report_.check("pull" + round, answer.value_or(false),
                           answer ? (*answer ? "the host pulled the adapter" : "the host could not: " + context_.host.failure())
                                  : "the host did not answer"))
            return false;

        const auto cpuBefore = cpuUsed();
        const auto since = Clock::now();
        int polls = 0;
        std::string wrong;
        for (auto next = since; Clock::now() - since < AfterThePull; next += Tick) {
            std::this_thread::sleep_until(next);
            const std::string read = port_.inputs();
            if (polls == 0) {
                // Asked for while the device is gone: not driven, but kept.
                port_.dtr(dtr);
                port_.rts(rts);
            }
            if (read != "0000" && wrong.empty())
                wrong = "poll " + std::to_string(polls + 1) + " read " + read;
            ++polls;
        }
        const auto cpu = cpuUsed() - cpuBefore;
        report_.check("reads 0" + round, wrong.empty(),
                      wrong.empty() ? "all " + std::to_string(polls) + " polls from the first after the pull read 0000" : wrong);
        checkLongestCall("no call blocks" + round, "from the pull on" + round);
        report_.check("cpu" + round, cpu < MostCpu,
                      ms(cpu) + " of CPU over the " + std::to_string(AfterThePull.count()) + " ms after the pull (under "
                          + std::to_string(MostCpu.count()) + ")");
        report_.figure("cpu after the pull" + round, millis(cpu), "ms over 3 s");
        const size_t held = descriptorsOn(Device).size();
        report_.check("lets go" + round, held == 0, std::to_string(held) + " descriptor(s) still on " + Device);
        return true;
    }

    // The host plugs the adapter back, while polling goes on if asked for
    // (nothing of it is open then); it must come back under its own name.
    bool plugBack(const std::string &round, bool polling)
    {
        const auto asked = Clock::now();
        context_.host.ask("plug " + Adapter);
        const auto answer = polling ? pollUntilAnswered() : context_.host.answered(HostAnswers);
        if (!report_.check("plug back" + round, answer.value_or(false), answer ? "the host plugged the adapter back" : "no answer"))
            return false;
        const bool back = waitForPath(Device, true, milliseconds(10000));
        const bool moved = pathExists(NextName);
        report_.check("same name" + round, back && !moved,
                      (back ? std::string(Device) + " back " + ms(Clock::now() - asked) + " after the plug"
                            : std::string(Device) + " not back")
                          + (moved ? std::string(", ") + NextName + " there" : ""));
        return back;
    }

    void checkLongestCall(const std::string &name, const std::string &since)
    {
        report_.check(name, port_.worst() <= LongestCall,
                      "the longest call " + since + ", " + port_.worstCall() + ", took " + ms(port_.worst()) + " (at most "
                          + std::to_string(LongestCall.count()) + " ms)");
        report_.figure("longest call " + since, millis(port_.worst()), "ms");
    }

private:
    std::optional<bool> pollUntilAnswered()
    {
        std::optional<bool> answer;
        const auto asked = Clock::now();
        while (!answer && Clock::now() - asked < HostAnswers) {
            port_.inputs();
            answer = context_.host.answered(Tick);
        }
        return answer;
    }

    ScenarioContext &context_;
    Report &report_;
    WatchedLibrary &port_;
};

bool adapterThere(Report &report)
{
    return report.check("adapter", waitForPath(Device, true, milliseconds(15000)), std::string(Device) + " is there");
}

} // namespace

void usbAdapter(ScenarioContext &context)
{
    WatchedLibrary port(context.watchdog);
    ::setenv("PORT_COM1", Device, 1);
    if (!adapterThere(context.report))
        return;
    Rounds rounds(context, port);
    // The second round opens the adapter anew after it came back, and
    // shows that the pull and plug can be asked for again and again.
    for (const char *round : {"", ", round 2"}) {
        if (!rounds.open(round, true, true) || !rounds.pull(round, true, true) || !rounds.plugBack(round, false))
            return;
    }
}

void usbReplug(ScenarioContext &context)
{
    Report &report = context.report;
    WatchedLibrary port(context.watchdog);
    ::setenv("PORT_COM1", Device, 1);
    if (!adapterThere(report))
        return;
    Rounds rounds(context, port);
    // Every open raises both outputs, so the reopen must drive DTR down
    // again: once when DTR(0) was asked for before the pull, once when the
    // levels were changed while the adapter was gone.
    struct Round
    {
        const char *name;
        bool dtrBefore, rtsBefore; // asked for before the pull
    };
    for (const Round &round : {Round{"", false, true}, Round{", changed while gone", true, false}}) {
        const std::string name = round.name;
        if (!rounds.open(name, round.dtrBefore, round.rtsBefore) || !rounds.pull(name, false, true)
            || !rounds.plugBack(name, true))
            return;

        port.forgetWorst();
        const auto since = Clock::now();
        std::string read;
        for (auto next = since; Clock::now() - since < ReopenedWithin; next += Tick) {
            std::this_thread::sleep_until(next);
            read = port.inputs();
            if (read == FixedInputs)
                break;
        }
        const auto took = Clock::now() - since;
        if (!report.check("reopened" + name, read == FixedInputs,
                          read == FixedInputs ? "the polls read " + FixedInputs + " again " + ms(took)
                                                    + " after the adapter was back, with no OPENCOM"
                                              : "the polls still read " + read + " " + ms(took) + " after the adapter was back"))
            return;
        report.figure("back to its lines" + name, millis(took), "ms after the adapter was back");
        rounds.checkLongestCall("no call blocks, reopening" + name, "after the plug back" + name);
        const int levels = TIOCM_RTS;
        report.check("levels again" + name, outputsAre(levels), onTheLibrarysDescriptor(levels));
        const auto fd = onlyDescriptorOn(Device);
        const LineSettings settings = fd ? lineSettings(*fd) : LineSettings{};
        report.check("settings again" + name, settings.is9600N81,
                     fd ? settings.text + " on the library's new descriptor" : "no descriptor");
    }
}
