// The record: the port's inputs watched from its open until a condition is
// met, a time is up or the record is interrupted, each change an event.
// It waits on the device's watch where there is one, and nothing runs
// while the lines are still; a watch that cannot wait, or a device that
// offers none, is read every pollInterval instead, and that is said once.
// A driver that accepts the wait but shows a change it never told of is
// found out at the next look (every lookInterval), and read from then on.
// A device that goes away is an event, and so is its return, as the port
// library gets it back.
#ifndef LINES_LINERECORDER_H
#define LINES_LINERECORDER_H

#include "LinePort.h"
#include "RecordEvent.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

struct LineCondition
{
    InputLine line;
    bool level;
};

struct RecordLimits
{
    std::optional<std::chrono::milliseconds> duration; // --for
    std::vector<LineCondition> until;                  // all of them at once
    std::optional<std::chrono::milliseconds> timeout;  // for until
};

class LineRecorder
{
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(const RecordEvent &)>;
    static constexpr std::chrono::microseconds pollInterval{1000};
    static constexpr std::chrono::milliseconds lookInterval{250};

    // The port is open; interrupted, set from elsewhere, ends the record.
    LineRecorder(LinePort &port, RecordLimits limits, Sink sink, const std::atomic<bool> &interrupted);

    // Records until the end, which the last event (Summary) tells.
    RecordEvent::End run();

private:
    void start();
    void step(Clock::time_point until);
    void watchStep(Clock::time_point until);
    void pollStep(Clock::time_point until);
    void goneStep(Clock::time_point until);
    void take(const LineSample &sample);
    void lost(const QString &why);
    void startPolling(const QString &why);
    bool met() const;
    void tell(RecordEvent event);

    LinePort &port_;
    const RecordLimits limits_;
    const Sink sink_;
    const std::atomic<bool> &interrupted_;
    std::unique_ptr<LineWatch> watch_;
    bool polling_ = false;
    bool gone_ = false;
    QSerialPort::PinoutSignals lines_ = QSerialPort::NoSignal;
    std::optional<EdgeCounts> counts_;
    std::array<std::uint32_t, inputLineCount> edgeTotals_{};
    Clock::time_point nextPoll_;
    bool wentAway_ = false;
};

#endif
