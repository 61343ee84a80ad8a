// The line tester itself with COM1 on the looped-back 16550 UART, on an X
// server of its own (Xvfb, whose screen is a file read here). It raises DTR
// and RTS and so reads them back as CTS and DSR; then each change made on
// OUT1 (RI) or OUT2 (DCD) from outside the program shows within about a
// tick. What the value labels show is read against pictures of "0" and "1"
// taken from the running program, with all four lines driven one way.
#include "ChildProcess.h"
#include "Devices.h"
#include "ModemBits.h"
#include "ModemLines.h"
#include "Scenario.h"
#include "Waiting.h"
#include "XvfbScreen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char *const Device = "/dev/ttyS1";
const char *const Display = ":1";
const char *const ScreenDirectory = "/tmp/xvfb-screen";
const char *const DisplaySocket = "/tmp/.X11-unix/X1";
// The window's client area, for telling when it is drawn.
const int ClientWidth = 555;
const int ClientHeight = 275;
const int AllOutputs = TIOCM_DTR | TIOCM_RTS | TIOCM_OUT1 | TIOCM_OUT2;
// A change shows after the next tick's read and a repaint, about a tick;
// only a program that does not follow the line takes this long. How long
// it takes is a figure, here and in the benchmark's latency.
const milliseconds ShownWithin(10000);

// What the value labels look like, in the order of the lines.
using Crops = std::array<std::string, modemlines::count>;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double millis(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

class ProgramWindow
{
public:
    ProgramWindow(const XvfbScreen &screen, XvfbScreen::Point origin)
        : screen_(screen), origin_(origin)
    {
    }

    Crops valueLabels() const
    {
        Crops crops;
        for (int i = 0; i < modemlines::count; ++i) {
            const modemlines::Place &at = modemlines::lines[i].valueLabel.at;
            crops[size_t(i)] = screen_.crop(origin_.x + at.left, origin_.y + at.top, at.width, at.height);
        }
        return crops;
    }

    // The value labels once they have stayed the same for steady, and
    // also all alike when uniform is asked for, and other than unlike when
    // it is given: what they showed before a change, which a program slowed
    // down may still show for longer than steady.
    std::optional<Crops> settled(milliseconds steady, bool uniform, milliseconds timeout,
                                 const std::optional<Crops> &unlike = std::nullopt) const
    {
        const auto deadline = Clock::now() + timeout;
        Crops last = valueLabels();
        auto since = Clock::now();
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
            const Crops now = valueLabels();
            if (now != last) {
                last = now;
                since = Clock::now();
            } else if (Clock::now() - since >= steady && now != unlike
                       && (!uniform || std::all_of(now.begin(), now.end(), [&](const std::string &c) { return c == now[0]; }))) {
                return now;
            }
        }
        return std::nullopt;
    }

    void learn(const std::string &zero, const std::string &one)
    {
        zero_ = zero;
        one_ = one;
    }

    // What the four value labels show, e.g. "1100"; "?" for neither glyph.
    std::string read(const Crops &crops) const
    {
        std::string shown;
        for (const std::string &crop : crops)
            shown += crop == zero_ ? '0' : crop == one_ ? '1' : '?';
        return shown;
    }

    std::string shown() const { return read(valueLabels()); }

    // How long until the labels show expected, if they do within timeout.
    std::optional<Clock::duration> timeUntilShown(const std::string &expected, Clock::time_point since,
                                                  milliseconds timeout) const
    {
        while (Clock::now() - since < timeout) {
            if (shown() == expected)
                return Clock::now() - since;
            std::this_thread::sleep_for(milliseconds(2));
        }
        return std::nullopt;
    }

private:
    const XvfbScreen &screen_;
    XvfbScreen::Point origin_;
    std::string zero_, one_;
};

// The window's top-left corner, once it has been drawn and stayed put.
std::optional<XvfbScreen::Point> windowDrawn(const XvfbScreen &screen, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::optional<XvfbScreen::Point> corner;
    std::string picture;
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        const auto now = screen.firstLitPixel();
        const std::string look = now ? screen.crop(now->x, now->y, ClientWidth, ClientHeight) : std::string();
        if (!now || !corner || now->x != corner->x || now->y != corner->y || look != picture) {
            corner = now;
            picture = look;
            since = Clock::now();
        } else if (!look.empty() && Clock::now() - since >= milliseconds(500)) {
            return corner;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    return std::nullopt;
}

// Drives the four sources of the inputs as given: DTR, RTS, OUT1, OUT2.
bool driveSources(int fd, int active)
{
    return driveModemBits(fd, AllOutputs & ~active, false) && (active == 0 || driveModemBits(fd, active, true));
}

} // namespace

