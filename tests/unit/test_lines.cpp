// The record and the wiring check: the wiring check against the test build
// of the port library with its inputs wired as each plug of the table
// wires them, and the record against a port and a watch scripted here, and
// against a pseudo-terminal through the port library itself.
#include "DevicePort.h"
#include "EnvironmentVariable.h"
#include "FakePort.h"
#include "LineRecorder.h"
#include "PORTINC.h"
#include "PseudoTerminal.h"
#include "WiringCheck.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The port through the library's entry points, as the tool reaches it:
// here those of the test build, whose inputs a test wires.
class EntryPointPort final : public LinePort
{
public:
    // Each method calls the port library's entry point of the same name, with nonzero meaning
    // success. The port reports itself always open and local, gives no reason for being gone, and
    // returns no watch.
    bool open(const char *settings) override { return OPENCOM(settings) != 0; }
    QString label() const override { return QStringLiteral("COM1 (wired here)"); }
    bool setDataTerminalReady(bool active) override { return DTR(active ? 1 : 0) != 0; }
    bool setRequestToSend(bool active) override { return RTS(active ? 1 : 0) != 0; }
    // Each input flag is set when its entry point returns nonzero.
    QSerialPort::PinoutSignals inputs() override
    {
        QSerialPort::PinoutSignals lines;
        lines.setFlag(QSerialPort::ClearToSendSignal, CTS() != 0);
        lines.setFlag(QSerialPort::DataSetReadySignal, DSR() != 0);
        lines.setFlag(QSerialPort::DataCarrierDetectSignal, DCD() != 0);
        lines.setFlag(QSerialPort::RingIndicatorSignal, RI() != 0);
        return lines;
    }
    bool isOpen() const override { return true; }
    QString whyGone() const override { return {}; }
    bool remote() const override { return false; }
    std::unique_ptr<LineWatch> watch() override { return nullptr; }
};

// These durations are passed to every checkWiring call here, so the loop over the whole table
// stays short.
constexpr WiringTiming quickTiming{1ms, 5ms, 500ms};

// Wires the test build's inputs as a row of the table says.
void wire(const InputFollows &inputs)
{
    // The shared test-build state is reset first, so one row's wiring never leaks into the next.
    // Dtr and Rts each set one wiring bit, and DtrOrRts sets both. Held fixes the line's result at
    // 1. Any other Follows value leaves the line as it was after the reset.
    fakeport::State &state = *FAKEPORT_STATE();
    fakeport::reset(state);
    for (const InputLine line : inputLines) {
        const std::size_t i = std::size_t(line);
        switch (inputs[i]) {
        case Follows::Dtr: state.wiredTo[i] = fakeport::WiredToDtr; break;
        case Follows::Rts: state.wiredTo[i] = fakeport::WiredToRts; break;
        case Follows::DtrOrRts: state.wiredTo[i] = fakeport::WiredToDtr | fakeport::WiredToRts; break;
        case Follows::Held: state.lineResults[i] = 1; break;
        default: break;
        }
    }
}

// Each table row is wired in turn, and the check must name exactly that row's key and plug text
// from four readings.
TEST(WiringCheck, NamesEveryPlugOfTheTable)
{
    for (const WiringRow &row : wiringTable()) {
        SCOPED_TRACE(row.key);
        wire(row.inputs);
        EntryPointPort port;
        ASSERT_TRUE(port.open("COM1:9600,N,8,1"));
        QString why;
        const auto finding = checkWiring(port, why, quickTiming);
        ASSERT_TRUE(finding) << why.toStdString();
        EXPECT_STREQ(finding->key, row.key);
        EXPECT_EQ(finding->says, QString::fromUtf8(row.plug));
        ASSERT_EQ(finding->readings.size(), 4U);
        // Left as the tool leaves them.
        EXPECT_EQ(FAKEPORT_STATE()->lastDtr.load(), 1);
        EXPECT_EQ(FAKEPORT_STATE()->lastRts.load(), 1);
    }
}

