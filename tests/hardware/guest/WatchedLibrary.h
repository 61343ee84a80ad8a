// The port library's seven entry points, each called under the watchdog,
// keeping the longest time any call took.
#ifndef HARDWARE_WATCHEDLIBRARY_H
#define HARDWARE_WATCHEDLIBRARY_H

#include "Watchdog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class WatchedLibrary
{
public:
    explicit WatchedLibrary(Watchdog &watchdog);

    std::int32_t opencom(const char *settings);
    std::int32_t dtr(std::int32_t value);
    std::int32_t rts(std::int32_t value);

    // The inputs in the program's order (CTS DSR DCD RI), each as its
    // result, e.g. "1100"; "?" for a result neither 0 nor 1.
    std::string inputs();

    // The longest call since the last forgetWorst(), and how long it took.
    std::chrono::microseconds worst() const { return worst_; }
    const std::string &worstCall() const { return worstCall_; }
    void forgetWorst() { worst_ = {}; }

private:
    std::int32_t watched(const std::string &name, const std::function<std::int32_t()> &call);

    Watchdog &watchdog_;
    std::chrono::microseconds worst_{};
    std::string worstCall_;
};

#endif
