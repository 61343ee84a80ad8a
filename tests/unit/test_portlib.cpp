// The real port library: its settings text, and its behaviour over
// pseudo-terminals (serial-like devices without modem lines) and over
// targets that are no serial port at all.
#include "LineReads.h"
#include "PORTINC.h"
#include "PortSettings.h"
#include "PseudoTerminal.h"

#include <QSerialPort>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Sets PORT_COM1 for the whole process, replacing any earlier value, so COM1 names this device for
// every later OPENCOM until another call changes it.
void mapCom1(const std::string &device)
{
    ::setenv("PORT_COM1", device.c_str(), 1);
}

TEST(PortSettings, ParsesWellFormedTexts)
{
    struct Case
    {
        const char *text;
        int com;
        qint32 baud;
        QSerialPort::Parity parity;
        QSerialPort::DataBits data;
        QSerialPort::StopBits stop;
    };
    // Rows span each field's range: COM 1 to 255 in either case, baud 50 up to 2147483647 (the
    // largest qint32), all five parity letters, 5 to 8 data bits and 1, 1.5 or 2 stop bits.
    const Case cases[] = {
        {"COM1:9600,N,8,1", 1, 9600, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop},
        {"com2:115200,e,7,2", 2, 115200, QSerialPort::EvenParity, QSerialPort::Data7, QSerialPort::TwoStop},
        {"COM12:300,O,5,1.5", 12, 300, QSerialPort::OddParity, QSerialPort::Data5, QSerialPort::OneAndHalfStop},
        {"COM3:50,M,6,1", 3, 50, QSerialPort::MarkParity, QSerialPort::Data6, QSerialPort::OneStop},
        {"COM255:2147483647,S,8,1", 255, 2147483647, QSerialPort::SpaceParity, QSerialPort::Data8, QSerialPort::OneStop},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto settings = parsePortSettings(c.text);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->comNumber, c.com);
        EXPECT_EQ(settings->baudRate, c.baud);
        EXPECT_EQ(settings->parity, c.parity);
        EXPECT_EQ(settings->dataBits, c.data);
        EXPECT_EQ(settings->stopBits, c.stop);
    }
}

// Shared with the OPENCOM test below, so any text the parser refuses must also fail to open; rows
// cover missing or extra fields, stray blanks, leading zeros, out-of-range numbers and a wrong
// separator.
const char *const malformedSettings[] = {
    "", "COM1", "COM1:", "COM1:9600", "COM1:9600,N,8", "COM1:9600,N,8,1,", "COM1:9600,N,8,1 ", " COM1:9600,N,8,1",
    "COM0:9600,N,8,1", "COM01:9600,N,8,1", "COM256:9600,N,8,1", "COMX:9600,N,8,1", "LPT1:9600,N,8,1",
    "COM1:0,N,8,1", "COM1:-9600,N,8,1", "COM1:09600,N,8,1", "COM1:2147483648,N,8,1", "COM1:96OO,N,8,1",
    "COM1:9600,X,8,1", "COM1:9600,NN,8,1", "COM1:9600,,8,1", "COM1:9600,N,4,1", "COM1:9600,N,9,1",
    "COM1:9600,N,8,0", "COM1:9600,N,8,3", "COM1:9600,N,8,1.0", "COM1;9600,N,8,1", "\n",
};

TEST(PortSettings, RejectsMalformedTexts)
{
    for (const char *text : malformedSettings) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parsePortSettings(text));
    }
}

// gtest runs a file's tests in the order written unless shuffled, so this runs before any OPENCOM
// here; with nothing open the reads give noLines and DTR and RTS return 0.
TEST(PortLibrary, EverythingReadsZeroBeforeAnyOpen)
{
    EXPECT_EQ(readAllLines(), noLines);
    EXPECT_EQ(DTR(1), 0);
    EXPECT_EQ(RTS(1), 0);
}

TEST(PortLibrary, PseudoTerminalOpensAtTheGivenSettings)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.path().empty());
    mapCom1(pty.path());
    ASSERT_NE(OPENCOM("COM1:9600,N,8,1"), 0);

    // The line settings are those of the slave side, read through the master.
    termios tio{};
    // The master reports the line settings the slave was given, so this reads what OPENCOM
    // applied: 9600 baud, 8 data bits, no parity, one stop bit and no hardware flow control.
    ASSERT_EQ(::tcgetattr(pty.master(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));

    // A pseudo-terminal has no modem lines: the outputs fail quietly and
    // the inputs read inactive.
    EXPECT_EQ(DTR(1), 0);
    EXPECT_EQ(RTS(1), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readAllLines(), noLines);
}

