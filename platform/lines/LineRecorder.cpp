/*
 * Records the input lines of a LinePort as events handed to a sink, ending on a met condition, a
 * duration, a timeout, an interrupt or, with conditions, a lost port. run() loops, and each step
 * is chosen by state: a gone port is looked for again, an offered LineWatch is waited on,
 * otherwise the inputs are polled at pollInterval. Once polling starts it stays for the rest of
 * the run, and each change of state tells an event. lines_ holds the last levels seen and counts_
 * the watch's edge counters, reset whenever counting cannot carry on.
 */
#include "LineRecorder.h"

#include <algorithm>
#include <thread>

namespace {

// A sample the watch may still be handing over when a look finds the
// lines changed.
constexpr std::chrono::milliseconds stragglerWait{20};
// How often a gone device is looked for; the port library paces its own
// tries to open it again.
constexpr std::chrono::milliseconds goneLookInterval{25};
// Why a port whose device offers no line watch is read at the poll rate.
const char *const noWaitOffered = "the device offers no wait for line changes";

std::size_t indexOf(InputLine line)
{
    return std::size_t(line);
}

} // namespace

LineRecorder::LineRecorder(LinePort &port, RecordLimits limits, Sink sink, const std::atomic<bool> &interrupted)
    : port_(port), limits_(std::move(limits)), sink_(std::move(sink)), interrupted_(interrupted)
{
}

void LineRecorder::tell(RecordEvent event)
{
    sink_(event);
}

RecordEvent::End LineRecorder::run()
{
    const Clock::time_point began = Clock::now();
    start();
    const Clock::time_point never = Clock::time_point::max();
    // A missing limit becomes time_point::max, so its comparison below never fires and min() in
    // the step passes over it.
    const Clock::time_point stopAt = limits_.duration ? began + *limits_.duration : never;
    const Clock::time_point timeoutAt = limits_.timeout ? began + *limits_.timeout : never;
    RecordEvent::End end = RecordEvent::End::Interrupted;
    for (;;) {
        // Checked before anything else, so a port already as --until says ends at once with Met;
        // while gone, the levels are stale and are not checked.
        const bool waiting = !limits_.until.empty();
        if (waiting && !gone_ && met()) {
            end = RecordEvent::End::Met;
            break;
        }
        // Gone ends the run only when waiting for a condition; a plain record keeps looking for
        // the device's return.
        if (waiting && wentAway_) {
            end = RecordEvent::End::Gone;
            break;
        }
        if (interrupted_.load())
            break;
        const Clock::time_point now = Clock::now();
        if (now >= stopAt) {
            end = RecordEvent::End::Duration;
            break;
        }
        if (now >= timeoutAt) {
            end = RecordEvent::End::TimedOut;
            break;
        }
        // Each step returns no later than the nearest limit or lookInterval from now, so the
        // interrupt flag and the limits are seen again within that.
        step(std::min({stopAt, timeoutAt, now + lookInterval}));
    }
    // The watch is let go before the summary is told.
    watch_.reset();
    RecordEvent summary;
    summary.kind = RecordEvent::Kind::Summary;
    summary.at = Clock::now();
    summary.end = end;
    summary.lines = lines_;
    summary.edgeTotals = edgeTotals_;
    // Every event of a line counts at least one edge of it.
    for (std::size_t i = 0; i < summary.moved.size(); ++i)
        summary.moved[i] = edgeTotals_[i] > 0;
    tell(summary);
    return end;
}

void LineRecorder::start()
{
    // The watch's own first sample gives levels, counters and time together, so later counts are
    // differences from it.
    watch_ = port_.watch();
    RecordEvent event;
    event.kind = RecordEvent::Kind::Start;
    if (watch_) {
        const LineSample now = watch_->now();
        lines_ = now.lines;
        counts_ = now.counts;
        event.at = now.at;
        event.text = QString::fromStdString(watch_->why());
    } else {
        lines_ = port_.inputs();
        event.at = Clock::now();
    }
    event.lines = lines_;
    tell(event);
    // Told after the start event, so a port without a watch shows its start and then why it is
    // polled.
    if (!watch_)
        startPolling(QString::fromLatin1(noWaitOffered));
}

void LineRecorder::step(Clock::time_point until)
{
    if (gone_)
        goneStep(until);
    else if (watch_)
        watchStep(until);
    else
        pollStep(until);
}

void LineRecorder::watchStep(Clock::time_point until)
{
    std::vector<LineSample> samples;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // A deadline already past becomes a zero wait rather than a negative one.
    switch (watch_->next(samples, std::max(left, std::chrono::milliseconds(0)))) {
    case LineWatch::Wait::Samples:
        for (const LineSample &sample : samples)
            take(sample);
        return;
    case LineWatch::Wait::Quiet: {
        // A look now and again: a driver that takes the wait but never
        // wakes it (QEMU's 16550 in loopback sets no delta bits) still
        // shows the levels.
        const LineSample now = watch_->now();
        if (now.lines == lines_)
            return;
        // The levels differ from lines_: a short wait for samples the watch may still be handing
        // over; if some come, the wait works after all and they are taken in order.
        if (watch_->next(samples, stragglerWait) == LineWatch::Wait::Samples) {
            for (const LineSample &sample : samples)
                take(sample);
            return;
        }
        // Otherwise the wait is not trusted and polling starts; the level seen is taken without
        // counters, since startPolling has reset counts_.
        startPolling(QStringLiteral("the driver shows a change that its wait did not tell of"));
        take(now);
        return;
    }
    case LineWatch::Wait::Gone:
        lost(QString::fromStdString(watch_->why()));
        return;
    case LineWatch::Wait::Unsupported:
        startPolling(QStringLiteral("the driver cannot wait for line changes (%1)")
                         .arg(QString::fromStdString(watch_->why())));
        return;
    }
}

