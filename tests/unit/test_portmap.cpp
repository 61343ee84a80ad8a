// The text of a port map: what it names, what makes it no map at all, and
// one entry set or taken out with the rest of the text kept.
#include "PortMapEdit.h"
#include "PortMapParser.h"
#include "PortSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using Entries = std::vector<std::pair<int, std::string>>;

// Flattens a parse into (port, device) pairs in the parser's order, so a case compares against a
// plain vector literal.
Entries entriesOf(const PortMapParse &map)
{
    Entries entries;
    for (const PortMapEntry &entry : map.entries)
        entries.emplace_back(entry.port, entry.device);
    return entries;
}

TEST(PortMap, ReadsEntriesWhateverTheCaseBlanksCommentsAndLineEnds)
{
    struct Case
    {
        std::string text;
        Entries entries;
    };
    // Covers an empty text, comments and blank lines, any letter case of COM, blanks and tabs on
    // both sides of '=', CRLF ends, three leading marker bytes, spaces and non-ASCII in a path, a
    // '#' inside a device (only a '#' opening a line starts a comment), a second '=' kept in the
    // device, and an rfc2217 scheme brought to lower case.
    const Case cases[] = {
        {"", {}},
        {"# nothing yet\n\n   \t\n", {}},
        {"COM1=/dev/ttyUSB0", {{1, "/dev/ttyUSB0"}}},
        {"com2=/dev/ttyACM0\nCoM255=/dev/ttyS4\n", {{2, "/dev/ttyACM0"}, {255, "/dev/ttyS4"}}},
        {"  COM1 \t=\t /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0  \n",
         {{1, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"}}},
        {"# the cable\r\nCOM1=/dev/ttyUSB0\r\nCOM3=/dev/ttyUSB1\r\n", {{1, "/dev/ttyUSB0"}, {3, "/dev/ttyUSB1"}}},
        {"\xEF\xBB\xBF" "COM1=/dev/ttyUSB0\n", {{1, "/dev/ttyUSB0"}}},
        {"COM1=/home/jan/my links/cable #2\n", {{1, "/home/jan/my links/cable #2"}}},
        {"COM1=/dev/serial/by-id/usb-Prolific_Технология-if00\n", {{1, "/dev/serial/by-id/usb-Prolific_Технология-if00"}}},
        {"  # COM1=/dev/ttyUSB0\nCOM2=/dev/ttyS1=x\n", {{2, "/dev/ttyS1=x"}}},
        // A port on another machine, kept as the library writes its URL.
        {"COM1=rfc2217://lab-pi:3001\nCOM2 = RFC2217://[::1]:7\n", {{1, "rfc2217://lab-pi:3001"}, {2, "rfc2217://[::1]:7"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const PortMapParse map = parsePortMap(c.text, MapDevices::Paths);
        // gtest streams the message only when the assertion fails, so map.error is engaged
        // whenever it is dereferenced here.
        ASSERT_FALSE(map.error) << map.error->what;
        EXPECT_EQ(entriesOf(map), c.entries);
    }
}

TEST(PortMap, OnWindowsNamesPortsByTheirComNames)
{
    const PortMapParse map = parsePortMap("COM1=com7\nCOM2 = COM12\n", MapDevices::ComNames);
    ASSERT_FALSE(map.error);
    EXPECT_EQ(entriesOf(map), (Entries{{1, "COM7"}, {2, "COM12"}}));
    EXPECT_EQ(entriesOf(parsePortMap("COM1=rfc2217://lab-pi:3001\n", MapDevices::ComNames)),
              (Entries{{1, "rfc2217://lab-pi:3001"}}));
    for (const char *text : {"COM1=/dev/ttyUSB0", "COM1=\\\\.\\COM7"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(parsePortMap(text, MapDevices::ComNames).error);
    }
}

TEST(PortMap, WhatIsWrongAnywhereMakesTheWholeMapNameNothing)
{
    struct Case
    {
        std::string text;
        int line;
        const char *what;
    };
    const Case cases[] = {
        {"COM1=/dev/ttyUSB0\nCOM1 /dev/ttyUSB1\n", 2, "not COMn=DEVICE"},
        {"COM1=/dev/ttyUSB0\n=/dev/ttyUSB1\n", 2, "\"\" is not a port name COM1 to COM255"},
        {"COM0=/dev/ttyUSB0\n", 1, "\"COM0\" is not a port name COM1 to COM255"},
        {"COM256=/dev/ttyUSB0\n", 1, "\"COM256\" is not a port name COM1 to COM255"},
        {"COM01=/dev/ttyUSB0\n", 1, "\"COM01\" is not a port name COM1 to COM255"},
        {"LPT1=/dev/lp0\n", 1, "\"LPT1\" is not a port name COM1 to COM255"},
        {"COM 1=/dev/ttyUSB0\n", 1, "\"COM 1\" is not a port name COM1 to COM255"},
        {"# ok\nCOM1=dev/ttyUSB0\n", 2, "the device \"dev/ttyUSB0\" is not an absolute path"},
        {"COM1=ttyUSB0\n", 1, "the device \"ttyUSB0\" is not an absolute path"},
        {"COM1=/dev/ttyUSB0\nCOM2=rfc2217://lab-pi\n", 2,
         "the device \"rfc2217://lab-pi\" is not rfc2217://HOST:PORT: no port: rfc2217://HOST:PORT"},
        {"COM1=rfc2217:/lab-pi:1\n", 1, "the device \"rfc2217:/lab-pi:1\" is not rfc2217://HOST:PORT: no \"//\" after \"rfc2217:\""},
        {"COM1=\n", 1, "no device after \"=\""},
        {"COM1 =   \n", 1, "no device after \"=\""},
        {"COM1=/dev/ttyUSB0\n\ncom1=/dev/ttyUSB1\n", 3, "COM1 a second time (first on line 1)"},
        {"COM1=/dev/tty\0USB0\n"s, 1, "a NUL byte: not a text file"},
        {"COM1=/dev/ttyUSB0\n\x7f" "ELF\x02\x01\x01\n", 2, "a control character (0x7F): not a text file"},
        {"COM1=/dev/tty\rUSB0\n", 1, "a control character (0x0D): not a text file"},
        {"COM1=/dev/ttyUSB0\nCOM2=/dev/\xE9t\xE9\n", 2, "bytes that are not UTF-8: not a text file"},
        {"COM1=/dev/\xC0\xAF\n", 1, "bytes that are not UTF-8: not a text file"},
        {std::string(maxPortMapSize + 1, '#'), 0, "larger than 64 KiB: not a port map"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const PortMapParse map = parsePortMap(c.text, MapDevices::Paths);
        ASSERT_TRUE(map.error);
        EXPECT_EQ(map.error->line, c.line);
        EXPECT_EQ(map.error->what, c.what);
        // One fault anywhere discards every entry, including those on lines before it.
        EXPECT_TRUE(map.entries.empty()) << "an entry before the error still names a device";
    }
    // As large as a map may be, it is one.
    EXPECT_FALSE(parsePortMap(std::string(maxPortMapSize, '#'), MapDevices::Paths).error);
}

// One rule for a port's name wherever one is named: the settings text of
// OPENCOM, a map's entries and, on Windows, the devices a map names.
TEST(ComPortName, IsOneRuleForTheSettingsTextTheMapsAndTheirDevices)
{
    struct Case
    {
        const char *name;
        std::optional<int> port;
    };
    // COM4294967297 is 2^32 + 1, which cut to 32 bits would read as COM1; it must be refused, like
    // leading zeros, signs and numbers outside 1 to 255.
    const Case cases[] = {
        {"COM1", 1},      {"COM255", 255},  {"com7", 7},      {"CoM200", 200},  {"COM0", {}},
        {"COM256", {}},   {"COM01", {}},    {"COM001", {}},   {"COM0255", {}},  {"COM1000", {}},
        {"COM4294967297", {}}, {"COM-1", {}}, {"COM+1", {}},  {"COMx", {}},     {"CON1", {}},
        {"COM", {}},      {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        EXPECT_EQ(parseComPortName(name), c.port);
        // The same name goes through the settings parser, a map entry's name and, under ComNames,
        // a map's device; each must agree with parseComPortName.
        const auto settings = parsePortSettings(name + ":9600,N,8,1");
        EXPECT_EQ(settings ? std::optional<int>(settings->comNumber) : std::nullopt, c.port);
        const PortMapParse entry = parsePortMap(name + "=/dev/ttyUSB0", MapDevices::Paths);
        // A refused name looks up port 0, which no entry can have, so find returns null exactly
        // when the name is refused.
        EXPECT_EQ(entry.find(c.port.value_or(0)) != nullptr, c.port.has_value());
        EXPECT_EQ(entry.error.has_value(), !c.port);
        const PortMapParse device = parsePortMap("COM1=" + name, MapDevices::ComNames);
        ASSERT_EQ(device.error.has_value(), !c.port);
        if (c.port) {
            // A device is stored in its canonical spelling, so CoM200 comes back as
            // comPortName(200).
            EXPECT_EQ(device.find(1)->device, comPortName(*c.port));
        }
    }
    // Blanks around a name are the map's to leave out, not part of the rule.
    for (const char *name : {"COM1 ", " COM1", "COM 1"})
        EXPECT_FALSE(parseComPortName(name)) << name;
}

TEST(PortMapEdit, SetsOrTakesOutOneEntryAndKeepsAllElse)
{
    struct Case
    {
        std::string before;
        bool set;
        std::string after; // COM2 set to /dev/new, or taken out
    };
    const std::string kept = "# my adapters\n\ncom1 = /dev/ttyUSB0   \n";
    // kept holds a comment, a blank line and a lower-case entry with trailing blanks, and must
    // survive byte for byte. Setting COM2 replaces its whole line, whatever its case, indent or
    // rest, or appends with the text's own line end (CRLF after a CRLF or a lone CR, else LF); a
    // last line without an end stays without one. Taking out deletes the line with its end; an
    // absent entry leaves the text unchanged.
    const Case cases[] = {
        {"", true, "COM2=/dev/new\n"},
        {kept, true, kept + "COM2=/dev/new\n"},
        {"COM1=/dev/a", true, "COM1=/dev/a\nCOM2=/dev/new\n"},
        {kept + "  Com2=/dev/old # old\nCOM3=/dev/c\n", true, kept + "COM2=/dev/new\nCOM3=/dev/c\n"},
        {"\xEF\xBB\xBF" "COM2=/dev/old\r\nCOM1=/dev/a\r\n", true, "\xEF\xBB\xBF" "COM2=/dev/new\r\nCOM1=/dev/a\r\n"},
        {"COM1=/dev/a\r\n", true, "COM1=/dev/a\r\nCOM2=/dev/new\r\n"},
        {"COM1=/dev/a\r", true, "COM1=/dev/a\r\nCOM2=/dev/new\r\n"},
        {"COM2=/dev/old", true, "COM2=/dev/new"},
        {kept + "COM2=/dev/old\nCOM3=/dev/c\n", false, kept + "COM3=/dev/c\n"},
        {"COM1=/dev/a\nCOM2=/dev/old", false, "COM1=/dev/a\n"},
        {"\xEF\xBB\xBF" "COM2=/dev/old\r\n# end\r\n", false, "\xEF\xBB\xBF" "# end\r\n"},
        {kept, false, kept},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        const PortMapParse map = parsePortMap(c.before, MapDevices::Paths);
        ASSERT_FALSE(map.error);
        const std::string after = c.set ? withPortMapEntry(c.before, map, 2, "/dev/new") : withoutPortMapEntry(c.before, map, 2);
        EXPECT_EQ(after, c.after);
        // The edited text must parse again without error.
        EXPECT_FALSE(parsePortMap(after, MapDevices::Paths).error);
    }
}

} // namespace
