// The library's C entry points, acting on the one port it holds open.
#include "PORTINC.h"

#include "ReopeningPort.h"

namespace {

// Built at first call; every entry point acts on this one port.
ReopeningPort &thePort()
{
    static ReopeningPort port;
    return port;
}

std::int32_t lineState(QSerialPort::PinoutSignal line)
{
    // 1 while the line is active, 0 otherwise, and 0 while closed.
    return thePort().inputs().testFlag(line) ? 1 : 0;
}

} // namespace

extern "C" {

std::int32_t PORTCALL OPENCOM(const char *Settings)
{
    // 1 when the port opened with these settings, 0 when it did not.
    return thePort().open(Settings) ? 1 : 0;
}

std::int32_t PORTCALL DTR(std::int32_t Value)
{
    // Any nonzero value sets the line; 1 when it was driven.
    return thePort().setDataTerminalReady(Value != 0) ? 1 : 0;
}

std::int32_t PORTCALL RTS(std::int32_t Value)
{
    return thePort().setRequestToSend(Value != 0) ? 1 : 0;
}

std::int32_t PORTCALL CTS()
{
    return lineState(QSerialPort::ClearToSendSignal);
}

std::int32_t PORTCALL DSR()
{
    return lineState(QSerialPort::DataSetReadySignal);
}

std::int32_t PORTCALL DCD()
{
    return lineState(QSerialPort::DataCarrierDetectSignal);
}

std::int32_t PORTCALL RI()
{
    return lineState(QSerialPort::RingIndicatorSignal);
}

}