void LineRecorder::pollStep(Clock::time_point until)
{
    // Sleeps to the next poll or to the step's deadline if sooner; woken before the poll is due,
    // it returns so run() can check its limits.
    const Clock::time_point due = std::min(nextPoll_, until);
    std::this_thread::sleep_until(due);
    const Clock::time_point now = Clock::now();
    if (now < nextPoll_)
        return;
    // Never set in the past: a poll late by several intervals is followed by at most one immediate
    // poll, not one per missed interval.
    nextPoll_ = std::max(nextPoll_ + pollInterval, now);
    LineSample sample;
    sample.lines = port_.inputs();
    sample.at = Clock::now();
    // inputs() is where a gone device is noticed, so isOpen is asked after it and a gone port's
    // empty levels are never taken as edges.
    if (!port_.isOpen()) {
        lost(port_.whyGone());
        return;
    }
    take(sample);
}

void LineRecorder::goneStep(Clock::time_point until)
{
    // Looks again every goneLookInterval at most, but no later than the step's deadline.
    std::this_thread::sleep_until(std::min(until, Clock::now() + goneLookInterval));
    const QSerialPort::PinoutSignals lines = port_.inputs();
    // inputs() is what tries the device again; still closed means still gone.
    if (!port_.isOpen())
        return;
    gone_ = false;
    lines_ = lines;
    // The returned device's counters cannot be compared with the old ones, so counting starts anew
    // from its first sample.
    counts_.reset();
    // A run that already polls keeps polling; otherwise the returned device is asked for a watch.
    if (!polling_)
        watch_ = port_.watch();
    RecordEvent event;
    event.kind = RecordEvent::Kind::Back;
    event.at = Clock::now();
    if (watch_) {
        const LineSample now = watch_->now();
        lines_ = now.lines;
        counts_ = now.counts;
    } else if (!polling_) {
        startPolling(QString::fromLatin1(noWaitOffered));
    }
    event.lines = lines_;
    tell(event);
}

void LineRecorder::take(const LineSample &sample)
{
    // Counters are used only when both the last and this sample have them; otherwise one edge is
    // assumed for each changed level.
    const bool counted = counts_ && sample.counts;
    for (const InputLine line : inputLines) {
        const std::size_t i = indexOf(line);
        const QSerialPort::PinoutSignal signal = inputLineSignal(line);
        const bool before = lines_.testFlag(signal);
        const bool now = sample.lines.testFlag(signal);
        // Unsigned differences: counters 7 then 10 give 3 edges.
        const std::uint32_t edges = counted ? (*sample.counts)[i] - (*counts_)[i] : (before != now ? 1U : 0U);
        if (before == now && edges == 0)
            continue;
        RecordEvent event;
        event.at = sample.at;
        event.line = line;
        event.level = now;
        // A changed level with 3 counted edges is one Edge event with 2 more in between; the total
        // gains 3, and at least 1 even when the counters say 0.
        if (before != now) {
            event.kind = RecordEvent::Kind::Edge;
            event.edges = edges > 1 ? edges - 1 : 0;
            edgeTotals_[i] += std::max<std::uint32_t>(edges, 1);
        } else {
            event.kind = RecordEvent::Kind::Counted;
            event.edges = edges;
            edgeTotals_[i] += edges;
        }
        tell(event);
    }
    lines_ = sample.lines;
    // A sample without counters keeps the last counters.
    if (sample.counts)
        counts_ = sample.counts;
}

void LineRecorder::lost(const QString &why)
{
    watch_.reset();
    // The port library notices it too, lets the device go and says so.
    port_.inputs();
    // Still open after that means only the watch failed, so the run goes on by polling instead of
    // telling the port gone.
    if (port_.isOpen()) {
        // The wait failed, and yet the device answers.
        startPolling(QStringLiteral("the driver's wait failed (%1)").arg(why));
        return;
    }
    // gone_ lasts until goneStep sees the device back; wentAway_ stays set for the rest of the
    // run, which it ends only when waiting for --until.
    gone_ = true;
    wentAway_ = true;
    counts_.reset();
    RecordEvent event;
    event.kind = RecordEvent::Kind::Gone;
    event.at = Clock::now();
    const QString said = port_.whyGone();
    // The library's own cause is told first; the watch's text only when the library gives none.
    event.text = said.isEmpty() ? why : said;
    tell(event);
}

void LineRecorder::startPolling(const QString &why)
{
    // The watch and counters go, as polled samples carry no counters; the first poll is due at
    // once.
    watch_.reset();
    counts_.reset();
    polling_ = true;
    nextPoll_ = Clock::now();
    RecordEvent event;
    event.kind = RecordEvent::Kind::Polling;
    event.at = Clock::now();
    event.text = why;
    event.interval = pollInterval;
    tell(event);
}

bool LineRecorder::met() const
{
    // Every condition must hold; an empty list would count as met, but run() asks only when there
    // are conditions.
    return std::all_of(limits_.until.begin(), limits_.until.end(), [this](const LineCondition &condition) {
        return lines_.testFlag(inputLineSignal(condition.line)) == condition.level;
    });
}
