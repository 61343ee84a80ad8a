/*
 * Runs each watched call on the caller's thread while a second thread, started by the constructor,
 * sleeps on the condition variable until the armed deadline. run arms the deadline under the mutex
 * and disarms it after the call; the destructor sets stopping_ and joins. If a deadline passes
 * while that same call is still armed, the watcher prints a FAIL line and ends the process with
 * status 3.
 */
#include "Watchdog.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

Watchdog::Watchdog(std::string scenario, std::chrono::milliseconds limit)
    : scenario_(std::move(scenario)), limit_(limit), thread_(&Watchdog::watch, this)
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so the watcher cannot check stopping_ and then miss the wakeup.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

Watchdog::Timed Watchdog::run(const std::string &name, const std::function<std::int32_t()> &call)
{
    const auto start = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = name;
        deadline_ = start + limit_;
        armed_ = true;
    }
    changed_.notify_all();
    const std::int32_t result = call();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }
    return {result, took};
}

void Watchdog::watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait(lock);
            continue;
        }
        const auto deadline = deadline_;
        // The deadline is copied so that a timeout counts only for the call that set it; a new run
        // in between changes deadline_, and the loop waits again.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ && deadline_ == deadline) {
            std::printf("FAIL %s.watchdog: %s has not returned after %lld ms\n", scenario_.c_str(), current_.c_str(),
                        static_cast<long long>(limit_.count()));
            // _exit does not flush stdio, so the line is flushed first.
            std::fflush(stdout);
            ::_exit(3);
        }
    }
}
