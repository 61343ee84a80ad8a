/*
 * Turns each modem-state report the device hands back into a LineSample, keeping per-line edge
 * counts that only grow. next() waits up to a deadline, looping because awaitReports() may return
 * empty before it, and stops at the first batch of reports; now() answers at once from the last
 * reported lines. lines_ holds the previous report's levels, so each report is compared with the
 * one before it.
 */
#include "NetworkLineWatch.h"

#include "NetworkDevice.h"
#include "Rfc2217Client.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each input's level bit and the bit that says it changed; RI's is its
// trailing edge.
struct ReportBits
{
    InputLine line;
    std::uint8_t level;
    std::uint8_t changed;
};
// edges_ is indexed by each entry's InputLine, so every line has its own running count.
constexpr ReportBits reportBits[] = {
    {InputLine::Cts, rfc2217::CTS, rfc2217::CTS_CHANGED},
    {InputLine::Dsr, rfc2217::DSR, rfc2217::DSR_CHANGED},
    {InputLine::Dcd, rfc2217::DCD, rfc2217::DCD_CHANGED},
    {InputLine::Ri, rfc2217::RI, rfc2217::RI_TRAILING_EDGE},
};

} // namespace

NetworkLineWatch::NetworkLineWatch(NetworkDevice &device, std::uint8_t lines) : device_(device), lines_(lines) {}

LineSample NetworkLineWatch::sampleOf(Clock::time_point at, std::uint8_t state)
{
    LineSample sample;
    sample.at = at;
    sample.lines = inputSignalsOf(state);
    for (const ReportBits &bits : reportBits) {
        const bool before = lines_ & bits.level;
        const bool after = state & bits.level;
        const bool changed = state & bits.changed;
        // Level flipped: one edge. Level unchanged with its delta bit set: two, as with CTS 1,
        // then CTS 1 with CTS_CHANGED, which adds 2.
        std::uint32_t &edges = edges_[std::size_t(bits.line)];
        // RI's delta bit marks only a trailing edge, so its count goes through ringEdges with that
        // flag and both levels.
        if (bits.line == InputLine::Ri)
            edges += ringEdges(changed ? 1 : 0, before, after);
        else if (before != after)
            edges += 1;
        else if (changed)
            edges += 2; // there and back between two reports
    }
    // Delta bits are masked off so that only levels are compared with the next report.
    lines_ = state & rfc2217::LINES;
    // Counts are totals since the watch began, not per report.
    sample.counts = edges_;
    return sample;
}

LineWatch::Wait NetworkLineWatch::next(std::vector<LineSample> &samples, std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        std::vector<rfc2217::Client::ModemReport> reports;
        // Time left is recomputed each pass and clamped at zero once the deadline is past.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!device_.awaitReports(std::max(left, std::chrono::milliseconds(0)), reports)) {
            // The device's cause replaces the default text, which describes the timing of samples.
            why_ = device_.problem().cause().toStdString();
            return Wait::Gone;
        }
        for (const rfc2217::Client::ModemReport &report : reports)
            samples.push_back(sampleOf(report.at, report.state));
        if (!reports.empty())
            return Wait::Samples;
        // Nothing arrived and time remains: wait again for what is left.
        if (Clock::now() >= deadline)
            return Wait::Quiet;
    }
}

// Taken now, without waiting, so its time is the call's and not a report's.
LineSample NetworkLineWatch::now()
{
    LineSample sample;
    sample.at = Clock::now();
    sample.lines = inputSignalsOf(lines_);
    sample.counts = edges_;
    return sample;
}
