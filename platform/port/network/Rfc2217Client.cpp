#include "Rfc2217Client.h"

#include "AsciiCase.h"
#include "OutsideText.h"

#include <string_view>

namespace rfc2217 {

namespace {

using telnet::COM_PORT_OPTION;
using Kind = network::Failure::Kind;

bool containsInAnyCase(std::string_view text, std::string_view part)
{
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (startsWithInAnyCase(text.substr(at), part))
            return true;
    }
    return false;
}

// Whether a server's words turn a client away because another client has
// the port: ser2net's "Port already in use", a console server's "port
// busy".
bool saysPortIsTaken(std::string_view words)
{
    return containsInAnyCase(words, "in use") || containsInAnyCase(words, "busy");
}

} // namespace

Client::Client(const LineSettings &settings, TimePoint now) : settings_(settings), now_(now), lastHeard_(now)
{
    queueNegotiation(telnet::WILL, COM_PORT_OPTION);
}

void Client::received(const std::uint8_t *bytes, std::size_t size, TimePoint now)
{
    now_ = now;
    if (size == 0)
        return;
    lastHeard_ = now;
    probed_ = false;
    decoder_.feed(bytes, size, *this);
}

void Client::tick(TimePoint now)
{
    now_ = now;
    if (phase_ == Phase::Configuring && now - settingsSent_ >= resendAfter) {
        // Some servers lose what came before they were ready for it.
        sendSettings(false);
        return;
    }
    if (phase_ != Phase::Ready)
        return;
    if (now - lastHeard_ >= silenceLimit) {
        fail({Kind::ServerSilent, network::timeText(silenceLimit)});
        return;
    }
    if (pollOutstanding_ && now - pollSent_ >= pollAnswerWithin) {
        pollOutstanding_ = false;
        if (polling_ == Polling::Unknown)
            polling_ = Polling::ReportsOnly;
    }
    if (polling_ != Polling::ReportsOnly && !pollOutstanding_ && now - pollSent_ >= pollInterval)
        askForLines();
    if (!probed_ && now - lastHeard_ >= probeAfter) {
        // Any answer shows the server is there; RFC 2217 has no request
        // that every server answers but the settings' "what is it".
        queueCommand(SET_BAUDRATE, ASK);
        probed_ = true;
    }
}

void Client::setDataTerminalReady(bool active)
{
    if (phase_ == Phase::Ready)
        queueCommand(SET_CONTROL, active ? DTR_ON : DTR_OFF);
}

void Client::setRequestToSend(bool active)
{
    if (phase_ == Phase::Ready)
        queueCommand(SET_CONTROL, active ? RTS_ON : RTS_OFF);
}

std::string Client::takeOutput()
{
    std::string out;
    out.swap(output_);
    return out;
}

network::Failure Client::problem() const
{
    if (phase_ == Phase::Failed)
        return failure_;
    if (network::Failure said = serverSaid())
        return said;
    if (phase_ == Phase::Configuring)
        return {Kind::SettingsNotAcknowledged, {}};
    if (heardTelnet_)
        return {Kind::NotRfc2217, {}};
    return {};
}

network::Failure Client::serverSaid() const
{
    const std::string &words = textLine_.empty() ? lastTextLine_ : textLine_;
    if (words.empty())
        return {};
    return {saysPortIsTaken(words) ? Kind::ServerBusy : Kind::ServerSays, quotedText(words, maxServerText)};
}

void Client::data(const std::uint8_t *bytes, std::size_t size)
{
    if (phase_ == Phase::Ready || phase_ == Phase::Failed)
        return; // the remote device's data: nobody reads it
    for (std::size_t i = 0; i < size; ++i) {
        const char c = char(bytes[i]);
        if (c == '\r' || c == '\n') {
            if (!textLine_.empty())
                lastTextLine_.swap(textLine_);
            textLine_.clear();
        } else if (textLine_.size() <= maxServerText) {
            textLine_ += c;
        }
    }
}

void Client::negotiation(std::uint8_t verb, std::uint8_t option)
{
    heardTelnet_ = true;
    if (option == COM_PORT_OPTION) {
        switch (verb) {
        case telnet::DO:
            if (phase_ == Phase::Negotiating) {
                phase_ = Phase::Configuring;
                sendSettings(true);
            }
            return;
        case telnet::DONT:
            if (phase_ == Phase::Negotiating) {
                fail({Kind::NotRfc2217, {}});
            } else if (phase_ != Phase::Failed) {
                queueNegotiation(telnet::WONT, COM_PORT_OPTION);
                fail({Kind::ComPortOptionOff, {}});
            }
            return;
        case telnet::WILL:
            // Some servers offer it both ways, as pyserial's client asks.
            if (!serverDoesComPort_) {
                serverDoesComPort_ = true;
                queueNegotiation(telnet::DO, COM_PORT_OPTION);
            }
            return;
        default:
            if (serverDoesComPort_) {
                serverDoesComPort_ = false;
                queueNegotiation(telnet::DONT, COM_PORT_OPTION);
            }
            return;
        }
    }
    const int which = option == telnet::BINARY ? 0 : option == telnet::SUPPRESS_GO_AHEAD ? 1 : -1;
    if (which < 0) {
        // Refused, each time it is asked: no terminal type, no user name, no
        // environment, nothing but the COM-port option and its two helpers.
        if (verb == telnet::WILL)
            queueNegotiation(telnet::DONT, option);
        else if (verb == telnet::DO)
            queueNegotiation(telnet::WONT, option);
        return;
    }
    // Answered only when the state changes, so that two parties agreeing
    // never answer each other for ever (RFC 854).
    bool &state = (verb == telnet::WILL || verb == telnet::WONT) ? serverDoes_[which] : clientDoes_[which];
    const bool wanted = verb == telnet::WILL || verb == telnet::DO;
    if (state == wanted)
        return;
    state = wanted;
    switch (verb) {
    case telnet::WILL:
        queueNegotiation(telnet::DO, option);
        break;
    case telnet::WONT:
        queueNegotiation(telnet::DONT, option);
        break;
    case telnet::DO:
        queueNegotiation(telnet::WILL, option);
        break;
    default:
        queueNegotiation(telnet::WONT, option);
        break;
    }
}

