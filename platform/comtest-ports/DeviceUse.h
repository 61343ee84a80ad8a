// The facts comtest-ports judges each device by: the port library's own
// (SystemPortFacts), and on Linux also ModemManager's word on the ports
// its modems use, asked over the system's D-Bus, which the library never
// asks (it would load D-Bus into every program that opens a port). Nothing
// opens a device: an open would raise DTR and RTS of a port nobody holds
// (and drop them again at its close), and take a port from a program about
// to open it. On Windows only an open tells whether a port is in use, so
// nothing is said of that.
#ifndef COMTESTPORTS_DEVICEUSE_H
#define COMTESTPORTS_DEVICEUSE_H

#include "SystemPortFacts.h"

#include <QStringList>

#include <optional>

class DeviceUse : public SystemPortFacts
{
public:
    DeviceUse();

    // Asks ModemManager once, and only if it runs: it is never started for it.
    bool modemManagerUses(const QString &location) override;

    // Whether a device in use can be told on this system without opening it.
    static bool known();

private:
    std::optional<QStringList> modemManagerPorts_;
};

#endif
