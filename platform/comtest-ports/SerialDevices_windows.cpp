// On Windows a serial device is a port name, COM7, and the system's list
// is all there is to know of it.
#include "SerialDevices.h"

SerialDevices::SerialDevices() : ports_(QSerialPortInfo::availablePorts()) {}

QString SerialDevices::locationOf(const QSerialPortInfo &port)
{
    return port.portName().toUpper();
}

SerialDevice SerialDevices::describe(const QString &name) const
{
    SerialDevice device;
    device.location = name.toUpper();
    device.info = listed(device.location);
    device.kind = device.info ? SerialDevice::Kind::Port : SerialDevice::Kind::Missing;
    return device;
}
