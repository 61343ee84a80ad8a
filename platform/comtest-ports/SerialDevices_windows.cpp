// On Windows a serial device is a port name, COM7, and the system's list
// (Qt SerialPort's) is all there is to know of it.
#include "SerialDevices.h"

#include <QSerialPortInfo>

SerialDevices::SerialDevices()
{
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialPortFacts port;
        port.location = info.portName().toUpper();
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            port.usbId = usbIdText(info.vendorIdentifier(), info.productIdentifier());
        port.manufacturer = info.manufacturer();
        port.description = info.description();
        port.serialNumber = info.serialNumber();
        ports_ << port;
    }
}

SerialDevice SerialDevices::describe(const QString &name) const
{
    SerialDevice device;
    device.location = name.toUpper();
    device.facts = listed(device.location);
    device.kind = device.facts ? SerialDevice::Kind::Port : SerialDevice::Kind::Missing;
    return device;
}
