// The port library's C interface called as any program might: the input
// chooses a sequence of calls, each with its argument (OPENCOM with the
// tool's text, with any text or with a null pointer; DTR and RTS with any
// integer; the four reads), and moments at which COM1's device, a
// pseudo-terminal named by a link, hangs up or comes back as a new one, or
// time passes for the library to look for it again (at once: the target
// moves the monotonic clock that the library reads forward). No call may crash,
// block or leak, memory or descriptors; a read is 0 or 1, and 0 whenever
// no device is open; an open succeeds only for COM1 while its device is
// there; and what the library writes on standard error keeps its rule.
#include "ReopeningPort.h"
#include "LibraryOutput.h"
#include "NoDevices.h"
#include "PORTINC.h"
#include "PortSettings.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
std::int32_t(PORTCALL *const outputs[])(std::int32_t) = {DTR, RTS};
std::int32_t(PORTCALL *const inputs[])() = {CTS, DSR, DCD, RI};
constexpr auto longestCall = std::chrono::seconds(1);

// How far the monotonic clock has been moved forward.
std::chrono::nanoseconds skipped{0};

[[noreturn]] void fail(const char *what)
{
    ::dprintf(2, "%s\n", what); // past the library's output caught in memory
    std::abort();
}

// COM1's device: a pseudo-terminal behind a link that goes with it, as a
// link under /dev/serial/by-id/ names an adapter. The link goes before the
// hang-up, so that the name of a pseudo-terminal given up never leads to
// another one that takes its number.
class Device
{
public:
    void setUp()
    {
        const char *temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/comtest-fuzz-calls-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("no directory for the link");
        directory_ = pattern;
        link_ = directory_ + "/com1";
        ::setenv("PORT_COM1", link_.c_str(), 1);
    }

    void tearDown()
    {
        hangUp();
        ::rmdir(directory_.c_str());
    }

    const std::string &link() const { return link_; }
    bool present() const { return master_ >= 0; }

    void bringBack()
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

    void hangUp()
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

struct Descriptors
{
    int count = 0;
    bool onPseudoTerminal = false; // a slave side: only the library opens one
};

Descriptors descriptors()
{
    Descriptors found;
    DIR *directory = ::opendir("/proc/self/fd");
    if (!directory)
        fail("cannot list the descriptors");
    const std::string own = std::to_string(::dirfd(directory));
    while (const dirent *entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.' || entry->d_name == own)
            continue;
        ++found.count;
        char target[256] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        // A slave is /dev/pts/N. The master shows as /dev/pts/ptmx where
        // /dev/ptmx is a link to the devpts' own, as in a container.
        if (::readlink(path.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "/dev/pts/", 9) == 0
            && std::isdigit(static_cast<unsigned char>(target[9])))
            found.onPseudoTerminal = true;
    }
    ::closedir(directory);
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

template <typename Call>
std::int32_t timed(Call call)
{
    const auto start = Clock::now();
    const std::int32_t result = call();
    if (Clock::now() - start > longestCall)
        fail("a call blocked");
    return result;
}

} // namespace

// The monotonic clock, as std::chrono::steady_clock and so the library read
// it, with the time skipped added: in place of the C library's, which it
// calls.
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock, timespec *time)
{
    using Real = int (*)(clockid_t, timespec *);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = real(clock, time);
    if (result == 0 && clock == CLOCK_MONOTONIC) {
        const auto now = std::chrono::seconds(time->tv_sec) + std::chrono::nanoseconds(time->tv_nsec) + skipped;
        time->tv_sec = std::chrono::duration_cast<std::chrono::seconds>(now).count();
        time->tv_nsec = (now - std::chrono::seconds(time->tv_sec)).count();
    }
    return result;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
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
                // What OPENCOM was given: the text up to its first NUL.
                const auto settings = parsePortSettings(text.c_str());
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
