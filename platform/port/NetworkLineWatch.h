// The line watch of a port on another machine: the server's modem-state
// reports (RFC 2217 NOTIFY-MODEMSTATE) taken as they arrive, each a sample
// at its time of arrival, and their delta bits counted as edges, so that a
// line that changed and changed back between two reports still counts.
#ifndef PORT_NETWORKLINEWATCH_H
#define PORT_NETWORKLINEWATCH_H

#include "LineWatch.h"

#include <cstdint>

class NetworkDevice;

class NetworkLineWatch final : public LineWatch
{
public:
    // On a device that is open, whose server last reported lines.
    NetworkLineWatch(NetworkDevice &device, std::uint8_t lines);

    Wait next(std::vector<LineSample> &samples, std::chrono::milliseconds timeout) override;
    LineSample now() override;
    std::string why() const override { return why_; }

private:
    LineSample sampleOf(std::chrono::steady_clock::time_point at, std::uint8_t state);

    NetworkDevice &device_;
    std::uint8_t lines_;
    EdgeCounts edges_{};
    std::string why_ = "the times are those at which the server's reports arrived (RFC 2217), whose delta bits "
                       "count edges";
};

#endif
