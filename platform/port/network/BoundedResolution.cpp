/*
 * Runs the resolver in a detached thread that shares a Pending with the caller, who waits on it
 * only until the deadline and then leaves it running.
 */
#include "BoundedResolution.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace network {

namespace {

// Resolutions left running after their caller gave up: there are only as
// many as the process has threads for them, so the count is the process's.
std::atomic<int> abandoned{0};

struct Pending
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool givenUp = false;
    Resolution resolution;
};

} // namespace

BoundedResolution resolveWithin(const std::string &host, std::uint16_t port,
                                std::chrono::steady_clock::time_point deadline, Resolver resolver)
{
    BoundedResolution result;
    if (abandoned.load() >= maxAbandoned) {
        result.timedOut = true;
        return result;
    }
    auto pending = std::make_shared<Pending>();
    try {
        // The thread holds its own share of Pending, so that state outlives a caller that has
        // already returned.
        std::thread([pending, host, port, resolver] {
            Resolution resolution = resolver(host, port, false);
            const std::lock_guard<std::mutex> lock(pending->mutex);
            pending->resolution = std::move(resolution);
            pending->finished = true;
            // Both sides change givenUp and the count under the same mutex, so a resolution that
            // ends after its caller gave up undoes its count exactly once.
            if (pending->givenUp)
                --abandoned;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        // Creating a thread can throw system_error; the result then carries a problem, but
        // timedOut stays false.
        result.resolution.problem = "no thread to resolve the name in";
        return result;
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->done.wait_until(lock, deadline, [&] { return pending->finished; })) {
        pending->givenUp = true;
        ++abandoned;
        result.timedOut = true;
        return result;
    }
    result.resolution = std::move(pending->resolution);
    return result;
}

} // namespace network
