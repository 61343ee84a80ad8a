// The client's side of one connection to an RFC 2217 server (the Telnet
// COM-port option), as bytes in and bytes out: it has no socket and no
// clock of its own, and is told what arrived, when, and that time passed.
//
// It offers the COM-port option (WILL 44), takes BINARY and
// SUPPRESS-GO-AHEAD where the server offers them, refuses any other
// option, and once the server agrees sends the line settings, no flow
// control and the modem-state mask; it is ready once the server has
// acknowledged the four settings with the values asked for. It keeps no
// level of DTR or RTS: once it is ready it sends each that it is given.
// From then on the lines are what the server last reported
// (NOTIFY-MODEMSTATE), each report taken in one place. A server that has
// answered three requests for them is asked again at most every
// pollInterval; one that lets a request go unanswered is left to report
// changes. A server silent for probeAfter is asked for its baud rate, and
// one silent for silenceLimit is taken for gone. Data the remote device
// sends is dropped; before the client is ready, the last line of it is
// kept, bounded, for what the server said when it refuses.
#ifndef PORT_RFC2217CLIENT_H
#define PORT_RFC2217CLIENT_H

#include "Failure.h"
#include "Rfc2217Protocol.h"
#include "TelnetCodec.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace rfc2217 {

class Client : private telnet::Receiver
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds resendAfter{500};
    static constexpr std::chrono::milliseconds pollInterval{80};
    static constexpr std::chrono::milliseconds pollAnswerWithin{1000};
    static constexpr int answersToPoll = 3;
    static constexpr std::chrono::milliseconds probeAfter{3000};
    static constexpr std::chrono::milliseconds silenceLimit{8000};
    // Output not yet taken beyond this is not added to: a server that
    // takes nothing while it floods requests gets no more answers.
    static constexpr std::size_t maxOutput = 4096;
    static constexpr std::size_t maxServerText = 120;

    enum class Phase { Negotiating, Configuring, Ready, Failed };

    Client(const LineSettings &settings, TimePoint now);

    // What arrived from the server. What it makes due (a first request
    // for the lines once ready) goes out at the next tick(), so that the
    // caller can drive DTR and RTS before.
    void received(const std::uint8_t *bytes, std::size_t size, TimePoint now);
    // Time has passed: what is due is sent.
    void tick(TimePoint now);
    // DTR or RTS driven, once ready; nothing before.
    void setDataTerminalReady(bool active);
    void setRequestToSend(bool active);

    Phase phase() const { return phase_; }
    // The lines the server last reported (the CTS, DSR, RI and DCD bits),
    // none before its first report.
    std::uint8_t lines() const { return lines_; }

    // A modem-state report as it arrived: the lines with the bits that say
    // which changed since the last report (the low four: CTS, DSR, RI's
    // trailing edge, DCD), and when.
    struct ModemReport
    {
        TimePoint at;
        std::uint8_t state;
    };
    static constexpr std::size_t maxReports = 4096;
    // Reports are kept, for takeReports(), only once asked for; beyond
    // maxReports not taken, the oldest are dropped.
    void keepReports() { keepReports_ = true; }
    std::vector<ModemReport> takeReports();

    // What is to be sent, which the caller then owns.
    std::string takeOutput();
    bool hasOutput() const { return !output_.empty(); }

    // Why it failed, once failed; or why it is not ready, when the time for
    // that runs out (the server does not speak RFC 2217, ...); none when
    // nothing was heard.
    network::Failure problem() const;

    // What the server said before the client was ready, as why it turned
    // the client away (ServerSays or ServerBusy, its words quoted); none if
    // it said nothing.
    network::Failure serverSaid() const;

    // Whether the server answers requests for the lines (so far).
    bool serverAnswersPolls() const { return polling_ == Polling::Answered; }

private:
    enum class Polling : std::uint8_t { Unknown, Answered, ReportsOnly };

    void data(const std::uint8_t *bytes, std::size_t size) override;
    void negotiation(std::uint8_t verb, std::uint8_t option) override;
    void subnegotiation(std::uint8_t option, const std::uint8_t *value, std::size_t size) override;

    void answer(const std::uint8_t *value, std::size_t size);
    void acknowledged(std::size_t setting, std::uint32_t value);
    void fail(network::Failure failure);
    void queueNegotiation(std::uint8_t verb, std::uint8_t option);
    // The command with its value in the command's width.
    void queueCommand(const Command &command, std::uint32_t value);
    void sendSettings(bool all);
    void becomeReady();
    // A NOTIFY-MODEMSTATE of the server's, its four lines with the bits of
    // those that changed.
    void modemStateReported(std::uint8_t state);
    void askForLines();

    const LineSettings settings_;
    telnet::Decoder decoder_;
    Phase phase_ = Phase::Negotiating;
    std::string output_;
    network::Failure failure_;
    TimePoint now_;
    TimePoint settingsSent_{};
    TimePoint lastHeard_;
    TimePoint pollSent_{};
    bool pollOutstanding_ = false;
    bool probed_ = false;
    std::uint8_t pollAnswers_ = 0;
    Polling polling_ = Polling::Unknown;
    std::array<bool, lineSettingCount> acked_{};
    bool heardTelnet_ = false;
    // BINARY and SUPPRESS-GO-AHEAD: whether the server does them, whether we do.
    bool serverDoes_[2] = {};
    bool clientDoes_[2] = {};
    bool serverDoesComPort_ = false;
    std::uint8_t lines_ = 0;
    bool keepReports_ = false;
    std::vector<ModemReport> reports_;
    // The server's text before the client is ready: the line it is on and
    // the last whole one, each bounded.
    std::string textLine_;
    std::string lastTextLine_;
};

} // namespace rfc2217

#endif