// No table row matches these wirings, so the check falls back to a general key and builds the
// description line by line.
TEST(WiringCheck, SaysWhatNoRowNames)
{
    const struct
    {
        InputFollows inputs;
        const char *key;
        const char *says;
    } cases[] = {
        {{Follows::Rts, Follows::Nothing, Follows::Nothing, Follows::Nothing}, "loopback-partial",
         "part of a loopback plug: RTS drives CTS; DSR, DCD and RI never active"},
        {{Follows::Dtr, Follows::Rts, Follows::Nothing, Follows::Nothing}, "miswired",
         "outputs drive more than a loopback plug or cable would: DTR drives CTS; RTS drives DSR; DCD and RI never "
         "active"},
        {{Follows::Rts, Follows::DtrOrRts, Follows::Dtr, Follows::Nothing}, "miswired",
         "outputs drive more than a loopback plug or cable would: DTR drives DCD; RTS drives CTS; DSR active with DTR "
         "or RTS; RI never active"},
        {{Follows::Nothing, Follows::Held, Follows::Nothing, Follows::Nothing}, "other-end-open",
         "the other end holds lines active and follows nothing of ours (DSR held active; CTS, DCD and RI never "
         "active)"},
    };
    for (const auto &c : cases) {
        wire(c.inputs);
        EntryPointPort port;
        ASSERT_TRUE(port.open("COM1:9600,N,8,1"));
        QString why;
        const auto finding = checkWiring(port, why, quickTiming);
        ASSERT_TRUE(finding);
        EXPECT_STREQ(finding->key, c.key);
        EXPECT_EQ(finding->says.toStdString(), c.says);
    }
}

// followsFrom takes an input's level at the output pairs 00, 10, 01 and 11. High only when DTR is
// high gives Dtr. High only when RTS is low gives NotRts. High only at 11 gives DtrAndRts. High at
// 00 and 11 but not between gives Erratic.
TEST(WiringCheck, InputsReadAsEachPairOfOutputLevelsMakesThem)
{
    // DTR, RTS = 00, 10, 01, 11.
    EXPECT_EQ(followsFrom({false, true, false, true}), Follows::Dtr);
    EXPECT_EQ(followsFrom({true, true, false, false}), Follows::NotRts);
    EXPECT_EQ(followsFrom({false, false, false, true}), Follows::DtrAndRts);
    EXPECT_EQ(followsFrom({true, false, false, true}), Follows::Erratic);
}

// A watch that hands over what a test scripted, one step a call.
class ScriptedWatch final : public LineWatch
{
public:
    // One wake-up of the watch: the result next returns and the samples it appends.
    struct Step
    {
        Wait wait;
        std::vector<LineSample> samples;
    };
    ScriptedWatch(LineSample now, std::deque<Step> steps) : now_(now), steps_(std::move(steps)) {}

    // The timeout is ignored. When the script runs out, every later call returns Quiet. Otherwise
    // the front step is popped, its samples are appended, and now_ follows the last one.
    Wait next(std::vector<LineSample> &samples, std::chrono::milliseconds) override
    {
        waited_ = true;
        if (steps_.empty())
            return Wait::Quiet;
        Step step = steps_.front();
        steps_.pop_front();
        for (const LineSample &sample : step.samples) {
            samples.push_back(sample);
            now_ = sample;
        }
        return step.wait;
    }
    // shownNow only takes effect after the first wait, which models a driver whose current state
    // changed without any wait reporting it.
    LineSample now() override { return shownNow && waited_ ? *shownNow : now_; }
    std::string why() const override { return "scripted"; }

    // What the driver shows, once waited on, without telling of it.
    std::optional<LineSample> shownNow;

private:
    bool waited_ = false;
    LineSample now_;
    std::deque<Step> steps_;
};

// A port whose device the test pulls and plugs back, with a watch of its
// own while open.
class ScriptedPort final : public LinePort
{
public:
    // The outputs succeed only while the device is present. Once pulled, inputs() reopens the port
    // when the read count reaches backAfterReads (if that is set), which models the device being
    // plugged back. Until then it reads NoSignal.
    bool open(const char *) override { return true; }
    QString label() const override { return QStringLiteral("COM1 (scripted)"); }
    bool setDataTerminalReady(bool) override { return open_; }
    bool setRequestToSend(bool) override { return open_; }
    QSerialPort::PinoutSignals inputs() override
    {
        ++reads;
        if (!open_ && backAfterReads > 0 && reads >= backAfterReads)
            open_ = true;
        return open_ ? lines : QSerialPort::NoSignal;
    }
    bool isOpen() const override { return open_; }
    bool remote() const override { return false; }
    QString whyGone() const override { return open_ ? QString() : QStringLiteral("pulled"); }
    // Each call makes a new watch through makeWatch, or returns null when makeWatch is unset.
    std::unique_ptr<LineWatch> watch() override { return makeWatch ? makeWatch() : nullptr; }

    void pull() { open_ = false; }

