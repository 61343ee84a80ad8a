// The real port library when its device goes away and comes back: a
// pseudo-terminal hung up stands for a pulled adapter, and a link that is
// pointed at a new one for the same adapter plugged back under its
// /dev/serial/by-id/ name.
#include "ReopeningPort.h"
#include "LineReads.h"
#include "PORTINC.h"
#include "PseudoTerminal.h"

#include <QSerialPort>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Far beyond the few tries a second the library makes: only a hang ends it.
constexpr auto reopenDeadline = 10s;

std::vector<std::string> openDescriptors()
{
    std::vector<std::string> targets;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir)) {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
            if (entry->d_name[0] != '.' && length > 0)
                targets.emplace_back(target, std::size_t(length));
        }
        ::closedir(dir);
    }
    return targets;
}

bool holds(const std::string &path)
{
    for (const std::string &target : openDescriptors()) {
        if (target == path)
            return true;
    }
    return false;
}

// A link to a device, as /dev/serial/by-id/ names an adapter.
class DeviceLink
{
public:
    DeviceLink()
    {
        char scratch[] = "/tmp/comtest-link-XXXXXX";
        if (::mkdtemp(scratch))
            directory_ = scratch;
        path_ = directory_ + "/usb-adapter";
    }
    ~DeviceLink()
    {
        ::unlink(path_.c_str());
        ::unlink((path_ + ".new").c_str());
        ::rmdir(directory_.c_str());
    }
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    const std::string &path() const { return path_; }

    // Points the link at target, or at nothing for an empty target.
    void pointAt(const std::string &target)
    {
        const std::string fresh = path_ + ".new";
        ::unlink(fresh.c_str());
        if (target.empty()) {
            ::unlink(path_.c_str());
            return;
        }
        ASSERT_EQ(::symlink(target.c_str(), fresh.c_str()), 0);
        ASSERT_EQ(::rename(fresh.c_str(), path_.c_str()), 0);
    }

private:
    std::string directory_;
    std::string path_;
};

// Polls the lines, as the program's ticks do, until the process holds path
// or the deadline passes; the time it took.
std::optional<std::chrono::milliseconds> pollUntilHeld(const std::string &path)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < reopenDeadline) {
        readAllLines();
        if (holds(path))
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// Polls the lines for a while, as ticks do.
void pollFor(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        readAllLines();
        std::this_thread::sleep_for(10ms);
    }
}

bool isAt9600And8N1(int master)
{
    termios tio{};
    return ::tcgetattr(master, &tio) == 0 && ::cfgetospeed(&tio) == B9600 && (tio.c_cflag & CSIZE) == CS8
        && (tio.c_cflag & (PARENB | CSTOPB)) == 0;
}

// Makes the slave's settings differ from what the library sets, so that a
// reopen is seen to set them again.
void unsettle(int master)
{
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfsetospeed(&tio, B1200);
    ::cfsetispeed(&tio, B1200);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS7 | PARENB;
    ::tcsetattr(master, TCSANOW, &tio);
}

class Replug : public ::testing::Test
{
protected:
    void SetUp() override { ::setenv("PORT_COM1", link.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("PORT_COM1"); }

    // COM1 opened on the device, which then goes away with its name.
    void openAndPull(PseudoTerminal &device)
    {
        link.pointAt(device.path());
        ASSERT_NE(OPENCOM("COM1:9600,N,8,1"), 0);
        device.hangUp();
        link.pointAt("");
        EXPECT_EQ(readAllLines(), noLines);
    }

    DeviceLink link;
};

TEST_F(Replug, DeviceThatComesBackUnderItsNameIsOpenedAgainAsBefore)
{
    PseudoTerminal first;
    link.pointAt(first.path());
    ::testing::internal::CaptureStderr();
    ASSERT_NE(OPENCOM("COM1:9600,N,8,1"), 0);
    DTR(0);
    RTS(1);

    first.hangUp();
    link.pointAt(""); // the name goes with the device
    EXPECT_EQ(readAllLines(), noLines);
    EXPECT_FALSE(holds(first.path()));
    // Gone, the outputs cannot be driven; what is asked for is kept.
    EXPECT_EQ(DTR(1), 0);
    EXPECT_EQ(DTR(0), 0);
    pollFor(600ms);

    PseudoTerminal second;
    unsettle(second.master());
    link.pointAt(second.path());
    const auto took = pollUntilHeld(second.path());
    ASSERT_TRUE(took) << "the library did not open the device that came back";
    std::printf("reopened %lld ms after the link pointed at the new device\n", (long long)took->count());
    EXPECT_TRUE(isAt9600And8N1(second.master())) << "reopened without the line settings";
    EXPECT_EQ(readAllLines(), noLines);

    const std::string told = ::testing::internal::GetCapturedStderr();
    const std::string label = "COM1 (" + link.path() + ")";
    EXPECT_NE(told.find("port: " + label + " went away: "), std::string::npos) << told;
    EXPECT_NE(told.find("port: " + label + " is back\n"), std::string::npos) << told;
    // One line each, not one a try.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;
}

TEST_F(Replug, DeviceThatComesBackInUseIsNotTakenUntilFree)
{
    PseudoTerminal first;
    ASSERT_NO_FATAL_FAILURE(openAndPull(first));

    PseudoTerminal second;
    auto other = std::make_unique<QSerialPort>(QString::fromStdString(second.path()));
    ASSERT_TRUE(other->open(QIODevice::ReadWrite));
    link.pointAt(second.path());
    pollFor(1s); // several tries
    EXPECT_EQ(readAllLines(), noLines);
    int held = 0;
    for (const std::string &target : openDescriptors())
        held += target == second.path();
    EXPECT_EQ(held, 1) << "the library took a device another program holds";

    other.reset();
    EXPECT_TRUE(pollUntilHeld(second.path())) << "not taken once it was free";
}

TEST_F(Replug, PortThatNeverOpenedIsNotTriedAgain)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OPENCOM("COM1:9600,N,8,1"), 0);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.rfind("port: COM1 (" + link.path() + ") did not open: missing: nothing is at " + link.path(), 0), 0u)
        << told;
    EXPECT_EQ(told.find('\n'), told.size() - 1) << told;

    PseudoTerminal device;
    link.pointAt(device.path());
    pollFor(1s);
    EXPECT_FALSE(holds(device.path()));
}

