#include "NetworkDevice.h"

#include "NetworkLineWatch.h"

#include <algorithm>

namespace {

// Beyond this, what the server does not take is not added to: it reads
// nothing, and is soon taken for gone.
constexpr std::size_t maxUnsent = 64 * 1024;
// How long the open waits at a time for something to arrive, so that what
// is due (settings sent again) goes out meanwhile.
constexpr std::chrono::milliseconds openStep{50};

// Why an open or a reconnection given up on that time failed.
std::string noAnswerWithin(std::chrono::milliseconds time)
{
    if (time.count() % 1000 == 0)
        return "no answer within " + std::to_string(time.count() / 1000) + " s";
    return "no answer within " + std::to_string(time.count()) + " ms";
}

} // namespace

rfc2217::LineSettings rfc2217Settings(const PortSettings &settings)
{
    rfc2217::LineSettings line;
    line.baudRate = static_cast<std::uint32_t>(settings.baudRate);
    line.dataSize = static_cast<std::uint8_t>(settings.dataBits);
    switch (settings.parity) {
    case QSerialPort::OddParity:
        line.parity = 2;
        break;
    case QSerialPort::EvenParity:
        line.parity = 3;
        break;
    case QSerialPort::MarkParity:
        line.parity = 4;
        break;
    case QSerialPort::SpaceParity:
        line.parity = 5;
        break;
    default:
        line.parity = 1;
        break;
    }
    // QSerialPort numbers stop bits as the protocol does: 1, 2, 3 for 1.5.
    line.stopSize = static_cast<std::uint8_t>(settings.stopBits);
    return line;
}

NetworkDevice::NetworkDevice(const std::string &url, std::chrono::milliseconds openTimeout, network::Resolver resolver)
    : url_(parseNetworkPortUrl(url)), openTimeout_(openTimeout), resolver_(resolver)
{
}

bool NetworkDevice::open(const PortSettings &settings)
{
    if (!url_.address) {
        error_ = url_.problem;
        return false;
    }
    settings_ = rfc2217Settings(settings);
    const Clock::time_point deadline = Clock::now() + openTimeout_;
    if (!resolveAddresses(deadline))
        return false;
    for (const network::SocketAddress &address : addresses_) {
        const bool answered = connectTo(address, deadline);
        if (state_ == State::Open) {
            answered_ = address;
            return true;
        }
        // A server that answered and turned the port down has said it all;
        // another address of the same name is tried only where the first
        // could not be reached.
        if (answered || Clock::now() >= deadline)
            return false;
    }
    return false;
}

bool NetworkDevice::resolveAddresses(Clock::time_point deadline)
{
    using Kind = NetworkPortAddress::HostKind;
    const NetworkPortAddress &address = *url_.address;
    if (address.kind == Kind::Name) {
        const network::BoundedResolution found = network::resolveWithin(address.host, address.port, deadline,
                                                                         resolver_);
        if (found.timedOut) {
            error_ = noAnswerWithin(openTimeout_);
            return false;
        }
        addresses_ = found.resolution.addresses;
        if (found.resolution.notKnown)
            error_ = address.host + ": name not known";
        else if (addresses_.empty())
            error_ = address.host + ": " + found.resolution.problem;
    } else {
        const network::Resolution found = resolver_(address.host, address.port, true);
        addresses_ = found.addresses;
        if (addresses_.empty())
            error_ = address.host + ": " + found.problem;
    }
    return !addresses_.empty();
}

bool NetworkDevice::connectTo(const network::SocketAddress &address, Clock::time_point deadline)
{
    using Progress = network::TcpSocket::Progress;
    Progress progress = socket_.connect(address);
    while (progress == Progress::Connecting) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            lose(noAnswerWithin(openTimeout_));
            return false;
        }
        socket_.wait(std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), openStep));
        progress = socket_.progress();
    }
    if (progress == Progress::Failed) {
        lose(socket_.error());
        return false;
    }
    startNegotiating(Clock::now());
    while (true) {
        const Clock::time_point now = Clock::now();
        if (!service(now))
            return true;
        if (client_->phase() == rfc2217::Client::Phase::Ready) {
            state_ = State::Open;
            return true;
        }
        if (now >= deadline) {
            const std::string why = client_->problem();
            lose(why.empty() ? noAnswerWithin(openTimeout_) : why);
            return true;
        }
        socket_.wait(std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), openStep));
    }
}

