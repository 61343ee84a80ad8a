// Linux: a thread of the watch's own sleeps in TIOCMIWAIT until the driver
// sees a line change, then takes the levels (TIOCMGET) and the driver's
// edge counts (TIOCGICOUNT). Nothing runs while the lines are still.
#include "ModemLineWatch.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int bitOf(InputLine line)
{
    switch (line) {
    case InputLine::Cts: return TIOCM_CTS;
    case InputLine::Dsr: return TIOCM_DSR;
    case InputLine::Dcd: return TIOCM_CAR;
    case InputLine::Ri: return TIOCM_RNG;
    }
    return 0;
}

constexpr int watchedBits = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG;
// Samples not yet taken by the reader beyond this are merged into the
// newest: the counts still hold every edge.
constexpr std::size_t maxQueued = 65536;

// The signal that ends a TIOCMIWAIT in the watch's thread: caught by a
// handler that does nothing, installed without SA_RESTART, so that the
// ioctl returns EINTR.
int wakeSignal()
{
    static const int signal = [] {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        const int chosen = SIGRTMIN;
        sigaction(chosen, &action, nullptr);
        return chosen;
    }();
    return signal;
}

bool meansGone(int error)
{
    // A hung-up tty (a pulled adapter) answers EIO; a vanished one may
    // answer ENODEV or ENXIO.
    return error == EIO || error == ENODEV || error == ENXIO;
}

class WaitingWatch final : public LineWatch
{
public:
    explicit WaitingWatch(int fd) : fd_(fd)
    {
        wakeSignal();
        last_ = take();
        if (takeFailed_ != 0)
            end(Wait::Gone, "TIOCMGET", takeFailed_);
        ringLevel_ = last_.lines.testFlag(QSerialPort::RingIndicatorSignal);
        if (!hasCounts_)
            why_ = "waits on the driver (TIOCMIWAIT), which counts no edges (TIOCGICOUNT fails)";
        if (!finished_)
            thread_ = std::thread([this] { run(); });
    }

    ~WaitingWatch() override
    {
        if (thread_.joinable()) {
            std::unique_lock<std::mutex> lock(mutex_);
            stopping_ = true;
            // The signal may come just before the thread enters the ioctl,
            // and then be lost: sent again until the thread has ended.
            while (!finished_) {
                pthread_kill(thread_.native_handle(), wakeSignal());
                changed_.wait_for(lock, std::chrono::milliseconds(5));
            }
        }
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }

    Wait next(std::vector<LineSample> &samples, std::chrono::milliseconds timeout) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, timeout, [this] { return !queue_.empty() || finished_; });
        if (!queue_.empty()) {
            samples.insert(samples.end(), queue_.begin(), queue_.end());
            queue_.clear();
            return Wait::Samples;
        }
        if (finished_)
            return endedAs_;
        return Wait::Quiet;
    }

    LineSample now() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!finished_)
            last_ = take();
        return last_;
    }

    std::string why() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return why_;
    }

private:
    void run()
    {
        for (;;) {
            bool moved = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_)
                    break;
                // An edge between the last sample and the start of this
                // wait wakes no one: a count that moved since says so.
                moved = countsMoved();
            }
            if (!moved && ::ioctl(fd_, TIOCMIWAIT, watchedBits) != 0) {
                const int error = errno;
                if (error == EINTR)
                    continue;
                std::lock_guard<std::mutex> lock(mutex_);
                end(meansGone(error) ? Wait::Gone : Wait::Unsupported, "TIOCMIWAIT", error);
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            const LineSample sample = take();
            if (takeFailed_ != 0) {
                end(Wait::Gone, "TIOCMGET", takeFailed_);
                return;
            }
            if (queue_.size() < maxQueued)
                queue_.push_back(sample);
            else
                queue_.back() = sample;
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    // With the lock held, as everything below.
    void end(Wait how, const char *call, int error)
    {
        endedAs_ = how;
        why_ = std::string(call) + ": " + std::strerror(error);
        finished_ = true;
        changed_.notify_all();
    }

    bool countsMoved()
    {
        serial_icounter_struct counts {};
        return hasCounts_ && ::ioctl(fd_, TIOCGICOUNT, &counts) == 0
            && (counts.cts != raw_.cts || counts.dsr != raw_.dsr || counts.dcd != raw_.dcd
                || counts.rng != raw_.rng);
    }

    // The levels and the counts now, the counts as edges: the driver counts
    // only RI's trailing edges, and a rise is then made out from the levels.
    LineSample take()
    {
        LineSample sample;
        sample.at = Clock::now();
        int bits = 0;
        // A driver without modem lines (a pseudo-terminal) answers ENOTTY or
        // EINVAL: no lines, but still there.
        takeFailed_ = ::ioctl(fd_, TIOCMGET, &bits) == 0 || !meansGone(errno) ? 0 : errno;
        for (const InputLine line : inputLines) {
            if (bits & bitOf(line))
                sample.lines |= inputLineSignal(line);
        }
        serial_icounter_struct counts {};
        if (::ioctl(fd_, TIOCGICOUNT, &counts) != 0) {
            hasCounts_ = false;
            return sample;
        }
        if (hasCounts_) {
            const bool ring = sample.lines.testFlag(QSerialPort::RingIndicatorSignal);
            const auto trailing = std::uint32_t(counts.rng - raw_.rng);
            edges_[0] += std::uint32_t(counts.cts - raw_.cts);
            edges_[1] += std::uint32_t(counts.dsr - raw_.dsr);
            edges_[2] += std::uint32_t(counts.dcd - raw_.dcd);
            edges_[3] += ringEdges(trailing, ringLevel_, ring);
            ringLevel_ = ring;
        }
        hasCounts_ = true;
        raw_ = counts;
        sample.counts = edges_;
        return sample;
    }

    const int fd_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<LineSample> queue_;
    LineSample last_;
    bool stopping_ = false;
    bool finished_ = false;
    Wait endedAs_ = Wait::Gone;
    std::string why_ = "waits on the driver (TIOCMIWAIT), which counts edges (TIOCGICOUNT)";
    int takeFailed_ = 0;
    bool hasCounts_ = false;
    serial_icounter_struct raw_ {};
    EdgeCounts edges_ {};
    bool ringLevel_ = false;
};

} // namespace

std::unique_ptr<LineWatch> watchModemLines(const QSerialPort &port)
{
    const int fd = ::fcntl(port.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::make_unique<WaitingWatch>(fd);
}
