// The numbers of RFC 2217, the Telnet COM-port option, that this library
// uses, each named once: its commands with the code each is answered with
// and the width of its value, the values of SET-CONTROL, the modem-state
// byte, and the four line settings with the command of each.
#ifndef PORT_RFC2217PROTOCOL_H
#define PORT_RFC2217PROTOCOL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rfc2217 {

// A command of the client's: its code, the code the server answers it
// with, and how many bytes its value has (big-endian).
struct Command
{
    std::uint8_t code;
    std::uint8_t answer;
    std::uint8_t width;
};

constexpr Command SET_BAUDRATE{1, 101, 4};
constexpr Command SET_DATASIZE{2, 102, 1};
constexpr Command SET_PARITY{3, 103, 1};
constexpr Command SET_STOPSIZE{4, 104, 1};
constexpr Command SET_CONTROL{5, 105, 1};
constexpr Command NOTIFY_MODEMSTATE{7, 107, 1};
constexpr Command SET_MODEMSTATE_MASK{11, 111, 1};

// The widest value, a baud rate's.
constexpr std::size_t maxValueWidth = 4;

// A setting's value that asks what it is set to; also the value of a
// client's NOTIFY-MODEMSTATE, which RFC 2217 defines only from the server
// but some servers answer with the lines as they are. Every command the
// RFC gives a value carries one: a server that reads each in its fixed
// form would take the next byte for a value left out.
constexpr std::uint32_t ASK = 0;

// SET-CONTROL values.
constexpr std::uint8_t NO_FLOW_CONTROL = 1;
constexpr std::uint8_t DTR_ON = 8;
constexpr std::uint8_t DTR_OFF = 9;
constexpr std::uint8_t RTS_ON = 11;
constexpr std::uint8_t RTS_OFF = 12;

// SET-MODEMSTATE-MASK: every line and every change flag. It is the one
// 255 the library sends, and goes out doubled, as the RFC says of any 255
// in a value. A mask without it would give up a change flag: servers that
// report only a state with a bit of the mask set (pyserial's) would then
// never tell of that line's fall while the other three are off, and the
// flags are what tells of a change too short to be seen between two
// reports.
constexpr std::uint8_t REPORT_ALL = 0xFF;

// The modem-state byte's lines; its low four bits say which changed (of
// RI, that it ended a pulse).
constexpr std::uint8_t DCD = 0x80;
constexpr std::uint8_t RI = 0x40;
constexpr std::uint8_t DSR = 0x20;
constexpr std::uint8_t CTS = 0x10;
constexpr std::uint8_t LINES = DCD | RI | DSR | CTS;
constexpr std::uint8_t DCD_CHANGED = 0x08;
constexpr std::uint8_t RI_TRAILING_EDGE = 0x04;
constexpr std::uint8_t DSR_CHANGED = 0x02;
constexpr std::uint8_t CTS_CHANGED = 0x01;

// Line settings in the protocol's numbers: parity 1 none, 2 odd, 3 even,
// 4 mark, 5 space; stop size 1 one, 2 two, 3 one and a half.
struct LineSettings
{
    std::uint32_t baudRate = 9600;
    std::uint32_t dataSize = 8;
    std::uint32_t parity = 1;
    std::uint32_t stopSize = 1;
};

// A line setting: the command that sets it (and answers with what it is
// set to), where LineSettings keeps it, and how a message says that a
// server set another value than the one asked ("19200 baud, not 9600",
// "even parity, not no parity").
struct SettingCommand
{
    Command command;
    std::uint32_t LineSettings::*value;
    std::string (*otherValue)(std::uint32_t set, std::uint32_t asked);
};

constexpr std::size_t lineSettingCount = 4;
extern const std::array<SettingCommand, lineSettingCount> lineSettings;

} // namespace rfc2217

#endif
