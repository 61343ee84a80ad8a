/*
 * Runs the client side of an RFC 2217 Telnet COM-port session without doing any I/O itself: the
 * caller hands in received bytes through received(), calls tick() with the time, and sends
 * whatever takeOutput() returns. The session moves from Negotiating (the constructor queues WILL
 * for the COM-port option) to Configuring once the server answers DO, then to Ready once the
 * server has acknowledged baud, data size, parity and stop size with exactly the values asked for.
 * Any mismatch, refusal or long silence moves it to Failed. While Ready it sends the DTR and RTS
 * levels, polls or listens for modem-state reports, and probes a quiet server. problem() turns the
 * phase and any text the server printed into one reason.
 */
#include "Rfc2217Client.h"

#include <cstdio>

namespace rfc2217 {

namespace {

using telnet::COM_PORT_OPTION;

// RFC 2217 numbers parity 1 to 5 in this order, so 3 gives "even". Anything outside that range, 0
// included, gives null, and the caller then prints the raw number instead.
const char *parityName(std::uint32_t parity)
{
    static const char *const names[] = {"no", "odd", "even", "mark", "space"};
    return parity >= 1 && parity <= 5 ? names[parity - 1] : nullptr;
}

// Stop-size codes 1, 2 and 3 mean 1, 2 and 1.5 bits, so code 3 gives "1.5". Other codes give null.
const char *stopSizeName(std::uint32_t size)
{
    static const char *const names[] = {"1", "2", "1.5"};
    return size >= 1 && size <= 3 ? names[size - 1] : nullptr;
}

// "19200 baud, not 9600", "even parity, not no parity", ...
std::string settingDifference(int setting, std::uint32_t got, std::uint32_t asked)
{
    // The setting index follows the order of the asked array in acknowledged(): 0 is baud, 1 is
    // data bits, 2 is parity, and anything else is stop size. For stop size, got 3 and asked 1
    // reads "1.5 stop bits, not 1 stop bits"; an unknown parity 7 reads "parity 7".
    const auto number = [](std::uint32_t value) { return std::to_string(value); };
    const auto parity = [&](std::uint32_t value) {
        const char *name = parityName(value);
        return name ? std::string(name) + " parity" : "parity " + number(value);
    };
    const auto stop = [&](std::uint32_t value) {
        const char *name = stopSizeName(value);
        return name ? std::string(name) + " stop bits" : "stop size " + number(value);
    };
    switch (setting) {
    case 0:
        return number(got) + " baud, not " + number(asked);
    case 1:
        return number(got) + " data bits, not " + number(asked);
    case 2:
        return parity(got) + ", not " + parity(asked);
    default:
        return stop(got) + ", not " + stop(asked);
    }
}

} // namespace

// The constructor only queues the offer; nothing reaches the server until the caller takes and
// sends the output.
Client::Client(const LineSettings &settings, TimePoint now) : settings_(settings), now_(now), lastHeard_(now)
{
    queueNegotiation(telnet::WILL, COM_PORT_OPTION);
}

void Client::received(const std::uint8_t *bytes, std::size_t size, TimePoint now)
{
    // The time is updated even for an empty read so that anything queued from here is stamped
    // right. Only bytes that actually arrive count as hearing from the server.
    now_ = now;
    if (size == 0)
        return;
    lastHeard_ = now;
    // Hearing anything re-arms the probe, so another probe goes out only after a fresh quiet spell
    // of probeAfter.
    probed_ = false;
    decoder_.feed(bytes, size, *this);
}

void Client::tick(TimePoint now)
{
    now_ = now;
    // Only the settings not yet acknowledged are sent again, but the control and mask commands go
    // every time. The return skips the Ready-only checks below.
    if (phase_ == Phase::Configuring && now - settingsSent_ >= resendAfter) {
        // Some servers lose what came before they were ready for it.
        sendSettings(false);
        return;
    }
    if (phase_ != Phase::Ready)
        return;
    // The silence limit is measured from the last received bytes, or from becoming Ready. Probes
    // and polls are meant to draw an answer well before it runs out.
    if (now - lastHeard_ >= silenceLimit) {
        fail("no answer for " + std::to_string(silenceLimit.count() / 1000) + " s");
        return;
    }
    // A request left unanswered past pollAnswerWithin is given up. If the server has not yet
    // proven that it answers polls, it is taken to send reports only, and it is polled no more.
    if (pollOutstanding_ && now - pollSent_ >= pollAnswerWithin) {
        pollOutstanding_ = false;
        if (polling_ == Polling::Unknown)
            polling_ = Polling::ReportsOnly;
    }
    // A new request goes out only when none is outstanding and pollInterval has passed since the
    // last one.
    if (polling_ != Polling::ReportsOnly && !pollOutstanding_ && now - pollSent_ >= pollInterval)
        askForLines();
    if (!probed_ && now - lastHeard_ >= probeAfter) {
        // Any answer shows the server is there; RFC 2217 has no request
        // that every server answers but the settings' "what is it".
        static const std::uint8_t ask[4] = {0, 0, 0, 0};
        // A four-byte baud value of zero asks the server for its current rate. acknowledged()
        // ignores the answer outside Configuring, so the answer only serves as a sign of life.
        queueCommand(SET_BAUDRATE, ask, sizeof ask);
        probed_ = true;
    }
}

void Client::setDataTerminalReady(bool active)
{
    // The level is always remembered; before Ready it is not sent, and becomeReady() sends it
    // through sendLines().
    dtr_ = active;
    if (phase_ == Phase::Ready)
        queueCommand(SET_CONTROL, active ? DTR_ON : DTR_OFF);
}

void Client::setRequestToSend(bool active)
{
    rts_ = active;
    if (phase_ == Phase::Ready)
        queueCommand(SET_CONTROL, active ? RTS_ON : RTS_OFF);
}

std::string Client::takeOutput()
{
    // Swapping hands out each queued byte exactly once and leaves the queue empty, so the caller
    // must send everything it gets.
    std::string out;
    out.swap(output_);
    return out;
}

std::string Client::problem() const
{
    // A recorded failure wins, then any text the server printed, then the stage the session
    // stopped in. An empty string means nothing is known to be wrong.
    if (phase_ == Phase::Failed)
        return problem_;
    const std::string said = serverText();
    if (!said.empty())
        return "the server says " + said;
    if (phase_ == Phase::Configuring)
        return "the server did not acknowledge the line settings";
    if (heardTelnet_)
        return "the server does not speak RFC 2217";
    return {};
}

std::string Client::serverText() const
{
    // The line still being collected is preferred, as it is the newest; otherwise the last
    // finished line is used.
    if (!textLine_.empty())
        return quotedServerText(textLine_);
    if (!lastTextLine_.empty())
        return quotedServerText(lastTextLine_);
    return {};
}

void Client::data(const std::uint8_t *bytes, std::size_t size)
{
    if (phase_ == Phase::Ready || phase_ == Phase::Failed)
        return; // the remote device's data: nobody reads it
    // Before Ready, bytes outside Telnet commands are taken as the server's own text, such as a
    // message printed before it closes. CR or LF ends a line.
    for (std::size_t i = 0; i < size; ++i) {
        const char c = char(bytes[i]);
        if (c == '\r' || c == '\n') {
            // For "busy\r\n", the CR moves "busy" to lastTextLine_; the LF finds the line empty
            // and so keeps "busy".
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
    // Any negotiation shows a Telnet server is there, which problem() uses to tell "does not speak
    // RFC 2217" apart from silence.
    heardTelnet_ = true;
    if (option == COM_PORT_OPTION) {
        switch (verb) {
        case telnet::DO:
            // Only the first DO starts configuring and sends every setting; a repeated DO changes
            // nothing.
            if (phase_ == Phase::Negotiating) {
                phase_ = Phase::Configuring;
                sendSettings(true);
            }
            return;
        case telnet::DONT:
            // A refusal before agreement means no RFC 2217 support. A refusal afterwards is
            // acknowledged with WONT and ends the session, unless it has already failed.
            if (phase_ == Phase::Negotiating) {
                fail("the server does not speak RFC 2217");
            } else if (phase_ != Phase::Failed) {
                queueNegotiation(telnet::WONT, COM_PORT_OPTION);
                fail("the server turned the COM-port option off");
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
            // This covers WONT. DONT is sent only if the option had been agreed, so a repeated
            // WONT draws no answer.
            if (serverDoesComPort_) {
                serverDoesComPort_ = false;
                queueNegotiation(telnet::DONT, COM_PORT_OPTION);
            }
            return;
        }
    }
    // Binary (index 0) and suppress-go-ahead (index 1) get their own agreed-state slots; every
    // other option is refused.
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
    // For example, the first WILL BINARY flips serverDoes_[0] to true and queues DO. A second WILL
    // BINARY finds the state already true and is not answered.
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
    // The server's answer carries the client's command code plus serverOffset.
    switch (value[0]) {
    case serverOffset + SET_BAUDRATE:
        // The baud value is four big-endian bytes: 00 00 25 80 gives 9600. Shorter answers are
        // ignored.
        if (size >= 5)
            acknowledged(Baud, std::uint32_t(value[1]) << 24 | std::uint32_t(value[2]) << 16
                                   | std::uint32_t(value[3]) << 8 | value[4]);
        return;
    case serverOffset + SET_DATASIZE:
    case serverOffset + SET_PARITY:
    case serverOffset + SET_STOPSIZE:
        // The subtraction relies on the data-size, parity and stop-size codes following the baud
        // code in order, which gives indices 1, 2 and 3.
        if (size >= 2)
            acknowledged(Setting(value[0] - serverOffset - SET_BAUDRATE), value[1]);
        return;
    case serverOffset + NOTIFY_MODEMSTATE:
        if (size < 2)
            return;
        // Only the line bits masked by LINES are kept as the current state. The report itself,
        // change flags included, goes into reports_.
        lines_ = value[1] & LINES;
        if (keepReports_) {
            // The reports are capped at maxReports by dropping the oldest, so a caller that never
            // takes them cannot make the list grow.
            if (reports_.size() >= maxReports)
                reports_.erase(reports_.begin());
            reports_.push_back({now_, value[1]});
        }
        // A report that happens to come while a request is out looks like
        // an answer: only prompt ones, several in a row, count.
        if (pollOutstanding_ && now_ - pollSent_ < pollAnswerWithin) {
            pollOutstanding_ = false;
            // Polling counts as answered only after answersToPoll prompt answers.
            if (polling_ == Polling::Unknown && ++pollAnswers_ >= answersToPoll)
                polling_ = Polling::Answered;
        }
        return;
    default:
        return; // acknowledgements of control and masks, line state, signatures
    }
}

std::vector<Client::ModemReport> Client::takeReports()
{
    std::vector<ModemReport> taken;
    taken.swap(reports_);
    return taken;
}

void Client::acknowledged(Setting setting, std::uint32_t value)
{
    // A settings answer outside Configuring is ignored.
    if (phase_ != Phase::Configuring)
        return; // an answer to a probe, or to settings sent again
    const std::uint32_t asked[settingCount] = {settings_.baudRate, settings_.dataSize, settings_.parity,
                                               settings_.stopSize};
    // A server that sets another value fails the session at once, rather than carrying on with
    // wrong line settings.
    if (value != asked[setting]) {
        fail("the server set " + settingDifference(setting, value, asked[setting]));
        return;
    }
    acked_[setting] = true;
    // Only when all four settings are acknowledged does the client become Ready. An
    // acknowledgement repeated by a resend just sets its flag again.
    for (const bool acked : acked_) {
        if (!acked)
            return;
    }
    becomeReady();
}

void Client::fail(std::string problem)
{
    // Nothing in this file moves a client out of Failed, and a later call to fail() replaces the
    // stored reason.
    phase_ = Phase::Failed;
    problem_ = std::move(problem);
}

void Client::queueNegotiation(std::uint8_t verb, std::uint8_t option)
{
    // Once the queue reaches maxOutput, new bytes are dropped, which bounds the memory used while
    // the peer does not read.
    if (output_.size() < maxOutput)
        telnet::appendNegotiation(output_, verb, option);
}

void Client::queueCommand(std::uint8_t command, const std::uint8_t *value, std::size_t size)
{
    if (output_.size() >= maxOutput)
        return;
    // The command code goes first, followed by up to seven value bytes.
    std::uint8_t bytes[8] = {command};
    for (std::size_t i = 0; i < size && i + 1 < sizeof bytes; ++i)
        bytes[i + 1] = value[i];
    telnet::appendSubnegotiation(output_, COM_PORT_OPTION, bytes, size + 1);
}

void Client::queueCommand(std::uint8_t command, std::uint8_t value)
{
    queueCommand(command, &value, 1);
}

void Client::sendSettings(bool all)
{
    // The baud rate is sent big-endian, most significant byte first: 9600 goes out as 00 00 25 80.
    const std::uint32_t baud = settings_.baudRate;
    const std::uint8_t baudBytes[4] = {std::uint8_t(baud >> 24), std::uint8_t(baud >> 16), std::uint8_t(baud >> 8),
                                       std::uint8_t(baud)};
    if (all || !acked_[Baud])
        queueCommand(SET_BAUDRATE, baudBytes, sizeof baudBytes);
    if (all || !acked_[DataSize])
        queueCommand(SET_DATASIZE, settings_.dataSize);
    if (all || !acked_[Parity])
        queueCommand(SET_PARITY, settings_.parity);
    if (all || !acked_[StopSize])
        queueCommand(SET_STOPSIZE, settings_.stopSize);
    queueCommand(SET_CONTROL, NO_FLOW_CONTROL);
    // The change flags too: some servers report only a state that has a
    // bit of the mask set, and all four lines off have none but those.
    queueCommand(SET_MODEMSTATE_MASK, 0xFF);
    // This restarts the resend timer that tick() checks while Configuring.
    settingsSent_ = now_;
}

void Client::becomeReady()
{
    phase_ = Phase::Ready;
    // The silence timer starts at readiness, so time spent configuring does not count against the
    // limit.
    lastHeard_ = now_;
    // Backdating pollSent_ by pollInterval makes tick()'s interval check pass on the first tick.
    pollSent_ = now_ - pollInterval; // the first request is due at once
    sendLines();
}

void Client::sendLines()
{
    queueCommand(SET_CONTROL, dtr_ ? DTR_ON : DTR_OFF);
    queueCommand(SET_CONTROL, rts_ ? RTS_ON : RTS_OFF);
}

void Client::askForLines()
{
    // NOTIFY-MODEMSTATE with no value: some servers answer it at once
    // with the lines as they are.
    queueCommand(NOTIFY_MODEMSTATE, nullptr, 0);
    // Marking the request as outstanding lets answer() time the reply and lets tick() give it up.
    pollSent_ = now_;
    pollOutstanding_ = true;
}

std::string quotedServerText(const std::string &text)
{
    std::string shown = "\"";
    // At most maxServerText bytes are shown. Quotes and backslashes get a backslash, and bytes
    // outside printable ASCII become \xNN, so a"b followed by byte 01 shows as "a\"b\x01".
    const std::size_t size = text.size() < Client::maxServerText ? text.size() : Client::maxServerText;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            shown += char(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", unsigned(c));
            shown += escape;
        }
    }
    // The "..." marks text longer than maxServerText, which data() allows by keeping one extra
    // character.
    shown += text.size() > Client::maxServerText ? "...\"" : "\"";
    return shown;
}

} // namespace rfc2217
