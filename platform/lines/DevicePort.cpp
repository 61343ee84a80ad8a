#include "DevicePort.h"

bool DevicePort::isOpen() const
{
    const PortDevice *device = port_.device();
    return device && device->isOpen();
}

QString DevicePort::whyGone() const
{
    const PortDevice *device = port_.device();
    return device ? device->problem().cause() : QString();
}

std::unique_ptr<LineWatch> DevicePort::watch()
{
    PortDevice *device = port_.device();
    return device && device->isOpen() ? device->watchLines() : nullptr;
}
