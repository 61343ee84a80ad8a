// comtest-ports record and wiring on real drivers.
//
// uart-record: the 16550 in loopback, where DTR drives DSR, RTS CTS, OUT2
// DCD and OUT1 RI; this program drives pulses of 100, 10 and 1 ms on each
// line, noting the time of each edge, while the record runs beside it.
// Every edge of the 100 and 10 ms pulses must be in the record, in order;
// how far its times are from this program's own is a figure; of the 1 ms pulses, how many were seen or
// counted is a figure, and so is how many edges a read at each of the
// window's 100 ms ticks sees, for comparison. QEMU's UART sets no delta bits in loopback, so its
// driver never wakes a waiter: a long pulse first lets the record find
// that out at its next look.
// uart-wiring: the wiring check on the same UART names its own loopback.
// usb-record: a record on the FTDI adapter goes on while the host pulls
// the adapter and plugs it back, telling both, and the adapter comes back
// under its own name.
#include "ChildProcess.h"
#include "Devices.h"
#include "LoopedUart.h"
#include "ModemBits.h"
#include "Scenario.h"
#include "TextFile.h"
#include "Waiting.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char *const Uart = LoopedUartDevice;
const char *const Adapter = "/dev/ttyUSB0";
const char *const RecordFile = "/tmp/record.json";
// The record's edges of a train are those from this long before its first
// edge to this long after its last: far beyond the record's lag (a
// millisecond or two), well within the gaps between a line's trains.
const double TrainMarginMs = 40.0;
const milliseconds HostAnswers(30000);

// The raw value of a field of a JSON line as the record writes it:
// "name":"text" or "name":number.
std::string field(const std::string &line, const std::string &name)
{
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return {};
    std::size_t from = at + key.size();
    if (from < line.size() && line[from] == '"') {
        const std::size_t end = line.find('"', from + 1);
        return line.substr(from + 1, end - from - 1);
    }
    const std::size_t end = line.find_first_of(",}", from);
    return line.substr(from, end - from);
}

// Milliseconds since midnight of an ISO time, "...THH:MM:SS.mmm...".
double millisOfDay(const std::string &iso)
{
    const std::size_t t = iso.find('T');
    if (t == std::string::npos || iso.size() < t + 13)
        return -1;
    const int h = std::atoi(iso.substr(t + 1, 2).c_str());
    const int m = std::atoi(iso.substr(t + 4, 2).c_str());
    const double s = std::atof(iso.substr(t + 7, 6).c_str());
    return (h * 60 + m) * 60000.0 + s * 1000.0;
}

double wallMillisOfDay()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec % 86400) * 1000.0 + double(now.tv_nsec) / 1e6;
}

struct Edge
{
    std::string line;
    bool level;
    double at; // ms of the day
    std::string group;
};

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<Edge> recordedEdges(const std::vector<std::string> &record)
{
    std::vector<Edge> edges;
    for (const std::string &line : record) {
        if (field(line, "event") == "edge")
            edges.push_back({field(line, "line"), field(line, "level") == "1", millisOfDay(field(line, "time")), {}});
    }
    return edges;
}

std::vector<std::string> eventsOf(const std::vector<std::string> &record, const std::string &event)
{
    std::vector<std::string> found;
    for (const std::string &line : record) {
        if (field(line, "event") == event)
            found.push_back(line);
    }
    return found;
}

// comtest-ports with its output in RecordFile.
std::vector<std::string> portsCommand(const std::string &arguments)
{
    const char *ports = std::getenv("COMTEST_PORTS");
    return {"/bin/sh", "-c", std::string("exec ") + (ports ? ports : "comtest-ports") + " " + arguments + " >"
                                 + RecordFile + " 2>/tmp/record.err"};
}

void showAll(Report &report, const std::string &name, const std::string &text)
{
    for (const std::string &line : lines(text))
        report.show(name, line);
}

// What drives a line on the looped-back UART, and the level it rests at.
struct Driven
{
    const char *line;
    int bit;
    bool rests;
};
const Driven DrivenLines[] = {
    {"CTS", TIOCM_RTS, true},
    {"DSR", TIOCM_DTR, true},
    {"DCD", TIOCM_OUT2, true},
    {"RI", TIOCM_OUT1, false},
};

} // namespace

