// A bound on each call into the code under test. A call cannot be taken
// back once it blocks, so one that outlasts the limit ends the whole
// process, naming the call; the host sees the failure line and the
// scenario's exit status.
#ifndef HARDWARE_WATCHDOG_H
#define HARDWARE_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class Watchdog
{
public:
    using Clock = std::chrono::steady_clock;

    struct Timed
    {
        std::int32_t result;
        std::chrono::microseconds took;
    };

    Watchdog(std::string scenario, std::chrono::milliseconds limit);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Runs call, watched; its result and how long it took.
    Timed run(const std::string &name, const std::function<std::int32_t()> &call);

private:
    void watch();

    const std::string scenario_;
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string current_;
    Clock::time_point deadline_;
    bool armed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

#endif