bool NetworkDevice::reopen()
{
    using Progress = network::TcpSocket::Progress;
    const Clock::time_point now = Clock::now();
    switch (state_) {
    case State::Open:
        return true;
    case State::Closed: {
        if (now < nextAttempt_ || answered_.length == 0)
            return false;
        attemptStarted_ = now;
        state_ = State::Connecting;
        if (socket_.connect(answered_) == Progress::Failed) {
            backOff(now);
            return false;
        }
        [[fallthrough]];
    }
    case State::Connecting: {
        const Progress progress = socket_.progress();
        if (progress == Progress::Failed) {
            backOff(now);
            return false;
        }
        if (progress == Progress::Connecting) {
            if (now - attemptStarted_ >= openTimeout_) {
                lose(noAnswerWithin(openTimeout_));
                backOff(now);
            }
            return false;
        }
        startNegotiating(now);
        [[fallthrough]];
    }
    case State::Negotiating:
        if (!service(now)) {
            backOff(now);
            return false;
        }
        if (client_->phase() == rfc2217::Client::Phase::Ready) {
            state_ = State::Open;
            backOff_ = std::chrono::milliseconds(0);
            return true;
        }
        if (now - attemptStarted_ >= openTimeout_) {
            lose(noAnswerWithin(openTimeout_));
            backOff(now);
        }
        return false;
    }
    return false;
}

bool NetworkDevice::setDataTerminalReady(bool active)
{
    return drive(dtr_, &rfc2217::Client::setDataTerminalReady, active);
}

bool NetworkDevice::setRequestToSend(bool active)
{
    return drive(rts_, &rfc2217::Client::setRequestToSend, active);
}

bool NetworkDevice::drive(bool &level, void (rfc2217::Client::*setLine)(bool), bool active)
{
    level = active;
    if (state_ != State::Open)
        return false;
    ((*client_).*setLine)(active);
    return service(Clock::now());
}

QSerialPort::PinoutSignals NetworkDevice::inputs()
{
    if (state_ != State::Open)
        return QSerialPort::NoSignal;
    // The four reads of a tick come within microseconds: one look at the
    // connection serves them all.
    const Clock::time_point now = Clock::now();
    if (now - lastLook_ >= sameTick) {
        lastLook_ = now;
        if (!service(now))
            return QSerialPort::NoSignal;
    }
    const std::uint8_t lines = client_->lines();
    QSerialPort::PinoutSignals result = QSerialPort::NoSignal;
    if (lines & rfc2217::CTS)
        result |= QSerialPort::ClearToSendSignal;
    if (lines & rfc2217::DSR)
        result |= QSerialPort::DataSetReadySignal;
    if (lines & rfc2217::DCD)
        result |= QSerialPort::DataCarrierDetectSignal;
    if (lines & rfc2217::RI)
        result |= QSerialPort::RingIndicatorSignal;
    return result;
}

std::unique_ptr<LineWatch> NetworkDevice::watchLines()
{
    if (state_ != State::Open)
        return nullptr;
    client_->keepReports();
    return std::make_unique<NetworkLineWatch>(*this, client_->lines());
}

bool NetworkDevice::awaitReports(std::chrono::milliseconds timeout,
                                 std::vector<rfc2217::Client::ModemReport> &reports)
{
    if (state_ != State::Open)
        return false;
    socket_.wait(std::min(timeout, std::chrono::milliseconds(rfc2217::Client::pollInterval)));
    const Clock::time_point now = Clock::now();
    lastLook_ = now;
    if (!service(now))
        return false;
    const std::vector<rfc2217::Client::ModemReport> taken = client_->takeReports();
    reports.insert(reports.end(), taken.begin(), taken.end());
    return true;
}

void NetworkDevice::startNegotiating(Clock::time_point now)
{
    client_.emplace(settings_, now);
    client_->setDataTerminalReady(dtr_);
    client_->setRequestToSend(rts_);
    unsent_.clear();
    state_ = State::Negotiating;
}

bool NetworkDevice::service(Clock::time_point now)
{
    std::uint8_t buffer[4096];
    for (std::size_t taken = 0; taken < maxReadPerCall;) {
        std::size_t got = 0;
        if (!socket_.receive(buffer, sizeof buffer, got)) {
            const std::string said = state_ == State::Open ? std::string() : client_->serverText();
            lose(said.empty() ? socket_.error() : "the server says " + said);
            return false;
        }
        if (got == 0)
            break;
        client_->received(buffer, got, now);
        taken += got;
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

bool NetworkDevice::flush()
{
    const std::string more = client_->takeOutput();
    if (unsent_.size() + more.size() <= maxUnsent)
        unsent_ += more;
    std::size_t sent = 0;
    if (!socket_.send(unsent_.data(), unsent_.size(), sent))
        return false;
    unsent_.erase(0, sent);
    return true;
}

void NetworkDevice::lose(std::string why)
{
    error_ = std::move(why);
    socket_.close();
    client_.reset();
    unsent_.clear();
    state_ = State::Closed;
}

void NetworkDevice::backOff(Clock::time_point now)
{
    if (state_ != State::Closed)
        lose(socket_.error());
    if (error_ == network::connectionRefused)
        backOff_ = backOff_.count() == 0 ? firstBackOff : std::min(2 * backOff_, longestBackOff);
    else
        backOff_ = longestBackOff;
    nextAttempt_ = now + backOff_;
}