TEST(PortLibrary, MalformedSettingsDoNotOpen)
{
    PseudoTerminal pty;
    mapCom1(pty.path());
    for (const char *text : malformedSettings) {
        SCOPED_TRACE(text);
        EXPECT_EQ(OPENCOM(text), 0);
    }
    // A null text and two settings joined by ';' must fail too; PORT_COM2 names a real device so
    // only the joining is at fault, and it is unset so later tests see no COM2.
    EXPECT_EQ(OPENCOM(nullptr), 0);
    ::setenv("PORT_COM2", pty.path().c_str(), 1);
    EXPECT_EQ(OPENCOM("COM1:9600,N,8,1;COM2:9600,N,8,1"), 0);
    ::unsetenv("PORT_COM2");
}

TEST(PortLibrary, TellsOfATextThatIsNoSettingsInOneLineWithItsControlsEscaped)
{
    struct Case
    {
        const char *text;
        const char *shown;
    };
    const Case cases[] = {
        {"\n", "\\n"},
        {"COM1:9600,N,8,1\r\n", "COM1:9600,N,8,1\\r\\n"},
        {"\tCOM1", "\\tCOM1"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"\xc2\x9b" "2J \xc4\x8d", "\\x9b2J \xc4\x8d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(OPENCOM(c.text), 0);
        // CR, LF, tab, ESC and BEL become backslash escapes so the message stays on one line; a
        // two-byte UTF-8 control character is shown by its code point, \x9b, while other non-ASCII
        // text passes unchanged.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("port: OPENCOM(\"") + c.shown + "\"): not a settings text such as COM1:9600,N,8,1\n");
    }
}

// Every entry name, . and .. included, one per line, or empty if the directory can't be opened;
// compared before and after to show nothing was created in it.
std::string listing(const std::string &directory)
{
    std::string names;
    if (DIR *dir = ::opendir(directory.c_str())) {
        while (const dirent *entry = ::readdir(dir))
            names += std::string(entry->d_name) + "\n";
        ::closedir(dir);
    }
    return names;
}

TEST(PortLibrary, WhatIsNoSerialDeviceDoesNotOpenNorChange)
{
    char scratch[] = "/tmp/comtest-targets-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::string dir = scratch;
    const std::string file = dir + "/regular";
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::string listed = listing(dir);

    const std::string targets[] = {
        dir + "/missing", dir, file, "/dev/null", "", dir + "/" + std::string(5000, 'x'), "relative-missing",
    };
    for (const std::string &target : targets) {
        SCOPED_TRACE(target.substr(0, 80));
        mapCom1(target);
        EXPECT_EQ(OPENCOM("COM1:9600,N,8,1"), 0);
        EXPECT_EQ(readAllLines(), noLines);
        EXPECT_EQ(DTR(1), 0);
    }

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Unchanged size and nanosecond modification time show OPENCOM neither wrote to nor truncated
    // the file, whichever target it was given.
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(listing(dir), listed);
    ::unlink(file.c_str());
    ::rmdir(dir.c_str());
}

TEST(PortLibrary, PortInUseDoesNotOpenByItsNameNorThroughALink)
{
    PseudoTerminal pty;
    char scratch[] = "/tmp/comtest-link-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    const std::string link = std::string(scratch) + "/by-id";
    ASSERT_EQ(::symlink(pty.path().c_str(), link.c_str()), 0);

    QSerialPort other(QString::fromStdString(pty.path()));
    // While this port holds the pseudo-terminal open, OPENCOM must fail whether COM1 names it
    // directly or through the symlink.
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    for (const std::string &name : {pty.path(), link}) {
        SCOPED_TRACE(name);
        mapCom1(name);
        EXPECT_EQ(OPENCOM("COM1:9600,N,8,1"), 0);
    }
    other.close();
    // COM1 still maps to the symlink from the loop's last pass, so this opens through the link
    // once the other port lets go.
    EXPECT_NE(OPENCOM("COM1:9600,N,8,1"), 0);
    ::unlink(link.c_str());
    ::rmdir(scratch);
}

TEST(PortLibrary, DeviceThatGoesAwayReadsZeroAndTheNextOpenWorks)
{
    PseudoTerminal first;
    mapCom1(first.path());
    ASSERT_NE(OPENCOM("COM1:9600,N,8,1"), 0);
    // After hangUp, reads keep giving noLines and DTR and RTS return 0, and a fresh OPENCOM on a
    // new device still succeeds.
    first.hangUp();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readAllLines(), noLines);
    EXPECT_EQ(DTR(1), 0);
    EXPECT_EQ(RTS(1), 0);

    PseudoTerminal second;
    mapCom1(second.path());
    EXPECT_NE(OPENCOM("COM1:9600,N,8,1"), 0);
    EXPECT_EQ(readAllLines(), noLines);
}

} // namespace
