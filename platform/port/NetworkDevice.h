// A serial port on another machine as a device behind a COM port: the
// network room's RemotePort, with OPENCOM's line settings in the
// protocol's numbers, its lines as QSerialPort names them, and why it did
// not open or went away as a PortProblem.
#ifndef PORT_NETWORKDEVICE_H
#define PORT_NETWORKDEVICE_H

#include "BoundedResolution.h"
#include "Failure.h"
#include "PortDevice.h"
#include "PortSettings.h"
#include "RemotePort.h"
#include "Rfc2217Protocol.h"

#include <QSerialPort>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The lines of a modem-state byte as QSerialPort names them.
inline QSerialPort::PinoutSignals inputSignalsOf(std::uint8_t lines)
{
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

class NetworkDevice : public PortDevice
{
public:
    // The device by its name, rfc2217://HOST:PORT (RemotePort).
    explicit NetworkDevice(const std::string &url,
                           std::chrono::milliseconds openTimeout = network::RemotePort::defaultOpenTimeout,
                           network::Resolver resolver = nullptr);

    bool open(const PortSettings &settings) override;
    Reopening reopen(const OutputLevels &levels) override;
    bool isOpen() const override { return port_.isOpen(); }
    bool setDataTerminalReady(bool active) override { return port_.setDataTerminalReady(active); }
    bool setRequestToSend(bool active) override { return port_.setRequestToSend(active); }
    QSerialPort::PinoutSignals inputs() override;
    PortProblem problem() const override;
    PortProblem::Kind failureKind() const override { return problem().kind; }

    // The server's modem-state reports as they arrive (NetworkLineWatch.h).
    std::unique_ptr<LineWatch> watchLines() override;
    // For that watch: waits up to timeout (within the client's own pace)
    // for the server, takes what came, and adds the reports that arrived
    // since the last call. False once the connection has ended.
    bool awaitReports(std::chrono::milliseconds timeout, std::vector<rfc2217::Client::ModemReport> &reports);

private:
    network::RemotePort port_;
};

// Why a port on another machine did not open or went away, as a cause of
// its kind.
PortProblem networkProblem(const network::Failure &failure);

// The line settings of OPENCOM in the protocol's numbers.
rfc2217::LineSettings rfc2217Settings(const PortSettings &settings);

#endif