void uartRecord(ScenarioContext &context)
{
    Report &report = context.report;
    const int fd = openLoopedUart(report);
    if (fd < 0)
        return;
    for (const Driven &d : DrivenLines)
        driveModemBits(fd, d.bit, d.rests);
    ::unlink(RecordFile);
    ChildProcess recorder(portsCommand("record COM1 --json"), {std::string("PORT_COM1=") + Uart});
    const bool opened = waitFor([] { return fileText(RecordFile).find("\"event\":\"open\"") != std::string::npos; },
                                milliseconds(20000));
    if (!report.check("record opens", opened, opened ? "the record began" : "no open event: " + fileText("/tmp/record.err")))
        return;

    // A long RI pulse, over two of the record's looks at the lines.
    driveModemBits(fd, TIOCM_OUT1, true);
    std::this_thread::sleep_for(milliseconds(700));
    driveModemBits(fd, TIOCM_OUT1, false);
    std::this_thread::sleep_for(milliseconds(300));

    const struct
    {
        const char *group;
        int widthMs;
        int pulses;
    } trains[] = {{"100 ms", 100, 3}, {"10 ms", 10, 5}, {"1 ms", 1, 10}};
    std::vector<Edge> driven;
    double longestCall = 0;
    // Beside the record, a read at each of the window's 100 ms ticks, as
    // the tool reads: the edges it sees, for each train.
    std::atomic<int> trainIndex{-1};
    std::atomic<bool> trainsDone{false};
    std::array<int, 3> seenAtTicks{};
    std::thread ticks([&] {
        std::optional<int> last = modemBits(fd);
        while (!trainsDone.load()) {
            std::this_thread::sleep_for(milliseconds(100));
            const std::optional<int> now = modemBits(fd);
            const int at = trainIndex.load();
            if (now && last && at >= 0) {
                for (const int bit : {TIOCM_CTS, TIOCM_DSR, TIOCM_CAR, TIOCM_RNG})
                    seenAtTicks[std::size_t(at)] += (*now & bit) != (*last & bit);
            }
            last = now;
        }
    });
    for (const auto &train : trains) {
        ++trainIndex;
        for (const Driven &d : DrivenLines) {
            for (int i = 0; i < train.pulses; ++i) {
                for (const bool level : {!d.rests, d.rests}) {
                    // The edge is somewhere in the call: its middle is its time.
                    const double before = wallMillisOfDay();
                    driveModemBits(fd, d.bit, level);
                    const double after = wallMillisOfDay();
                    longestCall = std::max(longestCall, after - before);
                    driven.push_back({d.line, level, (before + after) / 2, train.group});
                    std::this_thread::sleep_for(milliseconds(train.widthMs));
                }
            }
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    trainsDone = true;
    ticks.join();
    std::this_thread::sleep_for(milliseconds(300));
    report.figure("longest drive", longestCall, "ms (TIOCMBIS or TIOCMBIC, which the edge is within)");
    recorder.stop();
    const auto status = recorder.wait(milliseconds(5000));
    ::close(fd);
    const std::string text = fileText(RecordFile);
    const std::vector<std::string> record = lines(text);
    report.check("record ends", status == 0 && !eventsOf(record, "end").empty(),
                 "exit status " + (status ? std::to_string(*status) : std::string("none")) + " with its summary");
    for (const std::string &line : eventsOf(record, "open"))
        report.show("record", line);
    for (const std::string &line : eventsOf(record, "polling"))
        report.show("record", line);
    for (const std::string &line : eventsOf(record, "end"))
        report.show("record", line);

    // Each line's edges of each train, in order, against the record's edges
    // of that line from just before the train's first to just after its
    // last: the same number, the same levels. How far apart each pair is,
    // is a figure.
    const std::vector<Edge> recorded = recordedEdges(record);
    for (std::size_t g = 0; g < 3; ++g) {
        const std::string group = trains[g].group;
        int found = 0, total = 0, pairs = 0;
        double worst = 0, sum = 0;
        std::string wrong;
        for (const Driven &d : DrivenLines) {
            std::vector<Edge> ours, theirs;
            for (const Edge &edge : driven) {
                if (edge.group == group && edge.line == d.line)
                    ours.push_back(edge);
            }
            for (const Edge &edge : recorded) {
                if (edge.line == d.line && edge.at >= ours.front().at - TrainMarginMs
                    && edge.at <= ours.back().at + TrainMarginMs)
                    theirs.push_back(edge);
            }
            total += int(ours.size());
            found += int(std::min(ours.size(), theirs.size()));
            bool inOrder = ours.size() == theirs.size();
            for (std::size_t i = 0; inOrder && i < ours.size(); ++i)
                inOrder = ours[i].level == theirs[i].level;
            if (!inOrder) {
                wrong += " " + std::string(d.line) + ": " + std::to_string(theirs.size()) + " of "
                    + std::to_string(ours.size());
                continue;
            }
            for (std::size_t i = 0; i < ours.size(); ++i) {
                const double offset = theirs[i].at - ours[i].at;
                worst = std::max(worst, std::fabs(offset));
                sum += offset;
                ++pairs;
            }
        }
        const std::string name = group + " pulses";
        report.figure(name + " recorded", found, "of " + std::to_string(total) + " edges");
        report.figure(name + " seen at 100 ms ticks", seenAtTicks[g],
                      "of " + std::to_string(total) + " edges, as the window reads");
        if (pairs > 0) {
            report.figure(name + " mean offset", sum / pairs, "ms (the record's time less this program's)");
            report.figure(name + " worst offset", worst, "ms");
        }
        if (group != "1 ms")
            report.check("every edge of the " + name, wrong.empty(),
                         wrong.empty() ? "all " + std::to_string(total) + " edges recorded in order, the worst "
                                             + decimal(worst) + " ms from this program's time"
                                       : "recorded of driven:" + wrong);
    }
    long counted = 0;
    for (const std::string &line : eventsOf(record, "counted"))
        counted += std::atol(field(line, "unseen").c_str());
    for (const std::string &line : eventsOf(record, "edge"))
        counted += std::atol(field(line, "unseen").c_str());
    report.figure("edges counted unseen", double(counted), "in the whole record");
}

void uartWiring(ScenarioContext &context)
{
    Report &report = context.report;
    const int fd = openLoopedUart(report);
    if (fd < 0)
        return;
    driveModemBits(fd, TIOCM_OUT1, false);
    driveModemBits(fd, TIOCM_OUT2, true);
    for (const char *json : {"", " --json"}) {
        ::unlink(RecordFile);
        ChildProcess check(portsCommand(std::string("wiring COM1") + json), {std::string("PORT_COM1=") + Uart});
        const auto status = check.wait(milliseconds(30000));
        const std::string said = fileText(RecordFile);
        showAll(report, "wiring", said);
        if (*json)
            report.check("wiring names the UART's loopback", status == 0 && field(said, "finding") == "loopback-dcd-held",
                         "exit status " + (status ? std::to_string(*status) : std::string("none")) + ", finding "
                             + field(said, "finding"));
    }
    ::close(fd);
}

void usbRecord(ScenarioContext &context)
{
    Report &report = context.report;
    if (!report.check("adapter", waitForPath(Adapter, true, milliseconds(10000)), std::string(Adapter) + " is there"))
        return;
    ::unlink(RecordFile);
    ChildProcess recorder(portsCommand("record COM1 --json"), {std::string("PORT_COM1=") + Adapter});
    const auto has = [](const char *event) {
        return fileText(RecordFile).find(std::string("\"event\":\"") + event + "\"") != std::string::npos;
    };
    if (!report.check("record opens", waitFor([&] { return has("open"); }, milliseconds(20000)), "the record began"))
        return;
    const bool pulled = context.host.request("pull usb-adapter", HostAnswers);
    const double pulledAt = wallMillisOfDay();
    report.check("pull", pulled, pulled ? "the host pulled the adapter" : "the host could not: " + context.host.failure());
    const bool gone = waitFor([&] { return has("gone"); }, milliseconds(10000));
    report.check("the pull is an event", gone, gone ? "the record tells the adapter went away" : "no gone event");
    const bool plugged = context.host.request("plug usb-adapter", HostAnswers);
    report.check("plug", plugged, plugged ? "the host plugged the adapter back" : "no answer");
    const bool back = waitFor([&] { return has("back"); }, milliseconds(15000));
    report.check("the record goes on", back && recorder.running(),
                 back ? "the record tells the adapter is back, and runs on" : "no back event: " + fileText("/tmp/record.err"));
    report.check("under its own name", pathExists(Adapter), std::string(Adapter) + (pathExists(Adapter) ? " is back" : " is not back"));
    recorder.stop();
    const auto status = recorder.wait(milliseconds(5000));
    const std::vector<std::string> record = lines(fileText(RecordFile));
    showAll(report, "record", fileText(RecordFile));
    const auto goneEvents = eventsOf(record, "gone");
    if (!goneEvents.empty())
        report.figure("gone told, from the host's answer", millisOfDay(field(goneEvents[0], "time")) - pulledAt,
                      "ms (the host answers once QEMU has let the device go)");
    report.check("record ends", status == 0 && !eventsOf(record, "end").empty(),
                 "exit status " + (status ? std::to_string(*status) : std::string("none")) + " with its summary");
}