void uartProgram(ScenarioContext &context)
{
    Report &report = context.report;
    const char *binary = std::getenv("COMTEST_BINARY");
    if (!report.check("binary", binary && pathExists(binary), std::string("the line tester at ") + (binary ? binary : "(not set)")))
        return;

    // This descriptor drives the loopback and OUT1/OUT2 from outside the
    // program; it is opened first, so the program's own open of the same
    // device does not start the UART anew.
    const int fd = ::open(Device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool looped = fd >= 0 && driveModemBits(fd, TIOCM_LOOP, true) && driveSources(fd, 0);
    if (!report.check("loopback", looped, looped ? "the UART loops back, with DTR RTS OUT1 OUT2 all low" : "not set up"))
        return;

    ChildProcess server({"/usr/bin/Xvfb", Display, "-screen", "0", "1024x768x24", "-fbdir", ScreenDirectory, "-br",
                         "-nocursor", "-nolisten", "tcp"});
    XvfbScreen screen;
    const bool serving = ::mkdir(ScreenDirectory, 0700) == 0 && server.started()
        && waitFor([&] { return pathExists(DisplaySocket) && screen.map(ScreenDirectory); }, milliseconds(30000));
    if (!report.check("display", serving, serving ? std::string("Xvfb serves ") + Display : "Xvfb did not start"))
        return;

    const auto started = Clock::now();
    ChildProcess program({binary}, {std::string("DISPLAY=") + Display, "QT_QPA_PLATFORM=xcb", std::string("PORT_COM1=") + Device});
    const auto corner = windowDrawn(screen, milliseconds(60000));
    const bool shownWindow = corner && program.running();
    if (!report.check("window", shownWindow,
                      shownWindow ? "drawn at " + std::to_string(corner->x) + "," + std::to_string(corner->y) + " after "
                                        + decimal(seconds(Clock::now() - started)) + " s"
                                  : "the program drew no window"))
        return;
    report.figure("start", seconds(Clock::now() - started), "s to the window drawn");
    ProgramWindow window(screen, *corner);

    const auto outputs = modemBits(fd);
    report.check("outputs", outputs && (*outputs & (TIOCM_DTR | TIOCM_RTS)) == (TIOCM_DTR | TIOCM_RTS),
                 outputs ? "the UART's outputs with the program running: " + describeBits(*outputs, {TIOCM_DTR, TIOCM_RTS})
                         : "TIOCMGET failed");

    // What it shows of its own, before anything else is driven.
    const auto own = window.settled(milliseconds(500), false, milliseconds(10000));

    // The pictures of "0" and "1": all four sources low, then all high.
    std::optional<Crops> zero, one;
    if (driveSources(fd, 0))
        zero = window.settled(milliseconds(300), true, milliseconds(10000));
    if (zero && driveSources(fd, AllOutputs))
        one = window.settled(milliseconds(300), true, milliseconds(10000), zero);
    const bool glyphs = own && zero && one && (*zero)[0] != (*one)[0];
    if (!report.check("glyphs", glyphs, glyphs ? "four alike for all lines 0, four others for all 1" : "no two pictures"))
        return;
    window.learn((*zero)[0], (*one)[0]);
    const std::string ownShown = window.read(*own);
    report.check("own outputs", ownShown == "1100",
                 "with only its own DTR and RTS high, CTS DSR DCD RI show " + ownShown + ", expected 1100");

    // Back to the program's own outputs, then one change at a time.
    driveSources(fd, TIOCM_DTR | TIOCM_RTS);
    struct Change
    {
        const char *name;
        int bit;
        bool active;
        const char *expected;
    };
    const Change changes[] = {{"OUT1 on", TIOCM_OUT1, true, "1101"}, {"OUT2 on", TIOCM_OUT2, true, "1111"},
                              {"OUT1 off", TIOCM_OUT1, false, "1110"}, {"OUT2 off", TIOCM_OUT2, false, "1100"}};
    double slowest = 0;
    bool allSeen = true;
    for (const Change &change : changes) {
        // Each change from labels that have settled, whatever they show.
        window.settled(milliseconds(300), false, milliseconds(5000));
        const auto at = Clock::now();
        driveModemBits(fd, change.bit, change.active);
        const auto took = window.timeUntilShown(change.expected, at, ShownWithin);
        report.check(std::string("follows ") + change.name, took.has_value(),
                     took ? std::string("shows ") + change.expected + " after " + std::to_string(int(millis(*took))) + " ms"
                          : std::string("still shows ") + window.shown() + " " + std::to_string(ShownWithin.count() / 1000)
                                + " s later, expected " + change.expected);
        allSeen = allSeen && took;
        if (took && millis(*took) > slowest)
            slowest = millis(*took);
    }
    if (allSeen)
        report.figure("slowest change", slowest, "ms from a line's change to its label");
    report.check("running", program.running(), program.running() ? "still polling" : "the program has ended");
    ::close(fd);
}
