#include "SerialDevices.h"

std::optional<QSerialPortInfo> SerialDevices::listed(const QString &location) const
{
    for (const QSerialPortInfo &port : ports_) {
        if (locationOf(port) == location)
            return port;
    }
    return std::nullopt;
}
