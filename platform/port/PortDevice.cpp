/*
 * Any name given makes a local ModemDevice; no other kind here.
 */
#include "PortDevice.h"

#include "ModemDevice.h"

std::unique_ptr<PortDevice> makePortDevice(const QString &name)
{
    return std::make_unique<ModemDevice>(name);
}
