/*
 * Answers what ReopeningPort does not forward by asking its current device, which is null while
 * none is held: then closed, no cause, not remote and no watch.
 */
#include "DevicePort.h"

#include "NetworkDevice.h"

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

bool DevicePort::remote() const
{
    return dynamic_cast<const NetworkDevice *>(port_.device()) != nullptr;
}

std::unique_ptr<LineWatch> DevicePort::watch()
{
    PortDevice *device = port_.device();
    return device && device->isOpen() ? device->watchLines() : nullptr;
}
