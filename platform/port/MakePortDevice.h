// The device that a device name from the device map stands for: a port on
// another machine for rfc2217://HOST:PORT, else a serial device of this
// machine.
#ifndef PORT_MAKEPORTDEVICE_H
#define PORT_MAKEPORTDEVICE_H

#include "PortDevice.h"

#include <QString>

#include <memory>

std::unique_ptr<PortDevice> makePortDevice(const QString &name);

#endif
