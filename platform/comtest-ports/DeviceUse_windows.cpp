// Windows keeps no sign of who holds a port that could be read without
// opening it: nothing is said.
#include "DeviceUse.h"

DeviceUse::DeviceUse() = default;

bool DeviceUse::known()
{
    return false;
}

std::optional<QString> DeviceUse::holder(const QString &) const
{
    return std::nullopt;
}
