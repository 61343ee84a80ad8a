// Windows keeps no sign of who holds a port that could be read without
// opening it, and has no ModemManager.
#include "DeviceUse.h"

DeviceUse::DeviceUse() = default;

bool DeviceUse::modemManagerUses(const QString &)
{
    return false;
}

bool DeviceUse::known()
{
    return false;
}
