/*
 * Chooses the device type from its name: names accepted by namesNetworkPort get a NetworkDevice,
 * and every other name gets a ModemDevice.
 */
#include "MakePortDevice.h"

#include "ModemDevice.h"
#include "NetworkDevice.h"
#include "NetworkPortUrl.h"

std::unique_ptr<PortDevice> makePortDevice(const QString &name)
{
    const std::string text = name.toStdString();
    if (namesNetworkPort(text))
        return std::make_unique<NetworkDevice>(text);
    return std::make_unique<ModemDevice>(name);
}
