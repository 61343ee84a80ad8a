// The Telnet byte stream (RFC 854) in both directions: what arrives taken
// apart into data, option requests and subnegotiations, whatever way it is
// split across reads; what goes out with its 255 bytes doubled. Its state
// is a few bytes whatever arrives: a subnegotiation longer than any this
// library takes is dropped whole.
#ifndef PORT_TELNETCODEC_H
#define PORT_TELNETCODEC_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace telnet {

constexpr std::uint8_t IAC = 255;
constexpr std::uint8_t DONT = 254;
constexpr std::uint8_t DO = 253;
constexpr std::uint8_t WONT = 252;
constexpr std::uint8_t WILL = 251;
constexpr std::uint8_t SB = 250;
constexpr std::uint8_t SE = 240;

constexpr std::uint8_t BINARY = 0;
constexpr std::uint8_t SUPPRESS_GO_AHEAD = 3;
constexpr std::uint8_t COM_PORT_OPTION = 44;

// The longest subnegotiation kept, after its option byte: RFC 2217's
// longest answer is a command byte and four bytes of baud rate; the rest
// (a signature text) is of no use here.
constexpr std::size_t maxSubnegotiation = 16;

class Receiver
{
public:
    virtual ~Receiver() = default;
    // Bytes of data, 255 bytes undoubled; split where a command came between.
    virtual void data(const std::uint8_t *bytes, std::size_t size) = 0;
    // WILL, WONT, DO or DONT with its option.
    virtual void negotiation(std::uint8_t verb, std::uint8_t option) = 0;
    // IAC SB option value... IAC SE, the value undoubled.
    virtual void subnegotiation(std::uint8_t option, const std::uint8_t *value, std::size_t size) = 0;
};

class Decoder
{
public:
    void feed(const std::uint8_t *bytes, std::size_t size, Receiver &receiver);

private:
    void keep(std::uint8_t byte);

    enum class State : std::uint8_t { Data, Command, Option, SubOption, Sub, SubCommand };

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::uint8_t subOption_ = 0;
    bool subTooLong_ = false;
    std::uint8_t subSize_ = 0;
    std::array<std::uint8_t, maxSubnegotiation> sub_{};
};

// IAC verb option.
void appendNegotiation(std::string &out, std::uint8_t verb, std::uint8_t option);
// IAC SB option value... IAC SE, each 255 of the value doubled.
void appendSubnegotiation(std::string &out, std::uint8_t option, const std::uint8_t *value, std::size_t size);

} // namespace telnet

#endif
