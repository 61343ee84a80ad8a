/*
 * Decoder is a state machine over the Telnet byte stream. state_, verb_ and the subnegotiation
 * buffer persist between feed() calls, so a command split across reads carries on in the next one.
 * Plain data goes to the receiver as slices of the input, cut at each IAC, and a doubled IAC
 * yields one data byte. The append functions write outgoing commands into a string, doubling any
 * 255 in a subnegotiation's value.
 */
#include "TelnetCodec.h"

namespace telnet {

void Decoder::feed(const std::uint8_t *bytes, std::size_t size, Receiver &receiver)
{
    std::size_t dataFrom = 0; // start of the run of plain data in this read
    const auto flushData = [&](std::size_t end) {
        if (end > dataFrom)
            receiver.data(bytes + dataFrom, end - dataFrom);
    };
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = bytes[i];
        switch (state_) {
        case State::Data:
            // The run of data before the IAC is delivered now, so data and commands reach the
            // receiver in stream order.
            if (byte == IAC) {
                flushData(i);
                state_ = State::Command;
            }
            // Data bytes are not copied; the run is handed on as one slice when it ends.
            continue;
        case State::Command:
            state_ = State::Data;
            // Whatever this byte turns out to be, any following data begins after it.
            dataFrom = i + 1;
            if (byte == IAC) {
                // IAC IAC is a single 255 in the data, delivered as its own one-byte call from the
                // local copy of the byte.
                receiver.data(&byte, 1);
            } else if (byte >= WILL) {
                verb_ = byte;
                state_ = State::Option;
            } else if (byte == SB) {
                state_ = State::SubOption;
            }
            // Any other command (NOP, GA, a stray SE, ...) says nothing here.
            continue;
        case State::Option:
            receiver.negotiation(verb_, byte);
            state_ = State::Data;
            dataFrom = i + 1;
            continue;
        case State::SubOption:
            // The first byte after IAC SB names the option; the value starts with the next byte.
            subOption_ = byte;
            subSize_ = 0;
            subTooLong_ = false;
            state_ = State::Sub;
            continue;
        case State::Sub:
            if (byte == IAC)
                state_ = State::SubCommand;
            else
                keep(byte);
            continue;
        case State::SubCommand:
            if (byte == IAC) {
                // A doubled IAC inside a subnegotiation keeps one 255 in the value.
                keep(byte);
                state_ = State::Sub;
                continue;
            }
            // IAC SE ends it. Any other command cannot be inside one: the
            // subnegotiation is cut short and dropped, and the command
            // taken as such.
            state_ = State::Data;
            dataFrom = i + 1;
            if (byte == SE) {
                // A value that ran past maxSubnegotiation bytes is dropped here, with nothing sent
                // to the receiver.
                if (!subTooLong_)
                    receiver.subnegotiation(subOption_, sub_.data(), subSize_);
            } else {
                state_ = State::Command;
                // Stepping back makes the loop read this byte again in the Command state. In IAC
                // SB 44 1 IAC WILL 3, WILL is read again and becomes negotiation(WILL, 3). At i 0,
                // the unsigned wrap and the loop's ++i bring i back to 0.
                --i;
            }
            continue;
        }
    }
    // In every other state, any pending data was already flushed at the IAC that left Data.
    if (state_ == State::Data)
        flushData(size);
}

void Decoder::keep(std::uint8_t byte)
{
    // Once 16 bytes are kept, the next byte sets subTooLong_, and later bytes are not stored.
    if (subSize_ < sub_.size())
        sub_[subSize_++] = byte;
    else
        subTooLong_ = true;
}

void appendNegotiation(std::string &out, std::uint8_t verb, std::uint8_t option)
{
    out += char(IAC);
    // The verb and option are written as they are, since neither can be 255.
    out += char(verb);
    out += char(option);
}

void appendSubnegotiation(std::string &out, std::uint8_t option, const std::uint8_t *value, std::size_t size)
{
    out += char(IAC);
    out += char(SB);
    out += char(option);
    for (std::size_t i = 0; i < size; ++i) {
        out += char(value[i]);
        // A 255 in the value is doubled so that the receiver does not read it as the start of a
        // command.
        if (value[i] == IAC)
            out += char(IAC);
    }
    out += char(IAC);
    out += char(SE);
}

} // namespace telnet
