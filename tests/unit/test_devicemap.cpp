// Where the device of COMn comes from: the environment, the user's map,
// the system's map or the port's own device, first found wins; a map that
// cannot be read names no device and is never passed over. And OPENCOM
// opening what a map names, or saying why it cannot.
#include "DeviceMap.h"
#include "EnvironmentVariable.h"
#include "PORTINC.h"
#include "PseudoTerminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A scratch directory, removed with all in it.
class Scratch
{
public:
    Scratch()
    {
        char path[] = "/tmp/comtest-maps-XXXXXX";
        if (::mkdtemp(path))
            path_ = path;
    }
    ~Scratch() { std::filesystem::remove_all(path_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    std::string path(const std::string &name) const { return path_ + "/" + name; }

    // Writes a file (and the directories it lies in); its path.
    std::string write(const std::string &name, const std::string &text) const
    {
        const std::string file = path(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::string path_;
};

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

const char *const unset = nullptr;
const char *const noFile = nullptr;
const std::string notAMap = "# ports\nCOM3 /dev/ttyUSB9\n";

TEST(DeviceMap, TheFirstSourceThatNamesTheDeviceWins)
{
    struct Case
    {
        const char *environment; // PORT_COM3
        const char *user;        // the user's map
        const char *system;      // the system's map
        DeviceSource source;
        const char *device;
    };
    const Case cases[] = {
        {unset, noFile, noFile, DeviceSource::Default, "/dev/ttyS2"},
        {unset, "COM3=/dev/user\n", "COM3=/dev/system\n", DeviceSource::UserMap, "/dev/user"},
        {unset, "COM1=/dev/user\n", "COM3=/dev/system\n", DeviceSource::SystemMap, "/dev/system"},
        {unset, noFile, "COM3=/dev/system\n", DeviceSource::SystemMap, "/dev/system"},
        {unset, "", "COM1=/dev/system\n", DeviceSource::Default, "/dev/ttyS2"},
        {unset, "COM3=/dev/user\n", notAMap.c_str(), DeviceSource::UserMap, "/dev/user"},
        {"/dev/env", "COM3=/dev/user\n", "COM3=/dev/system\n", DeviceSource::Environment, "/dev/env"},
        {"/dev/env", notAMap.c_str(), notAMap.c_str(), DeviceSource::Environment, "/dev/env"},
        {"", "COM3=/dev/user\n", noFile, DeviceSource::Environment, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("PORT_COM3=") + (c.environment ? c.environment : "(unset)") + ", user map "
                     + (c.user ? c.user : "(none)") + ", system map " + (c.system ? c.system : "(none)"));
        Scratch scratch;
        PortMapPlaces places{q(scratch.path("user.conf")), q(scratch.path("system.conf"))};
        if (c.user)
            scratch.write("user.conf", c.user);
        if (c.system)
            scratch.write("system.conf", c.system);
        EnvironmentVariable variable("PORT_COM3", c.environment);
        const ComPortDevice found = DeviceMap(places).deviceFor(3);
        EXPECT_EQ(found.source, c.source);
        EXPECT_EQ(found.device, c.device);
        EXPECT_EQ(found.problem, "");
    }
}

TEST(DeviceMap, AMapThatCannotBeReadNamesNoDeviceAndIsNotPassedOver)
{
    Scratch scratch;
    EnvironmentVariable variable("PORT_COM3", unset);
    const std::string user = scratch.write("user.conf", notAMap);
    const std::string system = scratch.write("system.conf", "COM3=/dev/system\n");
    DeviceMap map({q(user), q(system)});
    const ComPortDevice found = map.deviceFor(3);
    EXPECT_EQ(found.source, DeviceSource::UserMap);
    EXPECT_EQ(found.device, "");
    EXPECT_EQ(found.map, q(user));
    EXPECT_EQ(found.problem, q(user + ", line 2: not COMn=DEVICE"));
    // Nor for a port the map may not even name.
    EXPECT_EQ(map.deviceFor(1).problem, found.problem);

    const ComPortDevice fromSystem = DeviceMap({q(scratch.path("none.conf")), q(user)}).deviceFor(3);
    EXPECT_EQ(fromSystem.source, DeviceSource::SystemMap);
    EXPECT_EQ(fromSystem.device, "");
}

TEST(PortMapFile, WhatIsThereButNoReadableFileIsAnErrorAndWhatIsNotThereIsNone)
{
    Scratch scratch;
    const std::string file = scratch.write("map/ports.conf", "COM1=/dev/ttyUSB0\n");
    ::mkdir(scratch.path("directory").c_str(), 0755);
    ASSERT_EQ(::mkfifo(scratch.path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(scratch.path("nothing").c_str(), scratch.path("dangling").c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), scratch.path("link").c_str()), 0);
    scratch.write("large", std::string(maxPortMapSize + 1, '#'));

    struct Case
    {
        std::string name;
        PortMapFile::State state;
        std::string problem; // after the path
    };
    const Case cases[] = {
        {"map/ports.conf", PortMapFile::State::Read, ""},
        {"link", PortMapFile::State::Read, ""},
        {"missing", PortMapFile::State::Missing, ""},
        {"missing-directory/ports.conf", PortMapFile::State::Missing, ""},
        {"map/ports.conf/below-a-file", PortMapFile::State::Missing, ""},
        {"directory", PortMapFile::State::Unreadable, ": not a file"},
        {"fifo", PortMapFile::State::Unreadable, ": not a file"},
        {"dangling", PortMapFile::State::Unreadable, ": a link to nothing"},
        {"large", PortMapFile::State::Unreadable, ": larger than 64 KiB: not a port map"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PortMapFile map = readPortMapFile(q(scratch.path(c.name)), MapDevices::Paths);
        EXPECT_EQ(map.state, c.state);
        EXPECT_EQ(map.problem, c.problem.empty() ? QString() : q(scratch.path(c.name) + c.problem));
        EXPECT_EQ(map.find(1) != nullptr, c.state == PortMapFile::State::Read);
    }
}

TEST(PortMapFile, AFileThisUserMayNotReadIsAnError)
{
    Scratch scratch;
    const std::string file = scratch.write("ports.conf", "COM1=/dev/ttyUSB0\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ::chmod(scratch.path("").c_str(), 0755);
    // Root reads anything: the reading is done as nobody, in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 ? ::setuid(65534) != 0 : ::chmod(file.c_str(), 0) != 0)
            ::_exit(2);
        const PortMapFile map = readPortMapFile(q(file), MapDevices::Paths);
        ::_exit(map.state == PortMapFile::State::Unreadable && map.problem == q(file + ": Permission denied") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read, or another reason; 2: could not drop the right to read it";
}

// OPENCOM with the port from the user's map in its standard place. The
// port is COM200, whose own device /dev/ttyS199 no machine has: a library
// that passed over the map would find nothing, where COM1's would be this
// machine's /dev/ttyS0.
class OpencomFromAMap : public ::testing::Test
{
protected:
    std::string writeMap(const std::string &text) { return scratch.write("config/comtest/ports.conf", text); }

    Scratch scratch;
    EnvironmentVariable home{"XDG_CONFIG_HOME", scratch.path("config").c_str()};
    EnvironmentVariable com200{"PORT_COM200", unset};
};

TEST_F(OpencomFromAMap, OpensTheDeviceTheMapNames)
{
    PseudoTerminal pty;
    writeMap("# the test's\nCOM200 = " + pty.path() + "\n");
    EXPECT_NE(OPENCOM("COM200:9600,N,8,1"), 0);
}

TEST_F(OpencomFromAMap, SaysWhichFileAndLineWhenTheMapCannotBeRead)
{
    PseudoTerminal pty;
    const std::string map = writeMap("COM200=" + pty.path() + "\nCOM200=" + pty.path() + "\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OPENCOM("COM200:9600,N,8,1"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "port: COM200 did not open: " + map + ", line 2: COM200 a second time (first on line 1)\n");
}

TEST_F(OpencomFromAMap, SaysWhichMapNamedADeviceThatDoesNotOpen)
{
    const std::string map = writeMap("COM200=/nonexistent/usb-adapter\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OPENCOM("COM200:9600,N,8,1"), 0);
    // The cause, the map, and how to name another device in it; what is
    // plugged in instead is this machine's.
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.rfind("port: COM200 (/nonexistent/usb-adapter) did not open: missing: nothing is at "
                         "/nonexistent/usb-adapter, ", 0), 0u) << told;
    EXPECT_NE(told.find(" (named in " + map + "); plug it in, or "), std::string::npos) << told;
    EXPECT_NE(told.find("comtest-ports set COM200 "), std::string::npos) << told;
    EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
}

} // namespace
