/*
 * Looks up the system's serial-port list taken when SerialDevices was built: ports gives every
 * location in list order, and listed finds one by exact location.
 */
#include "SerialDevices.h"

QString usbIdText(quint16 vendor, quint16 product)
{
    // Lower-case hex, zero-padded to four digits: vendor 0x403, product 0x6001 give "0403:6001".
    return QStringLiteral("%1:%2").arg(vendor, 4, 16, QLatin1Char('0')).arg(product, 4, 16, QLatin1Char('0'));
}

QStringList SerialDevices::ports() const
{
    QStringList locations;
    for (const SerialPortFacts &port : ports_)
        locations << port.location;
    return locations;
}

std::optional<SerialPortFacts> SerialDevices::listed(const QString &location) const
{
    for (const SerialPortFacts &port : ports_) {
        // Exact, case-sensitive match; of two entries with one location, the first is returned.
        if (port.location == location)
            return port;
    }
    return std::nullopt;
}
