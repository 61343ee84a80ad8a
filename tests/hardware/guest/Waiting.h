// Waiting for what the system does in its own time, polled every 20 ms.
#ifndef HARDWARE_WAITING_H
#define HARDWARE_WAITING_H

#include <chrono>
#include <functional>

// Waits up to timeout for condition to hold; false if it did not.
bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

#endif