void Client::subnegotiation(std::uint8_t option, const std::uint8_t *value, std::size_t size)
{
    heardTelnet_ = true;
    if (option == COM_PORT_OPTION && size > 0)
        answer(value, size);
}

void Client::answer(const std::uint8_t *value, std::size_t size)
{
    // The lines first: once ready, they are nearly all a server sends.
    if (value[0] == NOTIFY_MODEMSTATE.answer) {
        if (size > NOTIFY_MODEMSTATE.width)
            modemStateReported(value[1]);
        return;
    }
    for (std::size_t setting = 0; setting < lineSettings.size(); ++setting) {
        const Command &command = lineSettings[setting].command;
        if (value[0] != command.answer)
            continue;
        if (size > command.width) {
            std::uint32_t set = 0;
            for (std::size_t i = 1; i <= command.width; ++i)
                set = set << 8 | value[i];
            acknowledged(setting, set);
        }
        return;
    }
    // Anything else says nothing here: acknowledgements of control and
    // masks, line state, signatures.
}

std::vector<Client::ModemReport> Client::takeReports()
{
    std::vector<ModemReport> taken;
    taken.swap(reports_);
    return taken;
}

void Client::acknowledged(std::size_t setting, std::uint32_t value)
{
    if (phase_ != Phase::Configuring)
        return; // an answer to a probe, or to settings sent again
    const SettingCommand &which = lineSettings[setting];
    const std::uint32_t asked = settings_.*which.value;
    if (value != asked) {
        fail({Kind::OtherSettings, which.otherValue(value, asked)});
        return;
    }
    acked_[setting] = true;
    for (const bool acked : acked_) {
        if (!acked)
            return;
    }
    becomeReady();
}

void Client::fail(network::Failure failure)
{
    phase_ = Phase::Failed;
    failure_ = std::move(failure);
}

void Client::queueNegotiation(std::uint8_t verb, std::uint8_t option)
{
    if (output_.size() < maxOutput)
        telnet::appendNegotiation(output_, verb, option);
}

void Client::queueCommand(const Command &command, std::uint32_t value)
{
    if (output_.size() >= maxOutput)
        return;
    std::array<std::uint8_t, 1 + maxValueWidth> bytes{command.code};
    const std::size_t width = command.width < maxValueWidth ? command.width : maxValueWidth;
    for (std::size_t i = width; i > 0; --i, value >>= 8)
        bytes[i] = std::uint8_t(value);
    telnet::appendSubnegotiation(output_, COM_PORT_OPTION, bytes.data(), 1 + width);
}

void Client::sendSettings(bool all)
{
    for (std::size_t setting = 0; setting < lineSettings.size(); ++setting) {
        if (all || !acked_[setting])
            queueCommand(lineSettings[setting].command, settings_.*lineSettings[setting].value);
    }
    queueCommand(SET_CONTROL, NO_FLOW_CONTROL);
    queueCommand(SET_MODEMSTATE_MASK, REPORT_ALL);
    settingsSent_ = now_;
}

void Client::becomeReady()
{
    phase_ = Phase::Ready;
    lastHeard_ = now_;
    pollSent_ = now_ - pollInterval; // the first request is due at once
}

void Client::modemStateReported(std::uint8_t state)
{
    lines_ = state & LINES;
    if (keepReports_) {
        if (reports_.size() >= maxReports)
            reports_.erase(reports_.begin());
        reports_.push_back({now_, state});
    }
    // A report that happens to come while a request is out looks like an
    // answer: only prompt ones, several in a row, count.
    if (pollOutstanding_ && now_ - pollSent_ < pollAnswerWithin) {
        pollOutstanding_ = false;
        if (polling_ == Polling::Unknown && ++pollAnswers_ >= answersToPoll)
            polling_ = Polling::Answered;
    }
}

void Client::askForLines()
{
    // Some servers answer it at once with the lines as they are.
    queueCommand(NOTIFY_MODEMSTATE, ASK);
    pollSent_ = now_;
    pollOutstanding_ = true;
}

} // namespace rfc2217