TEST_F(Replug, AnotherOpencomGivesUpTheDeviceThatWentAway)
{
    PseudoTerminal first;
    ASSERT_NO_FATAL_FAILURE(openAndPull(first));
    EXPECT_EQ(OPENCOM("COM1:9600,N,8"), 0);

    PseudoTerminal second;
    link.pointAt(second.path());
    pollFor(1s);
    EXPECT_FALSE(holds(second.path()));
}

TEST_F(Replug, ALinkAPortMapNamesIsFollowedAnewAtEveryTry)
{
    // COM200 from the user's map, as COM1 would be: no machine has COM200's
    // own device, /dev/ttyS199, to open in its place.
    char scratch[] = "/tmp/comtest-config-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::string directory = std::string(scratch) + "/comtest";
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
    std::ofstream(directory + "/ports.conf") << "COM200=" << link.path() << "\n";
    ::setenv("XDG_CONFIG_HOME", scratch, 1);
    ::unsetenv("PORT_COM200");

    // One adapter after another behind the link, as one plugged into
    // another socket.
    PseudoTerminal devices[3];
    link.pointAt(devices[0].path());
    ::testing::internal::CaptureStderr();
    ASSERT_NE(OPENCOM("COM200:9600,N,8,1"), 0);
    // The map is read at the open only: what it says later changes nothing.
    std::ofstream(directory + "/ports.conf") << "COM200=/nonexistent/elsewhere\n";
    for (int plug = 1; plug < 3; ++plug) {
        SCOPED_TRACE(plug);
        devices[plug - 1].hangUp();
        link.pointAt("");
        EXPECT_EQ(readAllLines(), noLines);
        EXPECT_FALSE(holds(devices[plug - 1].path()));
        link.pointAt(devices[plug].path());
        EXPECT_TRUE(pollUntilHeld(devices[plug].path())) << "the link's new device was not opened";
    }
    ::testing::internal::GetCapturedStderr();
    ::unsetenv("XDG_CONFIG_HOME");
    ::unlink((directory + "/ports.conf").c_str());
    ::rmdir(directory.c_str());
    ::rmdir(scratch);
}

long residentKib()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value)
            return value;
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

TEST_F(Replug, AThousandPullsAndPlugsLeaveMemoryAndDescriptorsAsTheyWere)
{
    // The same port as OPENCOM's, trying again at every call.
    ReopeningPort port(0ms);
    auto cycle = [&] {
        PseudoTerminal device;
        link.pointAt(device.path());
        // Another process may still hold the lock of a pseudo-terminal of
        // this number that went away there: its name is given out again
        // at once.
        const auto deadline = std::chrono::steady_clock::now() + reopenDeadline;
        while (port.inputs(), !holds(device.path())) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        device.hangUp();
        link.pointAt("");
        port.inputs();
        return !holds(device.path());
    };
    PseudoTerminal first;
    link.pointAt(first.path());
    ::testing::internal::CaptureStderr();
    const auto deadline = std::chrono::steady_clock::now() + reopenDeadline;
    while (!port.open("COM1:9600,N,8,1")) // as in each cycle below
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    first.hangUp();
    link.pointAt(""); // the name goes with the device
    port.inputs();
    for (int i = 0; i < 50; ++i) // caches and pools settle
        ASSERT_TRUE(cycle());
    const auto descriptors = openDescriptors().size();
    const long resident = residentKib();
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(cycle()) << "cycle " << i;
    const auto descriptorsAfter = openDescriptors().size();
    ::testing::internal::GetCapturedStderr();
    std::printf("after 1000 cycles: %+ld KiB resident, %zu descriptors before and %zu after\n",
                residentKib() - resident, descriptors, descriptorsAfter);
    EXPECT_EQ(descriptorsAfter, descriptors);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back on purpose; it finds leaks itself.
    EXPECT_LT(residentKib() - resident, 512);
#endif
}

} // namespace
