/*
 * Drives a TCP connection through an rfc2217::Client. step() moves a try from Connecting to
 * Negotiating to Open; open() loops it with waits over the resolved addresses, and reconnect()
 * runs it once per call against the address that answered. service() is the one pump: it feeds
 * what arrived to the client, ticks it and flushes its output through unsent_. Every failure goes
 * through lose(), which resets the socket, the client and the buffer together, so a Closed port
 * never holds a client.
 */
#include "RemotePort.h"

#include "SocketCalls.h"

#include <algorithm>

namespace network {

namespace {

// Beyond this, what the server does not take is not added to: it reads
// nothing, and is soon taken for gone.
constexpr std::size_t maxUnsent = 64 * 1024;
// How long the open waits at a time for something to arrive, so that what
// is due (settings sent again) goes out meanwhile.
constexpr std::chrono::milliseconds openStep{50};

// Why an open or a reconnection given up on that time failed.
Failure noAnswerWithin(std::chrono::milliseconds time)
{
    // An openTimeout_ of 5000 ms gives "5 s"; one of 1500 ms gives "1500 ms".
    return {Failure::Kind::NoAnswer, timeText(time)};
}

} // namespace

// A null resolver falls back to sockets::resolve; an ill-formed url leaves url_.address empty, and
// open() reports it.
RemotePort::RemotePort(const std::string &url, std::chrono::milliseconds openTimeout, Resolver resolver)
    : url_(parseNetworkPortUrl(url)), openTimeout_(openTimeout), resolver_(resolver ? resolver : sockets::resolve)
{
}

bool RemotePort::open(const rfc2217::LineSettings &settings)
{
    if (!url_.address) {
        error_ = {Failure::Kind::NetworkPortName, url_.problem};
        return false;
    }
    settings_ = settings;
    // One deadline covers the resolution and every address's try, so more addresses do not
    // lengthen the open.
    const Clock::time_point deadline = Clock::now() + openTimeout_;
    if (!resolveAddresses(deadline))
        return false;
    for (const SocketAddress &address : addresses_) {
        startTry(address, deadline);
        Progress progress;
        // Default Outputs leave both levels unset, so DTR and RTS are raised through
        // value_or(true).
        while ((progress = step(Clock::now(), Outputs())) == Progress::Trying) {
            // What is due (settings sent again) goes out between the waits.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            // The wait is clamped between 0 and 50 ms: with 30 ms left it waits 30 ms, and past
            // the deadline it waits 0. ceil turns a remainder of 0.4 ms into a 1 ms wait, not 0.
            socket_.wait(std::max(std::chrono::milliseconds(0), std::min(left, openStep)));
        }
        if (progress == Progress::Open) {
            // reconnect() uses answered_; it keeps length 0 while no open has succeeded.
            answered_ = address;
            return true;
        }
        // A server that answered and turned the port down has said it all;
        // another address of the same name is tried only where the first
        // could not be reached.
        if (reachedServer_ || Clock::now() >= deadline)
            return false;
    }
    return false;
}

bool RemotePort::resolveAddresses(Clock::time_point deadline)
{
    using Kind = NetworkPortAddress::HostKind;
    const NetworkPortAddress &address = *url_.address;
    if (address.kind == Kind::Name) {
        const BoundedResolution found = resolveWithin(address.host, address.port, deadline, resolver_);
        if (found.timedOut) {
            error_ = noAnswerWithin(openTimeout_);
            return false;
        }
        addresses_ = found.resolution.addresses;
        if (found.resolution.notKnown)
            error_ = {Failure::Kind::HostNotKnown, address.host};
        else if (addresses_.empty())
            error_ = {Failure::Kind::NetworkSystem, address.host + ": " + found.resolution.problem};
    } else {
        // A numeric host is resolved with numeric set to true, called directly with no thread and
        // no deadline.
        const Resolution found = resolver_(address.host, address.port, true);
        addresses_ = found.addresses;
        if (addresses_.empty())
            error_ = {Failure::Kind::NetworkSystem, address.host + ": " + found.problem};
    }
    return !addresses_.empty();
}

RemotePort::Progress RemotePort::reconnect(const Outputs &outputs)
{
    const Clock::time_point now = Clock::now();
    // A try already going on is only stepped; a Closed port starts a new one with a fresh deadline
    // of openTimeout_ from now.
    if (state_ == State::Closed) {
        if (answered_.length == 0)
            return Progress::Failed; // the open never reached a server
        startTry(answered_, now + openTimeout_);
    }
    return step(now, outputs);
}

void RemotePort::startTry(const SocketAddress &address, Clock::time_point deadline)
{
    tryDeadline_ = deadline;
    reachedServer_ = false;
    state_ = State::Connecting;
    if (socket_.connect(address) == TcpSocket::Progress::Failed)
        lose(socket_.error());
}

RemotePort::Progress RemotePort::step(Clock::time_point now, const Outputs &outputs)
{
    using Phase = rfc2217::Client::Phase;
    switch (state_) {
    case State::Closed:
        return Progress::Failed;
    case State::Open:
        return Progress::Open;
    case State::Connecting:
        switch (socket_.progress()) {
        case TcpSocket::Progress::Failed:
            lose(socket_.error());
            return Progress::Failed;
        case TcpSocket::Progress::Connecting:
            break;
        case TcpSocket::Progress::Connected:
            reachedServer_ = true;
            // Each connection gets a new client with fresh negotiation state, and unsent bytes
            // from an earlier connection are dropped.
            client_.emplace(settings_, now);
            unsent_.clear();
            state_ = State::Negotiating;
            break;
        }
        break;
    case State::Negotiating:
        break;
    }
    if (state_ == State::Negotiating) {
        if (!service(now, &outputs))
            return Progress::Failed;
        if (client_->phase() == Phase::Ready) {
            state_ = State::Open;
            return Progress::Open;
        }
    }
    if (now >= tryDeadline_) {
        // A client's problem, such as settings not acknowledged, takes precedence over the plain
        // timeout; a try still Connecting has no client, so it fails with NoAnswer.
        const Failure why = client_ ? client_->problem() : Failure();
        lose(why ? why : noAnswerWithin(openTimeout_));
        return Progress::Failed;
    }
    return Progress::Trying;
}

bool RemotePort::setDataTerminalReady(bool active)
{
    if (state_ != State::Open)
        return false;
    client_->setDataTerminalReady(active);
    return service(Clock::now());
}

bool RemotePort::setRequestToSend(bool active)
{
    if (state_ != State::Open)
        return false;
    client_->setRequestToSend(active);
    return service(Clock::now());
}

void RemotePort::keepReports()
{
    if (client_)
        client_->keepReports();
}

bool RemotePort::awaitReports(std::chrono::milliseconds timeout, std::vector<rfc2217::Client::ModemReport> &reports)
{
    if (state_ != State::Open)
        return false;
    // The wait is capped at pollInterval (80 ms), so the client is ticked at its own pace even
    // under a long timeout.
    socket_.wait(std::min(timeout, rfc2217::Client::pollInterval));
    if (!look(Clock::now()))
        return false;
    const std::vector<rfc2217::Client::ModemReport> taken = client_->takeReports();
    reports.insert(reports.end(), taken.begin(), taken.end());
    return true;
}

bool RemotePort::look(Clock::time_point now)
{
    lastLook_ = now;
    return service(now);
}

bool RemotePort::service(Clock::time_point now, const Outputs *opening)
{
    std::uint8_t buffer[4096];
    // Reads in 4096-byte pieces until a read returns nothing or maxReadPerCall is reached.
    for (std::size_t taken = 0; taken < maxReadPerCall;) {
        std::size_t got = 0;
        if (!socket_.receive(buffer, sizeof buffer, got)) {
            // Before Open, a failed read is explained by the server's last words if it said any,
            // such as "port busy"; once Open, the socket's error is used.
            const Failure said = state_ == State::Open ? Failure() : client_->serverSaid();
            lose(said ? said : socket_.error());
            return false;
        }
        if (got == 0)
            break;
        client_->received(buffer, got, now);
        taken += got;
    }
    // Only step() passes opening, and it moves the port to Open in this same call, so this runs
    // once per try.
    if (opening && client_->phase() == rfc2217::Client::Phase::Ready) {
        // The levels asked for, each once, before the first request for the
        // lines they drive goes out.
        client_->setDataTerminalReady(opening->dataTerminalReady.value_or(true));
        client_->setRequestToSend(opening->requestToSend.value_or(true));
    }
    client_->tick(now);
    if (client_->phase() == rfc2217::Client::Phase::Failed) {
        lose(client_->problem());
        return false;
    }
    if (!flush()) {
        lose(socket_.error());
        return false;
    }
    return true;
}

bool RemotePort::flush()
{
    const std::string more = client_->takeOutput();
    // New output that would push the backlog past 64 KiB is dropped whole: with 60 KiB unsent, 5
    // KiB more is discarded.
    if (unsent_.size() + more.size() <= maxUnsent)
        unsent_ += more;
    std::size_t sent = 0;
    if (!socket_.send(unsent_.data(), unsent_.size(), sent))
        return false;
    // After a partial send, the rest stays at the front for the next flush.
    unsent_.erase(0, sent);
    return true;
}

void RemotePort::lose(Failure why)
{
    error_ = std::move(why);
    socket_.close();
    client_.reset();
    unsent_.clear();
    state_ = State::Closed;
}

} // namespace network
