// The port as the port library opens it and gets it back after a re-plug
// (ReopeningPort), with the device's own watch on its lines.
#ifndef LINES_DEVICEPORT_H
#define LINES_DEVICEPORT_H

#include "LinePort.h"
#include "ReopeningPort.h"

class DevicePort final : public LinePort
{
public:
    bool open(const char *settings) override { return port_.open(settings); }
    QString label() const override { return port_.label(); }
    bool setDataTerminalReady(bool active) override { return port_.setDataTerminalReady(active); }
    bool setRequestToSend(bool active) override { return port_.setRequestToSend(active); }
    QSerialPort::PinoutSignals inputs() override { return port_.inputs(); }
    bool isOpen() const override;
    QString whyGone() const override;
    bool remote() const override;
    std::unique_ptr<LineWatch> watch() override;

private:
    ReopeningPort port_;
};

#endif
