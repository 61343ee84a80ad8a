// The library's C entry points, acting on the one port it holds open.
#include "PORTINC.h"

#include "DeviceMap.h"
#include "ModemPort.h"
#include "PortSettings.h"

namespace {

ModemPort &thePort()
{
    static ModemPort port;
    return port;
}

std::int32_t lineState(QSerialPort::PinoutSignal line)
{
    return thePort().inputs().testFlag(line) ? 1 : 0;
}

} // namespace

extern "C" {

std::int32_t PORTCALL OPENCOM(const char *Settings)
{
    // Whatever was open before is given up, whether or not this opens.
    const auto settings = Settings ? parsePortSettings(Settings) : std::nullopt;
    if (!settings) {
        thePort().close();
        return 0;
    }
    return thePort().open(deviceForComPort(settings->comNumber), *settings) ? 1 : 0;
}

std::int32_t PORTCALL DTR(std::int32_t Value)
{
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
