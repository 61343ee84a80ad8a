/*
 * Serves a serial port on another machine through a network::RemotePort, turning its answers into
 * what PortDevice callers expect. open() passes OPENCOM's settings in RFC 2217 numbers, reopen()
 * turns the port's reconnect progress into a Reopening, inputs() names the last reported
 * modem-state lines, and problem() maps the port's Failure kind one to one onto a PortProblem
 * kind. watchLines() asks the port to keep reports before it creates a NetworkLineWatch, which
 * then draws them back through awaitReports().
 */
#include "NetworkDevice.h"

#include "NetworkLineWatch.h"

#include <QString>

NetworkDevice::NetworkDevice(const std::string &url, std::chrono::milliseconds openTimeout,
                             network::Resolver resolver)
    : port_(url, openTimeout, resolver)
{
}

bool NetworkDevice::open(const PortSettings &settings)
{
    return port_.open(rfc2217Settings(settings));
}

PortDevice::Reopening NetworkDevice::reopen(const OutputLevels &levels)
{
    // Each output level is optional; one never asked for stays as the reconnect leaves it.
    switch (port_.reconnect({levels.dataTerminalReady, levels.requestToSend})) {
    case network::RemotePort::Progress::Open:
        return Reopening::Open;
    case network::RemotePort::Progress::Trying:
        return Reopening::Trying;
    case network::RemotePort::Progress::Failed:
        // Failed, and any value outside the three, falls through to the Failed after the switch.
        break;
    }
    return Reopening::Failed;
}

QSerialPort::PinoutSignals NetworkDevice::inputs()
{
    return inputSignalsOf(port_.lines());
}

PortProblem NetworkDevice::problem() const
{
    return networkProblem(port_.problem());
}

PortProblem networkProblem(const network::Failure &failure)
{
    using From = network::Failure::Kind;
    using To = PortProblem::Kind;
    // System stays for None and for any kind not listed below.
    To kind = To::System;
    switch (failure.kind) {
    case From::None:
        break;
    case From::NetworkPortName:
        kind = To::NetworkPortName;
        break;
    case From::HostNotKnown:
        kind = To::HostNotKnown;
        break;
    case From::ConnectionRefused:
        kind = To::ConnectionRefused;
        break;
    case From::HostUnreachable:
        kind = To::HostUnreachable;
        break;
    case From::NoAnswer:
        kind = To::NoAnswer;
        break;
    case From::ServerClosed:
        kind = To::ServerClosed;
        break;
    case From::ConnectionLost:
        kind = To::ConnectionLost;
        break;
    case From::ServerSilent:
        kind = To::ServerSilent;
        break;
    case From::NotRfc2217:
        kind = To::NotRfc2217;
        break;
    case From::ComPortOptionOff:
        kind = To::ComPortOptionOff;
        break;
    case From::SettingsNotAcknowledged:
        kind = To::SettingsNotAcknowledged;
        break;
    case From::OtherSettings:
        kind = To::OtherSettings;
        break;
    case From::ServerSays:
        kind = To::ServerSays;
        break;
    case From::ServerBusy:
        kind = To::ServerBusy;
        break;
    case From::NetworkSystem:
        kind = To::NetworkSystem;
        break;
    }
    // The failure's detail becomes the problem's text, and the mapped kind then replaces the one
    // system() gave.
    PortProblem problem = PortProblem::system(QString::fromStdString(failure.detail));
    problem.kind = kind;
    return problem;
}

rfc2217::LineSettings rfc2217Settings(const PortSettings &settings)
{
    rfc2217::LineSettings line;
    // Baud rate and data bits pass as plain numbers: 9600 and Data8 go out as 9600 and 8.
    line.baudRate = static_cast<std::uint32_t>(settings.baudRate);
    line.dataSize = static_cast<std::uint32_t>(settings.dataBits);
    // RFC 2217 numbers parity 1 none, 2 odd, 3 even, 4 mark, 5 space; NoParity and any unknown
    // value go out as none.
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
    line.stopSize = static_cast<std::uint32_t>(settings.stopBits);
    return line;
}

std::unique_ptr<LineWatch> NetworkDevice::watchLines()
{
    // Closed, there is no watch, and the caller falls back to reading inputs now and again.
    if (!port_.isOpen())
        return nullptr;
    // Reports are kept from here on, so none that arrive between this call and the watch's first
    // wait are lost; the watch starts from the lines last reported.
    port_.keepReports();
    return std::make_unique<NetworkLineWatch>(*this, port_.lines());
}

bool NetworkDevice::awaitReports(std::chrono::milliseconds timeout,
                                 std::vector<rfc2217::Client::ModemReport> &reports)
{
    return port_.awaitReports(timeout, reports);
}
