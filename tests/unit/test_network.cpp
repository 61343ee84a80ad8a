// A serial port on another machine, as far as it depends on nothing but
// bytes and time: the rfc2217:// name, the Telnet stream, the client's
// side of RFC 2217, and a name that does not resolve in time.
#include "BoundedResolution.h"
#include "NetworkDevice.h"
#include "NetworkPortUrl.h"
#include "PortSettings.h"
#include "Rfc2217Client.h"
#include "TelnetCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Kind = NetworkPortAddress::HostKind;
using Clock = std::chrono::steady_clock;
using Phase = rfc2217::Client::Phase;
using FailureKind = network::Failure::Kind;

// A failure as the library's line says it.
std::string told(const network::Failure &failure)
{
    return networkProblem(failure).cause().toStdString();
}

TEST(NetworkPortUrl, TakesNamesAndAddressesAsPyserialWritesThem)
{
    struct Case
    {
        const char *url;
        std::string host;
        Kind kind;
        int port;
    };
    const Case cases[] = {
        {"rfc2217://lab-pi:3001", "lab-pi", Kind::Name, 3001},
        {"RFC2217://Lab-Pi.example.org.:1", "Lab-Pi.example.org.", Kind::Name, 1},
        {"rfc2217://127.0.0.1:65535", "127.0.0.1", Kind::Ipv4, 65535},
        {"rfc2217://0.0.0.0:7", "0.0.0.0", Kind::Ipv4, 7},
        {"rfc2217://[::1]:3001", "::1", Kind::Ipv6, 3001},
        {"rfc2217://[2001:db8:0:1:2:3:4:5]:80", "2001:db8:0:1:2:3:4:5", Kind::Ipv6, 80},
        {"rfc2217://[fe80::]:80", "fe80::", Kind::Ipv6, 80},
        {"rfc2217://[::ffff:192.0.2.7]:80", "::ffff:192.0.2.7", Kind::Ipv6, 80},
        {"rfc2217://[::]:80", "::", Kind::Ipv6, 80},
        {"rfc2217://a1.2b:80", "a1.2b", Kind::Name, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_TRUE(namesNetworkPort(c.url));
        const NetworkPortUrl parsed = parseNetworkPortUrl(c.url);
        ASSERT_TRUE(parsed.address) << parsed.problem;
        EXPECT_EQ(parsed.address->host, c.host);
        EXPECT_EQ(parsed.address->kind, c.kind);
        EXPECT_EQ(parsed.address->port, c.port);
        // Written back in one form, which reads as the same address.
        EXPECT_EQ(parseNetworkPortUrl(networkPortUrl(*parsed.address)).address, parsed.address);
    }
    EXPECT_EQ(networkPortUrl(*parseNetworkPortUrl("RFC2217://[::1]:3001").address), "rfc2217://[::1]:3001");
}

TEST(NetworkPortUrl, RefusesWhatIsNoHostAndPort)
{
    struct Case
    {
        const char *url;
        const char *problem;
    };
    const Case cases[] = {
        {"rfc2217:lab-pi:3001", "no \"//\" after \"rfc2217:\""},
        {"rfc2217://", "no host"},
        {"rfc2217://:3001", "no host"},
        {"rfc2217://lab-pi", "no port: rfc2217://HOST:PORT"},
        {"rfc2217://[::1]", "no port: rfc2217://HOST:PORT"},
        {"rfc2217://lab-pi:", "the port \"\" is not a number 1 to 65535"},
        {"rfc2217://lab-pi:0", "the port \"0\" is not a number 1 to 65535"},
        {"rfc2217://lab-pi:65536", "the port \"65536\" is not a number 1 to 65535"},
        {"rfc2217://lab-pi:03001", "the port \"03001\" is not a number 1 to 65535"},
        {"rfc2217://lab-pi:+1", "the port \"+1\" is not a number 1 to 65535"},
        {"rfc2217://lab-pi:3001 ", "the port \"3001 \" is not a number 1 to 65535"},
        {"rfc2217://lab-pi:3001/", "nothing but HOST:PORT may follow rfc2217://"},
        {"rfc2217://lab-pi:3001?poll_modem", "nothing but HOST:PORT may follow rfc2217://"},
        {"rfc2217://jan@lab-pi:3001", "nothing but HOST:PORT may follow rfc2217://"},
        {"rfc2217://::1:3001", "an IPv6 address goes in brackets: rfc2217://[ADDRESS]:PORT"},
        {"rfc2217://[::1:3001", "no \"]\" after the IPv6 address"},
        {"rfc2217://[1:2:3:4:5:6:7:8:9]:1", "\"1:2:3:4:5:6:7:8:9\" is not an IPv6 address"},
        {"rfc2217://[1::2::3]:1", "\"1::2::3\" is not an IPv6 address"},
        {"rfc2217://[1:2]:1", "\"1:2\" is not an IPv6 address"},
        {"rfc2217://[12345::]:1", "\"12345::\" is not an IPv6 address"},
        {"rfc2217://[fe80::1%eth0]:1", "\"fe80::1%eth0\" is not an IPv6 address"},
        {"rfc2217://[lab-pi]:1", "\"lab-pi\" is not an IPv6 address"},
        {"rfc2217://256.0.0.1:1", "\"256.0.0.1\" is not an IPv4 address"},
        {"rfc2217://127.1:1", "\"127.1\" is not an IPv4 address"},
        {"rfc2217://010.0.0.1:1", "\"010.0.0.1\" is not an IPv4 address"},
        {"rfc2217://lab_pi:1", "\"lab_pi\" is not a host name"},
        {"rfc2217://-lab:1", "\"-lab\" is not a host name"},
        {"rfc2217://lab..pi:1", "\"lab..pi\" is not a host name"},
        {"rfc2217://lab pi:1", "\"lab pi\" is not a host name"},
        {"rfc2217://host.123:1", "\"host.123\" is not a host name"},
        {"rfc2217://lab-pi\n:1", "\"lab-pi\n\" is not a host name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const NetworkPortUrl parsed = parseNetworkPortUrl(c.url);
        EXPECT_FALSE(parsed.address);
        EXPECT_EQ(parsed.problem, c.problem);
    }
    const std::string longName = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "."
        + std::string(61, 'd');
    EXPECT_TRUE(parseNetworkPortUrl("rfc2217://" + longName + ":1").address);
    EXPECT_FALSE(parseNetworkPortUrl("rfc2217://" + longName + "d:1").address);
    EXPECT_FALSE(parseNetworkPortUrl("rfc2217://" + std::string(64, 'a') + ":1").address);
    for (const char *device : {"/dev/ttyUSB0", "COM1", "rfc2217", "/rfc2217://x:1"})
        EXPECT_FALSE(namesNetworkPort(device)) << device;
}

// What a Telnet decoder made of a stream, as text: data as it is, and
// "<WILL 3>", "<SB 44: 6b 30>" for the rest.
class Transcript : public telnet::Receiver
{
public:
    std::string text;

    void data(const std::uint8_t *bytes, std::size_t size) override { text.append(bytes, bytes + size); }
    void negotiation(std::uint8_t verb, std::uint8_t option) override
    {
        static const char *const verbs[] = {"WILL", "WONT", "DO", "DONT"};
        text += "<"s + verbs[verb - telnet::WILL] + " " + std::to_string(option) + ">";
    }
    void subnegotiation(std::uint8_t option, const std::uint8_t *value, std::size_t size) override
    {
        text += "<SB " + std::to_string(option) + ":";
        for (std::size_t i = 0; i < size; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", value[i]);
            text += hex;
        }
        text += ">";
    }
};

TEST(TelnetCodec, TakesTheStreamApartHoweverItIsSplit)
{
    struct Case
    {
        std::string stream;
        std::string seen;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\xff\xff" "b", "a\xff" "b"},
        {"\xff\xfb\x03\xff\xfd\x00\xff\xfc\x2c\xff\xfe\x18"s, "<WILL 3><DO 0><WONT 44><DONT 24>"},
        {"\xff\xfa\x2c\x6b\x30\xff\xf0" "x", "<SB 44: 6b 30>x"},
        // 255 doubled inside a value, and a value's bytes that look like SE.
        {"\xff\xfa\x2c\x65\xff\xff\xf0\x00\x01\xff\xf0"s, "<SB 44: 65 ff f0 00 01>"},
        // No-ops, go-aheads and a stray SE say nothing.
        {"a\xff\xf1" "b\xff\xf9" "c\xff\xf0" "d", "abcd"},
        // A subnegotiation that another command cuts short is dropped.
        {"\xff\xfa\x2c\x6b\xff\xfb\x01" "x", "<WILL 1>x"},
        // One longer than any answer the library takes is dropped whole.
        {"\xff\xfa\x2c" + std::string(200, 'z') + "\xff\xf0" "\xff\xfa\x2c\x6b\x10\xff\xf0",
         "<SB 44: 6b 10>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stream);
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(c.stream.data());
        // In one read, and split at every place into byte-long reads.
        Transcript whole, split;
        telnet::Decoder together, apart;
        together.feed(bytes, c.stream.size(), whole);
        for (std::size_t i = 0; i < c.stream.size(); ++i)
            apart.feed(bytes + i, 1, split);
        EXPECT_EQ(whole.text, c.seen);
        EXPECT_EQ(split.text, c.seen);
    }
}

TEST(TelnetCodec, DoublesEach255ItSends)
{
    std::string out;
    telnet::appendNegotiation(out, telnet::WILL, telnet::COM_PORT_OPTION);
    const std::uint8_t value[] = {1, 0xff, 0, 0xff};
    telnet::appendSubnegotiation(out, telnet::COM_PORT_OPTION, value, sizeof value);
    EXPECT_EQ(out, "\xff\xfb\x2c\xff\xfa\x2c\x01\xff\xff\x00\xff\xff\xff\xf0"s);
}

// The client with a server's bytes given to it at moments of a clock that
// starts at zero.
class Session
{
public:
    explicit Session(rfc2217::LineSettings asked = {}) : client(asked, at(0ms)) {}

    static Clock::time_point at(std::chrono::milliseconds time) { return Clock::time_point(time); }

    // The server's bytes at a moment; what the client has to send then.
    std::string serve(const std::string &bytes, std::chrono::milliseconds time)
    {
        now = time;
        client.received(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), at(time));
        client.tick(at(time));
        return client.takeOutput();
    }
    std::string wait(std::chrono::milliseconds time) { return serve("", time); }

    // To ready, as a plain server gets there: agreement, the four settings
    // acknowledged with the values asked for.
    void ready()
    {
        client.takeOutput();
        serve(agree + baud9600 + "\xff\xfa\x2c\x66\x08\xff\xf0\xff\xfa\x2c\x67\x01\xff\xf0\xff\xfa\x2c\x68\x01\xff\xf0"s,
              now);
        ASSERT_EQ(client.phase(), Phase::Ready) << told(client.problem());
    }

    static std::string modemState(std::uint8_t state) { return "\xff\xfa\x2c\x6b"s + char(state) + "\xff\xf0"; }

    static inline const std::string agree = "\xff\xfd\x2c";
    static inline const std::string baud9600 = "\xff\xfa\x2c\x65\x00\x00\x25\x80\xff\xf0"s;
    // What the client sends once the server agrees: 9600 8N1, no flow
    // control, all of the modem state reported.
    static inline const std::string settings = "\xff\xfa\x2c\x01\x00\x00\x25\x80\xff\xf0"s
                                               "\xff\xfa\x2c\x02\x08\xff\xf0"
                                               "\xff\xfa\x2c\x03\x01\xff\xf0"
                                               "\xff\xfa\x2c\x04\x01\xff\xf0"
                                               "\xff\xfa\x2c\x05\x01\xff\xf0"
                                               "\xff\xfa\x2c\x0b\xff\xff\xff\xf0"s;
    static inline const std::string askForLines = "\xff\xfa\x2c\x07\x00\xff\xf0"s;

    rfc2217::Client client;
    std::chrono::milliseconds now{0};
};

TEST(Rfc2217Client, OffersTheOptionThenSendsTheSettingsAndIsReadyWhenTheyAreAcknowledged)
{
    Session session;
    EXPECT_EQ(session.client.takeOutput(), "\xff\xfb\x2c"s); // WILL COM-PORT-OPTION, and nothing else
    EXPECT_EQ(session.client.phase(), Phase::Negotiating);
    EXPECT_EQ(session.serve(Session::agree, 10ms), Session::settings);
    EXPECT_EQ(session.client.phase(), Phase::Configuring);
    EXPECT_EQ(session.serve(Session::baud9600 + "\xff\xfa\x2c\x66\x08\xff\xf0\xff\xfa\x2c\x67\x01\xff\xf0", 20ms), "");
    EXPECT_EQ(session.client.phase(), Phase::Configuring);
    EXPECT_EQ(told(session.client.problem()), "the server did not acknowledge the line settings");
    // The last acknowledgement makes it ready, and the lines are asked for.
    EXPECT_EQ(session.serve("\xff\xfa\x2c\x68\x01\xff\xf0"s, 30ms), Session::askForLines);
    EXPECT_EQ(session.client.phase(), Phase::Ready);
}

TEST(Rfc2217Client, AnswersEachOptionAsItShould)
{
    struct Case
    {
        std::string server;
        std::string reply;
    };
    const Case cases[] = {
        // BINARY and SUPPRESS-GO-AHEAD, either way, taken once each.
        {"\xff\xfb\x00"s, "\xff\xfd\x00"s},
        {"\xff\xfd\x00"s, "\xff\xfb\x00"s},
        {"\xff\xfb\x03\xff\xfd\x03\xff\xfb\x03\xff\xfd\x03", "\xff\xfd\x03\xff\xfb\x03"},
        {"\xff\xfb\x00\xff\xfc\x00\xff\xfc\x00"s, "\xff\xfd\x00\xff\xfe\x00"s},
        {"\xff\xfc\x03\xff\xfe\x03", ""},
        // Anything else refused each time: echo, terminal type, environment, ...
        {"\xff\xfb\x01", "\xff\xfe\x01"},
        {"\xff\xfd\x18\xff\xfd\x18", "\xff\xfc\x18\xff\xfc\x18"},
        {"\xff\xfd\x27\xff\xfb\xff", "\xff\xfc\x27\xff\xfe\xff"},
        {"\xff\xfc\x01\xff\xfe\x01", ""},
        // The server offering the COM-port option too: taken.
        {"\xff\xfb\x2c\xff\xfb\x2c", "\xff\xfd\x2c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        Session session;
        session.client.takeOutput();
        EXPECT_EQ(session.serve(c.server, 1ms), c.reply);
        EXPECT_EQ(session.client.phase(), Phase::Negotiating);
    }
}

TEST(Rfc2217Client, FailsWithTheReasonAUserCanActOn)
{
    struct Case
    {
        std::string server;
        std::string problem;
    };
    const Case cases[] = {
        {"\xff\xfe\x2c", "the server does not speak RFC 2217"},
        {Session::agree + "\xff\xfa\x2c\x65\x00\x00\x4b\x00\xff\xf0"s, "the server set 19200 baud, not 9600"},
        {Session::agree + "\xff\xfa\x2c\x66\x07\xff\xf0", "the server set 7 data bits, not 8"},
        {Session::agree + "\xff\xfa\x2c\x67\x03\xff\xf0", "the server set even parity, not no parity"},
        {Session::agree + "\xff\xfa\x2c\x67\x09\xff\xf0", "the server set parity 9, not no parity"},
        {Session::agree + "\xff\xfa\x2c\x68\x03\xff\xf0", "the server set 1.5 stop bits, not 1 stop bit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        Session session;
        session.serve(c.server, 1ms);
        EXPECT_EQ(session.client.phase(), Phase::Failed);
        EXPECT_EQ(told(session.client.problem()), c.problem);
    }
    // What is not ready when the time runs out, by what was heard.
    Session silent;
    EXPECT_FALSE(silent.client.problem());
    Session telnetOnly;
    telnetOnly.serve("\xff\xfb\x03", 1ms);
    EXPECT_EQ(told(telnetOnly.client.problem()), "the server does not speak RFC 2217");
}

TEST(Rfc2217Client, KeepsWhatTheServerSaysBeforeItIsReadyQuotedAndBounded)
{
    struct Case
    {
        std::string server;
        std::string problem;
        FailureKind kind;
    };
    const Case cases[] = {
        {"\xff\xfb\x03\xff\xfd\x2cPort already in use\r\n", "the server says \"Port already in use\"",
         FailureKind::ServerBusy},
        {"Welcome\r\n\r\nbusy", "the server says \"busy\"", FailureKind::ServerBusy},
        // Controls and what is no UTF-8 (here Latin-1) escaped, letters kept.
        {"say \"\\\x1b[2J\xc3\xa9 \xe9\"\n", "the server says \"say \\\"\\\\\\x1b[2J\xc3\xa9 \\xe9\\\"\"",
         FailureKind::ServerSays},
        {std::string(500, 'x') + "\n", "the server says \"" + std::string(120, 'x') + "...\"", FailureKind::ServerSays},
        // Cut short in a letter: the half that is left is no UTF-8.
        {std::string(119, 'x') + "\xc3\xa9\n", "the server says \"" + std::string(119, 'x') + "\\xc3...\"",
         FailureKind::ServerSays},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        Session session;
        session.serve(c.server, 1ms);
        EXPECT_EQ(told(session.client.problem()), c.problem);
        EXPECT_EQ(session.client.problem().kind, c.kind);
    }
    // Once ready, the remote device's data is nobody's business.
    Session ready;
    ready.ready();
    ready.serve("data\r\n", 1ms);
    EXPECT_FALSE(ready.client.serverSaid());
}

TEST(Rfc2217Client, SendsAgainWhatIsNotAcknowledgedUntilItIs)
{
    Session session;
    session.serve(Session::agree, 0ms);
    EXPECT_EQ(session.serve(Session::baud9600, 100ms), "");
    EXPECT_EQ(session.wait(rfc2217::Client::resendAfter - 1ms), "");
    // What is still wanted, the flow control and the mask.
    EXPECT_EQ(session.wait(rfc2217::Client::resendAfter),
              Session::settings.substr(std::string(Session::baud9600).size()));
    EXPECT_EQ(session.wait(rfc2217::Client::resendAfter + 10ms), "");
    session.serve("\xff\xfa\x2c\x66\x08\xff\xf0\xff\xfa\x2c\x67\x01\xff\xf0\xff\xfa\x2c\x68\x01\xff\xf0"s, 600ms);
    EXPECT_EQ(session.client.phase(), Phase::Ready);
}

TEST(Rfc2217Client, TakesEachModemStateByteForItsFourLines)
{
    Session session;
    session.ready();
    EXPECT_EQ(session.client.lines(), 0);
    for (int state = 0; state < 256; ++state) {
        session.serve(Session::modemState(std::uint8_t(state)), 1ms);
        EXPECT_EQ(session.client.lines(), state & 0xf0) << state;
    }
    // 255 doubled, as a server must send it.
    session.serve("\xff\xfa\x2c\x6b\xff\xff\xff\xf0"s, 2ms);
    EXPECT_EQ(session.client.lines(), 0xf0);
}

TEST(Rfc2217Client, AsksForTheLinesOnceATickOnlyWhereTheServerAnswers)
{
    using rfc2217::Client;
    // One that answers each request at once. The first went out as it
    // became ready.
    Session answers;
    answers.ready();
    auto time = answers.now;
    for (int request = 0; request < 3; ++request) {
        SCOPED_TRACE(request);
        answers.serve(Session::modemState(0x30), time + 10ms);
        EXPECT_EQ(answers.wait(time + Client::pollInterval - 1ms), "") << "a request a tick at most";
        time += Client::pollInterval;
        EXPECT_EQ(answers.wait(time), Session::askForLines);
    }
    EXPECT_TRUE(answers.client.serverAnswersPolls());

    // One that reports changes only, and answers none of them.
    Session reports;
    reports.ready();
    reports.serve(Session::modemState(0x30), 1ms); // its report as it agreed
    time = Client::pollInterval;
    EXPECT_EQ(reports.wait(time), Session::askForLines);
    EXPECT_EQ(reports.wait(time + Client::pollAnswerWithin - 1ms), "");
    time += Client::pollAnswerWithin;
    reports.serve(Session::modemState(0x10), time);
    for (int tick = 1; tick <= 20; ++tick)
        EXPECT_EQ(reports.wait(time + tick * Client::pollInterval), "") << tick;
    EXPECT_FALSE(reports.client.serverAnswersPolls());
    EXPECT_EQ(reports.client.lines(), 0x10);
}

TEST(Rfc2217Client, ProbesASilentServerAndGivesUpOnOneThatStaysSilent)
{
    using rfc2217::Client;
    Session session;
    session.ready();
    session.serve(Session::modemState(0x10), 0ms);
    session.wait(Client::pollInterval);
    session.wait(Client::pollInterval + Client::pollAnswerWithin); // a server that only reports
    const auto heard = 5000ms;
    session.serve(Session::modemState(0x30), heard);
    EXPECT_EQ(session.wait(heard + Client::probeAfter - 1ms), "");
    // The baud rate asked for: an answer every server gives.
    EXPECT_EQ(session.wait(heard + Client::probeAfter), "\xff\xfa\x2c\x01\x00\x00\x00\x00\xff\xf0"s);
    EXPECT_EQ(session.wait(heard + Client::probeAfter + 1s), "");
    EXPECT_EQ(session.client.phase(), Phase::Ready);
    // An answer puts it off again; silence past the limit ends it.
    session.serve(Session::baud9600, heard + Client::probeAfter + 1s);
    const auto answered = heard + Client::probeAfter + 1s;
    session.wait(answered + Client::silenceLimit - 1ms);
    EXPECT_EQ(session.client.phase(), Phase::Ready);
    session.wait(answered + Client::silenceLimit);
    EXPECT_EQ(session.client.phase(), Phase::Failed);
    EXPECT_EQ(told(session.client.problem()), "no answer for 8 s");
}

TEST(Rfc2217Client, DrivesDtrAndRtsOnlyOnceReadyAndBeforeItAsksForTheLines)
{
    Session session;
    // Not ready: nothing is sent, and nothing kept for later.
    session.client.setDataTerminalReady(false);
    EXPECT_EQ(session.client.takeOutput(), "\xff\xfb\x2c"s);
    session.serve(Session::agree, 0ms);
    session.client.takeOutput();
    // Ready as the last acknowledgement arrives; its first request waits
    // for the tick, so that the levels go out first.
    const std::string acknowledged = Session::baud9600
        + "\xff\xfa\x2c\x66\x08\xff\xf0\xff\xfa\x2c\x67\x01\xff\xf0\xff\xfa\x2c\x68\x01\xff\xf0"s;
    session.client.received(reinterpret_cast<const std::uint8_t *>(acknowledged.data()), acknowledged.size(),
                            Session::at(1ms));
    ASSERT_EQ(session.client.phase(), Phase::Ready);
    EXPECT_EQ(session.client.takeOutput(), "");
    session.client.setDataTerminalReady(false);
    session.client.setRequestToSend(true);
    EXPECT_EQ(session.client.takeOutput(), "\xff\xfa\x2c\x05\x09\xff\xf0\xff\xfa\x2c\x05\x0b\xff\xf0"s);
    EXPECT_EQ(session.wait(1ms), Session::askForLines);
    session.client.setRequestToSend(false);
    session.client.setDataTerminalReady(true);
    EXPECT_EQ(session.client.takeOutput(), "\xff\xfa\x2c\x05\x0c\xff\xf0\xff\xfa\x2c\x05\x08\xff\xf0"s);
}

TEST(Rfc2217Client, BoundsWhatItQueuesForAServerThatTakesNothing)
{
    Session session;
    std::string flood;
    for (int i = 0; i < 10000; ++i)
        flood += "\xff\xfd\x18";
    session.client.received(reinterpret_cast<const std::uint8_t *>(flood.data()), flood.size(), Session::at(1ms));
    EXPECT_LE(session.client.takeOutput().size(), rfc2217::Client::maxOutput + 16);
}

TEST(NetworkDevice, SendsTheSettingsTextInTheProtocolsNumbers)
{
    struct Case
    {
        const char *text;
        rfc2217::LineSettings line;
    };
    const Case cases[] = {
        {"COM1:9600,N,8,1", {9600, 8, 1, 1}},
        {"COM1:115200,O,7,2", {115200, 7, 2, 2}},
        {"COM1:300,E,5,1.5", {300, 5, 3, 3}},
        {"COM1:1200,M,6,1", {1200, 6, 4, 1}},
        {"COM1:2400,S,8,1", {2400, 8, 5, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const rfc2217::LineSettings line = rfc2217Settings(*parsePortSettings(c.text));
        EXPECT_EQ(line.baudRate, c.line.baudRate);
        EXPECT_EQ(line.dataSize, c.line.dataSize);
        EXPECT_EQ(line.parity, c.line.parity);
        EXPECT_EQ(line.stopSize, c.line.stopSize);
    }
}

network::Resolution notKnown(const std::string &, std::uint16_t, bool)
{
    network::Resolution resolution;
    resolution.notKnown = true;
    resolution.problem = "Name or service not known";
    return resolution;
}

std::atomic<bool> resolverMayEnd{false};
std::atomic<int> resolversRunning{0};

// A resolver whose DNS server never answers, until the test lets it end.
network::Resolution hangs(const std::string &host, std::uint16_t port, bool numeric)
{
    ++resolversRunning;
    while (!resolverMayEnd)
        std::this_thread::sleep_for(1ms);
    --resolversRunning;
    return notKnown(host, port, numeric);
}

TEST(NetworkDevice, SaysWhenTheNameIsNotKnown)
{
    NetworkDevice device("rfc2217://lab-pi:3001", 5s, notKnown);
    EXPECT_FALSE(device.open(*parsePortSettings("COM1:9600,N,8,1")));
    EXPECT_EQ(device.problem().cause(), "lab-pi: name not known");
    EXPECT_FALSE(device.isOpen());
}

TEST(NetworkDevice, GivesUpOnANameThatDoesNotResolveInTimeAndStartsNoMoreThanABoundOfThem)
{
    resolverMayEnd = false;
    const auto settings = *parsePortSettings("COM1:9600,N,8,1");
    // Far beyond the time given, far less than the resolver's hang.
    constexpr auto bound = 5s;
    for (int open = 0; open < network::maxAbandoned + 3; ++open) {
        SCOPED_TRACE(open);
        NetworkDevice device("rfc2217://lab-pi:3001", 50ms, hangs);
        const auto start = Clock::now();
        EXPECT_FALSE(device.open(settings));
        EXPECT_LT(Clock::now() - start, bound);
        EXPECT_EQ(device.problem().cause(), "no answer within 50 ms");
    }
    // Those left running start when the machine lets them, perhaps after
    // their callers gave up on them.
    auto deadline = Clock::now() + 10s;
    while (resolversRunning < network::maxAbandoned && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(resolversRunning.load(), network::maxAbandoned);
    resolverMayEnd = true;
    deadline = Clock::now() + 10s;
    while (resolversRunning > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(resolversRunning.load(), 0);
}

} // namespace