    QSerialPort::PinoutSignals lines = QSerialPort::NoSignal;
    std::function<std::unique_ptr<LineWatch>()> makeWatch;
    int reads = 0;
    int backAfterReads = 0;

private:
    bool open_ = true;
};

// The default time is taken when the helper is called.
LineSample sample(QSerialPort::PinoutSignals lines, EdgeCounts counts, Clock::time_point at = Clock::now())
{
    LineSample s;
    s.at = at;
    s.lines = lines;
    s.counts = counts;
    return s;
}

struct Recording
{
    std::vector<RecordEvent> events;
    RecordEvent::End end{};

    // Keeps the recorded order of events of the given kind.
    std::vector<RecordEvent> of(RecordEvent::Kind kind) const
    {
        std::vector<RecordEvent> found;
        for (const RecordEvent &event : events) {
            if (event.kind == kind)
                found.push_back(event);
        }
        return found;
    }
};

// Runs the recorder to its end on this thread. The interrupt flag is never set, so only the limits
// or a lost port can end the run. Each event is appended as it is told.
Recording record(LinePort &port, RecordLimits limits)
{
    Recording recording;
    const std::atomic<bool> interrupted{false};
    LineRecorder recorder(port, std::move(limits),
                          [&](const RecordEvent &event) { recording.events.push_back(event); }, interrupted);
    recording.end = recorder.run();
    return recording;
}

// Trace: CTS rises, yet its count jumps from 0 to 3, so the edge event carries 2 extra edges
// unseen. RI's count moves to 2 with no level change, so it is told as Counted. The final fall
// raises CTS to 4, one visible edge with 0 extra. The totals are {4,0,0,2}, and CTS and RI moved.
// A watch exists, so there is no Polling event.
TEST(LineRecorder, TellsEachEdgeAndWhatTheDriverCountedUnseen)
{
    const auto cts = QSerialPort::PinoutSignals(QSerialPort::ClearToSendSignal);
    const auto none = QSerialPort::PinoutSignals(QSerialPort::NoSignal);
    ScriptedPort port;
    port.makeWatch = [&] {
        return std::make_unique<ScriptedWatch>(
            sample(none, {0, 0, 0, 0}),
            std::deque<ScriptedWatch::Step>{
                // CTS rose, after a pulse too short to see; then RI rang and
                // stopped between two wake-ups; then CTS fell.
                {LineWatch::Wait::Samples, {sample(cts, {3, 0, 0, 0})}},
                {LineWatch::Wait::Samples, {sample(cts, {3, 0, 0, 2})}},
                {LineWatch::Wait::Samples, {sample(none, {4, 0, 0, 2})}},
            });
    };
    const Recording recording = record(port, {50ms, {}, {}});
    EXPECT_EQ(recording.end, RecordEvent::End::Duration);
    const auto edges = recording.of(RecordEvent::Kind::Edge);
    ASSERT_EQ(edges.size(), 2U);
    EXPECT_EQ(edges[0].line, InputLine::Cts);
    EXPECT_TRUE(edges[0].level);
    EXPECT_EQ(edges[0].edges, 2U);
    EXPECT_FALSE(edges[1].level);
    EXPECT_EQ(edges[1].edges, 0U);
    const auto counted = recording.of(RecordEvent::Kind::Counted);
    ASSERT_EQ(counted.size(), 1U);
    EXPECT_EQ(counted[0].line, InputLine::Ri);
    EXPECT_EQ(counted[0].edges, 2U);
    EXPECT_TRUE(recording.of(RecordEvent::Kind::Polling).empty());
    const RecordEvent summary = recording.events.back();
    EXPECT_EQ(summary.kind, RecordEvent::Kind::Summary);
    EXPECT_EQ(summary.edgeTotals, (std::array<std::uint32_t, 4>{4, 0, 0, 2}));
    EXPECT_EQ(summary.moved, (std::array<bool, 4>{true, false, false, true}));
}

