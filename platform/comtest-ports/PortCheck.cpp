/*
 * Answers whether this user can open a COM port now. It parses the name, asks the DeviceMap which
 * device the port stands for and prints where that name came from. It then sorts the device into
 * four cases: an unreadable map (Refused), no device (one problem), a network URL (Done, never
 * connected to) or a local device whose problems portProblems finds. Each problem is printed with
 * its cause and, if there is one, its fix. The exit is Done when nothing stands in the way, else
 * Refused.
 */
#include "PortCheck.h"

#include "ComPortName.h"
#include "DeviceMap.h"
#include "DeviceUse.h"
#include "NetworkPortUrl.h"
#include "PortDiagnosis.h"

#include <QFileInfo>

namespace {

// Default, and any source not matched above, falls through to the port's own device.
QString whereNamed(const ComPortDevice &named)
{
    switch (named.source) {
    case DeviceSource::Environment:
        return QStringLiteral("the environment");
    case DeviceSource::UserMap:
        return QStringLiteral("your map, %1").arg(named.map);
    case DeviceSource::SystemMap:
        return QStringLiteral("the system's map, %1").arg(named.map);
    case DeviceSource::Default:
        break;
    }
    return QStringLiteral("its own device, as nothing else names one");
}

} // namespace

ExitStatus checkPort(DeviceMap &map, const QString &portText, QTextStream &out, QTextStream &err)
{
    // portNumber has already said on err why the name is no port name.
    const auto number = portNumber(portText, err);
    if (!number)
        return WrongUsage;
    const QString port = QString::fromStdString(comPortName(*number));
    const ComPortDevice named = map.deviceFor(*number);
    // A map that cannot be read is refused before the device is looked at, since it is unknown
    // which device is meant.
    if (!named.problem.isEmpty()) {
        out << QStringLiteral("%1 has no device: %2\n").arg(port, named.problem)
            << QStringLiteral("Mend the map, or move it away: comtest-ports(1), THE PORT MAP.\n");
        return Refused;
    }
    // Carries the port and where its device was named; each problem found takes that naming before
    // it is printed.
    PortProblem about = PortProblem::about(port, named);
    QList<PortProblem> problems;
    if (named.device.isEmpty()) {
        about.kind = PortProblem::Kind::NoDevice;
        problems << about;
        out << QStringLiteral("%1 has no device, from %2.\n").arg(port, whereNamed(named));
    } else if (namesNetworkPort(named.device.toStdString())) {
        out << QStringLiteral("%1 is %2, a port on another machine, from %3.\n")
                   .arg(port, named.device, whereNamed(named))
            << QStringLiteral("Not tried: connecting to it would open it.\n");
        return Done;
    } else {
        // canonicalFilePath is empty for a device that is not there, so no link is shown then. For
        // /dev/serial/by-id/usb-X leading to /dev/ttyUSB0, the line ends with ", which leads to
        // /dev/ttyUSB0".
        const QString location = QFileInfo(named.device).canonicalFilePath();
        const bool link = !location.isEmpty() && location != named.device;
        out << QStringLiteral("%1 is %2%3, from %4.\n")
                   .arg(port, named.device, link ? QStringLiteral(", which leads to %1").arg(location) : QString(),
                        whereNamed(named));
        DeviceUse facts;
        problems = portProblems(facts, named.device);
    }
    if (problems.isEmpty()) {
        // When DeviceUse cannot tell who has a device open, "no problems" only means the device is
        // there.
        out << (DeviceUse::known() ? QStringLiteral("It opens for you now: nothing stands in the way.\n")
                                   : QStringLiteral("It is there; whether another program has it open, only opening "
                                                    "it would tell.\n"));
        return Done;
    }
    out << QStringLiteral("It does not open for you now:\n");
    // Taken by value, so takeNaming changes a copy and not the list.
    for (PortProblem problem : problems) {
        problem.takeNaming(about);
        out << QStringLiteral("- %1\n").arg(problem.cause());
        const QString fix = problem.fix();
        if (!fix.isEmpty())
            out << QStringLiteral("  fix: %1\n").arg(fix);
    }
    return Refused;
}
