// The port library's C interface called as any program might: the input
// chooses a sequence of calls, each with its argument (OPENCOM with the
// tool's text, with any text or with a null pointer; DTR and RTS with any
// integer; the four reads), and moments at which COM1's device, a
// pseudo-terminal named by a link, hangs up or comes back as a new one, or
// time passes for the library to look for it again (at once: the
// monotonic clock that the library reads moves only when the target moves
// it, so that what the library does follows from the input alone and a run
// can be repeated input for input). No call may crash,
// block or leak, memory or descriptors; a read is 0 or 1, and 0 whenever
// no device is open; an open succeeds only for COM1 while its device is
// there; and what the library writes on standard error keeps its rule.
#include "ReopeningPort.h"
#include "LibraryOutput.h"
#include "NoDevices.h"
#include "PORTINC.h"
#include "PortSettings.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

std::int32_t(PORTCALL *const outputs[])(std::int32_t) = {DTR, RTS};
std::int32_t(PORTCALL *const inputs[])() = {CTS, DSR, DCD, RI};
constexpr auto longestCall = std::chrono::seconds(1);

// How far the monotonic clock has been moved forward.
std::chrono::nanoseconds skipped{0};

using RealClock = int (*)(clockid_t, timespec *);
RealClock realClock()
{
    static const auto real = reinterpret_cast<RealClock>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

std::chrono::nanoseconds sinceBoot()
{
    timespec now{};
    realClock()(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

[[noreturn]] void fail(const char *what)
{
    ::dprintf(2, "%s\n", what); // past the library's output caught in memory
    std::abort();
}

// COM1's device: a pseudo-terminal behind a link that goes with it, as a
// link under /dev/serial/by-id/ names an adapter. The link goes before the
// hang-up, so that the name of a pseudo-terminal given up never leads to
// another one that takes its number. What looks at its descriptor is left
// out of the coverage: the number depends on what the run was started
// with, and would steer libFuzzer.
class Device
{
public:
    void setUp()
    {
        // The same name in every run, where no other run has it: the
        // library compares it, and what it compares steers libFuzzer.
        const char *temporary = std::getenv("TMPDIR");
        std::string name = std::string(temporary && *temporary ? temporary : "/tmp") + "/comtest-fuzz-calls";
        if (::mkdir(name.c_str(), 0700) != 0) {
            name += "-XXXXXX";
            if (!::mkdtemp(name.data()))
                fail("no directory for the link");
        }
        directory_ = name;
        link_ = directory_ + "/com1";
        ::setenv("PORT_COM1", link_.c_str(), 1);
    }

    void tearDown()
    {
        hangUp();
        ::rmdir(directory_.c_str());
    }

    const std::string &link() const { return link_; }
    __attribute__((noinline, no_sanitize("coverage"))) bool present() const { return master_ >= 0; }

    __attribute__((noinline, no_sanitize("coverage"))) void bringBack()
    {
        if (present())
            return;
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            fail("no pseudo-terminal");
        const std::string next = link_ + ".new";
        if (::symlink(::ptsname(master_), next.c_str()) != 0 || ::rename(next.c_str(), link_.c_str()) != 0)
            fail("no link to the pseudo-terminal");
    }

    __attribute__((noinline, no_sanitize("coverage"))) void hangUp()
    {
        if (!present())
            return;
        ::unlink(link_.c_str());
        ::close(master_);
        master_ = -1;
    }

private:
    std::string directory_;
    std::string link_;
    int master_ = -1;
};

Device device;

// The descriptors the process holds beyond those it was started with (a
// terminal, a test runner's pipes), which are not the library's. Found
// apart from the coverage, comparing no text and taking no memory: what a
// run is started with differs from one run to the next, and what was
// compared of it, or where memory went, would steer libFuzzer.
struct Descriptors
{
    int count = 0;
    bool onPseudoTerminal = false; // a slave side: only the library opens one
};

constexpr int mostDescriptors = 256;

struct DescriptorNumbers
{
    int numbers[mostDescriptors] = {};
    int count = 0;
};
DescriptorNumbers startedWith;

// Those open now, but the listing's own.
__attribute__((noinline, no_sanitize("coverage"))) void openDescriptors(DescriptorNumbers &found)
{
    DIR *directory = ::opendir("/proc/self/fd");
    if (!directory)
        fail("cannot list the descriptors");
    const int own = ::dirfd(directory);
    found.count = 0;
    while (const dirent *entry = ::readdir(directory)) {
        int descriptor = 0;
        const char *digit = entry->d_name;
        for (; *digit >= '0' && *digit <= '9'; ++digit)
            descriptor = descriptor * 10 + (*digit - '0');
        if (digit == entry->d_name || *digit != '\0' || descriptor == own)
            continue;
        if (found.count == mostDescriptors)
            fail("more descriptors open than the target counts");
        found.numbers[found.count++] = descriptor;
    }
    ::closedir(directory);
}

__attribute__((noinline, no_sanitize("coverage"))) Descriptors descriptors()
{
    DescriptorNumbers now;
    openDescriptors(now);
    Descriptors found;
    for (int i = 0; i < now.count; ++i) {
        bool inherited = false;
        for (int j = 0; j < startedWith.count; ++j)
            inherited = inherited || startedWith.numbers[j] == now.numbers[i];
        if (inherited)
            continue;
        ++found.count;
        // The master is the multiplexer, /dev/ptmx, of a major of its own.
        struct stat info {};
        if (::fstat(now.numbers[i], &info) == 0 && S_ISCHR(info.st_mode)
            && major(info.st_rdev) >= UNIX98_PTY_SLAVE_MAJOR
            && major(info.st_rdev) < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT)
            found.onPseudoTerminal = true;
    }
    return found;
}

// The input, read a byte at a time; zeros once it runs out.
class Bytes
{
public:
    Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t nextInt()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | next();
        return std::int32_t(value);
    }
    std::string nextText()
    {
        std::string text;
        for (std::size_t length = next() % 32; length > 0 && !empty(); --length)
            text += char(next());
        return text;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// How long this thread has been off the processors while not waiting for
// one: asleep, as a call that blocks is. A loaded machine only makes it
// wait for a processor, which the kernel counts apart, so that a call held
// up for seconds by others is never taken for one that blocked. Where the
// kernel does not count it, all the time that passed.
// Not seen by libFuzzer's comparison tracing: times differ from run to
// run, and would steer what it tries next.
__attribute__((noinline, no_sanitize("coverage"))) std::chrono::nanoseconds timeAsleep()
{
    unsigned long long running = 0, waiting = 0;
    const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        char text[128] = {};
        if (::read(file, text, sizeof text - 1) > 0 && std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
            running = waiting = 0;
        ::close(file);
    }
    return sinceBoot() - std::chrono::nanoseconds(running + waiting);
}

__attribute__((noinline, no_sanitize("coverage"))) void checkNotBlocked(std::chrono::nanoseconds asleepBefore)
{
    if (timeAsleep() - asleepBefore > longestCall)
        fail("a call blocked");
}

template <typename Call>
std::int32_t timed(Call call)
{
    const auto asleepBefore = timeAsleep();
    const std::int32_t result = call();
    checkNotBlocked(asleepBefore);
    return result;
}

} // namespace

// The monotonic clock, as std::chrono::steady_clock and so the library
// read it: from a moment that is the same in every run, forward by the
// time skipped since. What the library compares of its times steers
// libFuzzer, so they must not depend on when a run started. In place of
// the C library's, which the other clocks still come from. Out of the
// coverage: libFuzzer reads the time here too, also in its timer's signal
// while an input runs, when a run takes long.
extern "C" __attribute__((visibility("default"), no_sanitize("coverage"))) int clock_gettime(clockid_t clock,
                                                                                               timespec *time)
{
    if (clock != CLOCK_MONOTONIC)
        return realClock()(clock, time);
    const auto now = std::chrono::nanoseconds(std::chrono::hours(1)) + skipped;
    time->tv_sec = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    time->tv_nsec = (now - std::chrono::seconds(time->tv_sec)).count();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    openDescriptors(startedWith);
    mapComPortsToNoDevice(2);
    device.setUp();
    std::atexit([] { device.tearDown(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    LibraryOutput output;
    OPENCOM(nullptr); // gives up whatever the last input left open
    device.bringBack();
    const int baseline = descriptors().count;

    bool opened = false;        // by the last OPENCOM
    bool readSinceGone = false; // a call has met the device gone since it went
    Bytes bytes(data, size);
    while (!bytes.empty()) {
        std::int32_t result = 0;
        bool read = false;
        const int op = bytes.next() % 12;
        switch (op) {
        case 0:
        case 1:
        case 2: {
            const int kind = bytes.next() % 3;
            const std::string text = kind == 0 ? "COM1:9600,N,8,1" : bytes.nextText();
            const char *argument = kind == 2 ? nullptr : text.c_str();
            result = timed([&] { return OPENCOM(argument); });
            opened = result != 0;
            if (opened) {
                // Judged as the library read it: up to the text's first NUL.
                const auto settings = argument ? parsePortSettings(argument) : std::nullopt;
                if (!argument || !settings || settings->comNumber != 1 || !device.present())
                    fail("OPENCOM opened what it could not have");
            } else if (descriptors().onPseudoTerminal) {
                fail("OPENCOM failed but holds a device");
            }
            break;
        }
        case 3:
        case 4: {
            const std::int32_t value = bytes.nextInt();
            timed([&] { return outputs[op - 3](value); });
            readSinceGone = true;
            break;
        }
        case 5:
        case 6:
        case 7:
        case 8:
            result = timed([&] { return inputs[op - 5](); });
            read = true;
            break;
        case 9:
            device.hangUp();
            readSinceGone = false;
            break;
        case 10:
            device.bringBack();
            break;
        case 11:
            // Long enough for the library to look for its device again.
            skipped += ReopeningPort::defaultRetryInterval + std::chrono::milliseconds(1);
            break;
        }
        if (read) {
            if (result != 0 && result != 1)
                fail("a read neither 0 nor 1");
            if (result == 1 && !(opened && device.present()))
                fail("a line read active with no device open");
            readSinceGone = true;
        }
        if (!device.present() && readSinceGone && descriptors().onPseudoTerminal)
            fail("holds a device that hung up");
    }

    OPENCOM(nullptr);
    device.hangUp();
    const Descriptors after = descriptors();
    if (after.onPseudoTerminal)
        fail("holds a device after OPENCOM gave it up");
    device.bringBack();
    if (descriptors().count != baseline)
        { ::system("ls -l /proc/$PPID/fd >&2"); fail("descriptors left open"); }
    output.checkedLines();
    return 0;
}