// The scripted wait reports nothing, but after it the watch shows DSR active. The recorder must
// read the port once, say so with one Polling event, and see the DSR edge that meets the
// condition.
TEST(LineRecorder, ReadsOnceADriverShowsAChangeItsWaitDidNotTell)
{
    ScriptedPort port;
    ScriptedWatch *watch = nullptr;
    port.makeWatch = [&] {
        auto made = std::make_unique<ScriptedWatch>(sample(QSerialPort::NoSignal, {0, 0, 0, 0}),
                                                    std::deque<ScriptedWatch::Step>{});
        made->shownNow = sample(QSerialPort::DataSetReadySignal, {0, 0, 0, 0});
        watch = made.get();
        return made;
    };
    port.lines = QSerialPort::DataSetReadySignal;
    const Recording recording = record(port, {{}, {{InputLine::Dsr, true}}, 5s});
    ASSERT_TRUE(watch);
    EXPECT_EQ(recording.end, RecordEvent::End::Met);
    ASSERT_EQ(recording.of(RecordEvent::Kind::Polling).size(), 1U);
    const auto edges = recording.of(RecordEvent::Kind::Edge);
    ASSERT_EQ(edges.size(), 1U);
    EXPECT_EQ(edges[0].line, InputLine::Dsr);
}

TEST(LineRecorder, GoesOnAcrossAPullUnlessItWaitsForACondition)
{
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting for DSR" : "for a time");
        ScriptedPort port;
        port.makeWatch = [&] {
            return std::make_unique<ScriptedWatch>(sample(QSerialPort::NoSignal, {0, 0, 0, 0}),
                                                   std::deque<ScriptedWatch::Step>{{LineWatch::Wait::Gone, {}}});
        };
        // The watch tells of the pull; the port library then finds it gone.
        const auto pullOnFirstWatch = port.makeWatch;
        port.makeWatch = [&] {
            port.makeWatch = nullptr;
            port.backAfterReads = port.reads + 4;
            port.pull();
            return pullOnFirstWatch();
        };
        RecordLimits limits;
        if (waiting) {
            limits.until = {{InputLine::Dsr, true}};
            limits.timeout = 5s;
        } else {
            limits.duration = 400ms;
        }
        // When waiting for DSR, a pull ends the run as Gone. When recording for a time, the run
        // continues until the port comes back.
        const Recording recording = record(port, limits);
        ASSERT_EQ(recording.of(RecordEvent::Kind::Gone).size(), 1U);
        EXPECT_EQ(recording.of(RecordEvent::Kind::Gone)[0].text, QStringLiteral("pulled"));
        if (waiting) {
            EXPECT_EQ(recording.end, RecordEvent::End::Gone);
            EXPECT_TRUE(recording.of(RecordEvent::Kind::Back).empty());
        } else {
            EXPECT_EQ(recording.end, RecordEvent::End::Duration);
            EXPECT_EQ(recording.of(RecordEvent::Kind::Back).size(), 1U);
            // Back without a watch: read, and said so once.
            EXPECT_EQ(recording.of(RecordEvent::Kind::Polling).size(), 1U);
        }
    }
}

TEST(LineRecorder, OnAPseudoTerminalReadsTheLinesAndSaysSoOnce)
{
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    // The pseudo-terminal's path is exported as PORT_COM1, so DevicePort opens that terminal as
    // COM1.
    const EnvironmentVariable device("PORT_COM1", terminal.path().c_str());
    DevicePort port;
    ASSERT_TRUE(port.open("COM1:9600,N,8,1"));
    const Recording recording = record(port, {200ms, {}, {}});
    EXPECT_EQ(recording.end, RecordEvent::End::Duration);
    const auto polling = recording.of(RecordEvent::Kind::Polling);
    ASSERT_EQ(polling.size(), 1U);
    // On this device the recorder cannot wait for line changes, so it reports polling once, at
    // LineRecorder::pollInterval. Nothing moves within the 200 ms.
    EXPECT_TRUE(polling[0].text.contains(QStringLiteral("cannot wait"))) << polling[0].text.toStdString();
    EXPECT_EQ(polling[0].interval, LineRecorder::pollInterval);
    EXPECT_EQ(recording.events.back().moved, (std::array<bool, 4>{}));
}

TEST(LineRecorder, APseudoTerminalHungUpIsGone)
{
    PseudoTerminal terminal;
    const EnvironmentVariable device("PORT_COM1", terminal.path().c_str());
    DevicePort port;
    ASSERT_TRUE(port.open("COM1:9600,N,8,1"));
    // The hang-up comes from another thread 100 ms in, while the recorder waits up to 10 s for
    // CTS. The thread is joined before the checks.
    std::thread puller([&] {
        std::this_thread::sleep_for(100ms);
        terminal.hangUp();
    });
    const Recording recording = record(port, {{}, {{InputLine::Cts, true}}, 10s});
    puller.join();
    EXPECT_EQ(recording.end, RecordEvent::End::Gone);
    EXPECT_EQ(recording.of(RecordEvent::Kind::Gone).size(), 1U);
}

} // namespace
