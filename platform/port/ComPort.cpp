#include "ComPort.h"

#include "DeviceMap.h"

#include <QFile>

#include <cstdio>
#include <sys/stat.h>

namespace {

// A text from outside (a caller's settings text, a device name) as it goes
// into a line: a control character, which could end the line or steer a
// terminal, is written as an escape.
QString printable(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control)
            shown += c;
        else if (c == u'\n')
            shown += QLatin1String("\\n");
        else if (c == u'\r')
            shown += QLatin1String("\\r");
        else if (c == u'\t')
            shown += QLatin1String("\\t");
        else
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    return shown;
}

void tell(const QString &what)
{
    std::fprintf(stderr, "port: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

ComPort::ComPort(std::chrono::milliseconds retryInterval) : retryInterval_(retryInterval) {}

bool ComPort::open(const char *settingsText)
{
    device_.close();
    state_ = State::Closed;
    dtr_.reset();
    rts_.reset();
    if (!settingsText) {
        tell(QStringLiteral("OPENCOM without a settings text"));
        return false;
    }
    const auto settings = parsePortSettings(settingsText);
    if (!settings) {
        tell(QStringLiteral("OPENCOM(\"%1\"): not a settings text such as COM1:9600,N,8,1")
                 .arg(printable(QString::fromLocal8Bit(settingsText))));
        return false;
    }
    settings_ = *settings;
    // The maps are read here, once for each OPENCOM: never at load time,
    // never at a tick.
    const ComPortDevice named = DeviceMap().deviceFor(settings_.comNumber);
    if (!named.problem.isEmpty()) {
        tell(QStringLiteral("COM%1 did not open: %2").arg(settings_.comNumber).arg(named.problem));
        return false;
    }
    name_ = named.device;
    fileName_ = QFile::encodeName(name_);
    label_ = QStringLiteral("COM%1 (%2)").arg(settings_.comNumber).arg(printable(name_));
    if (!device_.open(name_, settings_)) {
        // The user may not know that a map named the device.
        const QString namedIn = named.map.isEmpty() ? QString() : QStringLiteral(" (named in %1)").arg(named.map);
        tell(QStringLiteral("%1 did not open: %2%3").arg(label_, device_.errorString(), namedIn));
        return false;
    }
    state_ = State::Open;
    return true;
}

bool ComPort::setDataTerminalReady(bool active)
{
    return drive(dtr_, &ModemPort::setDataTerminalReady, active);
}

bool ComPort::setRequestToSend(bool active)
{
    return drive(rts_, &ModemPort::setRequestToSend, active);
}

bool ComPort::drive(std::optional<bool> &asked, bool (ModemPort::*setLine)(bool), bool active)
{
    if (state_ == State::Closed)
        return false;
    asked = active;
    if (!usable())
        return false;
    const bool done = (device_.*setLine)(active);
    noticeIfGone();
    return done;
}

QSerialPort::PinoutSignals ComPort::inputs()
{
    if (!usable())
        return QSerialPort::NoSignal;
    const QSerialPort::PinoutSignals lines = device_.inputs();
    noticeIfGone();
    return lines;
}

bool ComPort::usable()
{
    if (state_ == State::Gone)
        retryIfDue();
    return state_ == State::Open;
}

void ComPort::retryIfDue()
{
    const Clock::time_point now = Clock::now();
    if (now < nextTry_)
        return;
    nextTry_ = now + retryInterval_;
    // Most tries find nothing there: a look at the name costs less than an
    // open. A link, such as one under /dev/serial/by-id/, is followed anew.
    if (!devicePresent() || !device_.open(name_, settings_))
        return;
    // An open sets the outputs as it will (a tty raises both; Windows
    // lowers RTS): what was asked for last holds again.
    if (dtr_)
        device_.setDataTerminalReady(*dtr_);
    if (rts_)
        device_.setRequestToSend(*rts_);
    if (!device_.isOpen())
        return; // gone again at once
    state_ = State::Open;
    tell(QStringLiteral("%1 is back").arg(label_));
}

bool ComPort::devicePresent() const
{
#if defined(Q_OS_WIN)
    return true; // COMn is no file: only an open can tell
#else
    struct stat info {};
    return ::stat(fileName_.constData(), &info) == 0;
#endif
}

void ComPort::noticeIfGone()
{
    if (state_ != State::Open || device_.isOpen())
        return;
    state_ = State::Gone;
    nextTry_ = Clock::now() + retryInterval_;
    tell(QStringLiteral("%1 went away: %2").arg(label_, device_.errorString()));
}
