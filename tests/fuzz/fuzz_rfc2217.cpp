// What an RFC 2217 server sends, as hostile as it likes, against the
// client's side of the protocol: the input is a stream of reads, each a
// length byte, a byte of time passed and that many bytes from the server,
// with DTR and RTS asked for between them. Whatever arrives, the client's
// state and what it queues stay bounded; it sends only what the library
// sends (its options' answers, its COM-port commands, each with the value
// of its width, no data); its lines are the four modem-state bits; once
// failed it stays failed; and what it says of a server is quoted,
// printable (UTF-8 with no control character) and bounded.
#include "Rfc2217Client.h"
#include "TelnetCodec.h"
#include "Utf8.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Client = rfc2217::Client;

[[noreturn]] void fail(const char *what, const std::string &detail = {})
{
    ::dprintf(2, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// Takes the client's output apart and fails on anything the library must
// not send.
class OutputCheck : public telnet::Receiver
{
public:
    void data(const std::uint8_t *, std::size_t) override { fail("the client sent data"); }

    void negotiation(std::uint8_t verb, std::uint8_t option) override
    {
        const bool offers = verb == telnet::WILL || verb == telnet::DO;
        const bool wanted = option == telnet::BINARY || option == telnet::SUPPRESS_GO_AHEAD
            || option == telnet::COM_PORT_OPTION;
        if (offers && !wanted)
            fail("the client took an option it has no use for", std::to_string(option));
    }

    void subnegotiation(std::uint8_t option, const std::uint8_t *value, std::size_t size) override
    {
        if (option != telnet::COM_PORT_OPTION || size == 0)
            fail("the client sent a subnegotiation that is no COM-port command", std::to_string(option));
        // Each in the RFC's fixed form: its code, then a value of its width.
        for (const rfc2217::Command &command :
             {rfc2217::SET_BAUDRATE, rfc2217::SET_DATASIZE, rfc2217::SET_PARITY, rfc2217::SET_STOPSIZE,
              rfc2217::SET_CONTROL, rfc2217::NOTIFY_MODEMSTATE, rfc2217::SET_MODEMSTATE_MASK}) {
            if (value[0] != command.code)
                continue;
            if (size != 1u + command.width)
                fail("the client sent a command without the value of its width", std::to_string(value[0]));
            return;
        }
        fail("the client sent a command of its own", std::to_string(value[0]));
    }
};

void checkProblem(const std::string &problem)
{
    // Each byte of the server's at most four when escaped, and the words
    // around them.
    if (problem.size() > 4 * Client::maxServerText + 64)
        fail("an unbounded problem", problem);
    // UTF-8 throughout, with no control character (C0, DEL, C1).
    for (std::size_t at = 0; at < problem.size();) {
        const std::size_t length = utf8SequenceLength(std::string_view(problem).substr(at));
        const auto c = static_cast<unsigned char>(problem[at]);
        const auto next = length > 1 ? static_cast<unsigned char>(problem[at + 1]) : 0;
        if (length == 0 || c < 0x20 || c == 0x7F || (c == 0xC2 && next < 0xA0))
            fail("a byte of the server's in a problem unescaped", problem);
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    Client client(rfc2217::LineSettings{}, now);
    telnet::Decoder sent;
    OutputCheck check;
    bool failed = false;
    bool wasReady = false;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = data[at];
        const std::uint8_t step = data[at + 1];
        at += 2;
        const std::size_t take = length < size - at ? length : size - at;
        // The low bits of the time byte steer DTR and RTS; the rest is time,
        // up to a few seconds, past every timer of the client.
        if (step & 1)
            client.setDataTerminalReady(step & 2);
        if (step & 4)
            client.setRequestToSend(step & 8);
        now += std::chrono::milliseconds((step >> 4) * 700);
        client.received(data + at, take, now);
        client.tick(now);
        at += take;

        const std::string out = client.takeOutput();
        if (out.size() > Client::maxOutput + 64)
            fail("unbounded output", std::to_string(out.size()));
        sent.feed(reinterpret_cast<const std::uint8_t *>(out.data()), out.size(), check);
        if ((client.lines() & ~rfc2217::LINES) != 0)
            fail("lines that are not the four modem-state bits");
        const Client::Phase phase = client.phase();
        if (failed && phase != Client::Phase::Failed)
            fail("a client that failed went on");
        if (wasReady && phase != Client::Phase::Ready && phase != Client::Phase::Failed)
            fail("a client that was ready went back");
        failed = phase == Client::Phase::Failed;
        wasReady = wasReady || phase == Client::Phase::Ready;
        checkProblem(client.problem().detail);
        checkProblem(client.serverSaid().detail);
    }
    return 0;
}
