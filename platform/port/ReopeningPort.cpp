#include "ReopeningPort.h"

#include "ComPortName.h"
#include "DeviceMap.h"
#include "MakePortDevice.h"
#include "OutsideText.h"

#include <algorithm>
#include <cstdio>

namespace {

// A text from outside (a caller's settings text, a device name) as it
// goes into a line.
QString printable(const QString &text)
{
    return QString::fromStdString(printableText(text.toStdString()));
}

void printOnStderr(const QString &what)
{
    std::fprintf(stderr, "port: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The line of a device that did not open or went away: what happened, its
// cause and what to do about it. Out of line, so that the check of each
// tick that finds the device open does not carry the frame it needs.
[[gnu::noinline]] void tellWhy(const QString &label, const char *happened, const PortDevice &device,
                               const PortProblem &about, const QString &namedIn)
{
    PortProblem problem = device.problem();
    problem.takeNaming(about);
    if (problem.device.isEmpty())
        problem.device = about.device;
    const QString fix = problem.fix();
    printOnStderr(QStringLiteral("%1 %2: %3%4%5")
                      .arg(label, QLatin1String(happened), printable(problem.cause()), namedIn,
                           fix.isEmpty() ? QString() : QStringLiteral("; ") + printable(fix)));
}

[[gnu::noinline]] void tellWhy(const QString &label, const char *happened, const PortDevice &device,
                               const PortProblem &about)
{
    tellWhy(label, happened, device, about, QString());
}

} // namespace

ReopeningPort::ReopeningPort(std::chrono::milliseconds retryInterval) : retryInterval_(retryInterval) {}

bool ReopeningPort::open(const char *settingsText)
{
    device_.reset();
    state_ = State::Closed;
    asked_ = OutputLevels();
    trying_ = false;
    backOff_ = std::chrono::milliseconds(0);
    if (!settingsText) {
        printOnStderr(QStringLiteral("OPENCOM without a settings text"));
        return false;
    }
    const auto settings = parsePortSettings(settingsText);
    if (!settings) {
        printOnStderr(QStringLiteral("OPENCOM(\"%1\"): not a settings text such as COM1:9600,N,8,1")
                 .arg(printable(QString::fromLocal8Bit(settingsText))));
        return false;
    }
    // The maps are read here, once for each OPENCOM: never at load time,
    // never at a tick.
    const ComPortDevice named = DeviceMap().deviceFor(settings->comNumber);
    const QString port = QString::fromStdString(comPortName(settings->comNumber));
    if (!named.problem.isEmpty()) {
        printOnStderr(QStringLiteral("%1 did not open: %2").arg(port, named.problem));
        return false;
    }
    label_ = QStringLiteral("%1 (%2)").arg(port, printable(named.device));
    about_ = PortProblem::about(port, named);
    device_ = makePortDevice(named.device);
    if (!device_->open(*settings)) {
        // The user may not know that a map named the device.
        const QString namedIn = named.map.isEmpty() ? QString() : QStringLiteral(" (named in %1)").arg(named.map);
        tellWhy(label_, "did not open", *device_, about_, namedIn);
        device_.reset();
        return false;
    }
    state_ = State::Open;
    return true;
}

bool ReopeningPort::setDataTerminalReady(bool active)
{
    return drive(asked_.dataTerminalReady, &PortDevice::setDataTerminalReady, active);
}

bool ReopeningPort::setRequestToSend(bool active)
{
    return drive(asked_.requestToSend, &PortDevice::setRequestToSend, active);
}

bool ReopeningPort::drive(std::optional<bool> &asked, bool (PortDevice::*setLine)(bool), bool active)
{
    if (state_ == State::Closed)
        return false;
    asked = active;
    if (state_ == State::Gone) {
        // Should the device open again now, the open drives the level.
        reopenIfDue();
        return state_ == State::Open;
    }
    const bool done = (device_.get()->*setLine)(active);
    noticeIfGone();
    return done;
}

QSerialPort::PinoutSignals ReopeningPort::inputs()
{
    if (!usable())
        return QSerialPort::NoSignal;
    const QSerialPort::PinoutSignals lines = device_->inputs();
    noticeIfGone();
    return lines;
}

bool ReopeningPort::usable()
{
    if (state_ == State::Gone)
        reopenIfDue();
    return state_ == State::Open;
}

void ReopeningPort::reopenIfDue()
{
    const Clock::time_point now = Clock::now();
    if (!trying_ && now < nextTry_)
        return;
    switch (device_->reopen(asked_)) {
    case PortDevice::Reopening::Trying:
        trying_ = true;
        return;
    case PortDevice::Reopening::Failed:
        trying_ = false;
        nextTry_ = now + pauseAfter(device_->failureKind());
        return;
    case PortDevice::Reopening::Open:
        trying_ = false;
        backOff_ = std::chrono::milliseconds(0);
        state_ = State::Open;
        printOnStderr(QStringLiteral("%1 is back").arg(label_));
        return;
    }
}

std::chrono::milliseconds ReopeningPort::pauseAfter(PortProblem::Kind failed)
{
    if (failed == PortProblem::Kind::ConnectionRefused) {
        // A server starting again, or one gone for a while.
        backOff_ = backOff_.count() == 0 ? firstBackOff : std::min(2 * backOff_, longestBackOff);
        return backOff_;
    }
    // A server that took the connection and turned it away, or a network
    // that did not reach it: not more often than this.
    if (PortProblem::isNetworkKind(failed))
        return longestBackOff;
    return retryInterval_;
}

void ReopeningPort::noticeIfGone()
{
    if (state_ != State::Open || device_->isOpen())
        return;
    state_ = State::Gone;
    nextTry_ = Clock::now() + retryInterval_;
    tellWhy(label_, "went away", *device_, about_);
}
