/*
 * Turns a PortProblem into words at three lengths: state() for a table cell, cause() beginning
 * with those words and adding the facts, and fix() as one line of what to do. The helpers in the
 * unnamed namespace build the shared phrases: the device shown, the list of adapters plugged in,
 * and how to point the port at another device. That last one is a PORT_ variable when the device
 * came from the environment, and a comtest-ports set command otherwise. about() and takeNaming()
 * carry the naming facts (port, map, environment) from where the device was named onto a problem
 * found later. Network kinds get their fix from networkFix; the device and Windows kinds get
 * theirs from fix's own switch.
 */
#include "PortProblem.h"

#include "DeviceMap.h"

namespace {

using Kind = PortProblem::Kind;

QString portOrAny(const PortProblem &problem)
{
    return problem.port.isEmpty() ? QStringLiteral("COMn") : problem.port;
}

// How the user makes the port stand for another device, where the device
// was named: the variable for a run, otherwise the user's map.
QString renaming(const PortProblem &problem, const QString &device)
{
    // For port COM1 and device /dev/ttyUSB0, this gives "PORT_COM1=/dev/ttyUSB0" when the
    // environment named the device, and "comtest-ports set COM1 /dev/ttyUSB0" otherwise.
    if (problem.fromEnvironment)
        return QStringLiteral("PORT_%1=%2").arg(portOrAny(problem), device);
    return QStringLiteral("comtest-ports set %1 %2").arg(portOrAny(problem), device);
}

QString deviceShown(const PortProblem &problem)
{
    // The name as the user gave it, falling back to the file behind any link when no name was
    // kept.
    return problem.device.isEmpty() ? problem.location : problem.device;
}

QString pluggedAdapter(const PortProblem::Adapter &adapter)
{
    const QString described = describeAdapter(adapter);
    // The tty, then its description in brackets; an adapter that describes to nothing shows as its
    // tty alone.
    return described.isEmpty() ? adapter.tty : QStringLiteral("%1 (%2)").arg(adapter.tty, described);
}

// The adapters plugged in, each with its tty; at most a few, for one line.
QString pluggedList(const PortProblem &problem)
{
    // With six adapters plugged in, the first four are listed, followed by "2 more".
    constexpr int shownAtMost = 4;
    QStringList shown;
    for (const PortProblem::Adapter &adapter : problem.plugged.mid(0, shownAtMost))
        shown << pluggedAdapter(adapter);
    if (problem.plugged.size() > shownAtMost)
        shown << QStringLiteral("%1 more").arg(problem.plugged.size() - shownAtMost);
    return shown.join(QLatin1String(", "));
}

// What is plugged in instead, for a device that is not there.
QString pluggedInstead(const PortProblem &problem)
{
    if (problem.plugged.isEmpty())
        return QStringLiteral(", and no USB serial adapter is plugged in");
    // The verb agrees with the count: "is" for exactly one adapter, "are" otherwise.
    const QLatin1String verb(problem.plugged.size() == 1 ? "is" : "are");
    return QStringLiteral(", but plugged in %1 %2").arg(verb, pluggedList(problem));
}

// The port made the one adapter that is plugged in, or any device.
QString anotherDevice(const PortProblem &problem, const QString &what)
{
    // Only when exactly one adapter is plugged in can the fix name its tty; with none or several,
    // the literal word DEVICE is left for the user to replace.
    if (problem.plugged.size() == 1)
        return QStringLiteral("make %1 the adapter plugged in: %2")
            .arg(portOrAny(problem), renaming(problem, problem.plugged.first().tty));
    return QStringLiteral("name %1: %2").arg(what, renaming(problem, QStringLiteral("DEVICE")));
}

QString modeShown(const PortProblem &problem)
{
    return QStringLiteral("%1 %2 %3").arg(problem.mode, problem.owner, problem.group);
}

QString holderShown(const PortProblem::Process &holder)
{
    // "PID 12 (minicom)" when the program is known, "PID 12" when it is not.
    return holder.program.isEmpty() ? QStringLiteral("PID %1").arg(holder.pid)
                                    : QStringLiteral("PID %1 (%2)").arg(holder.pid).arg(holder.program);
}

// The adapter's USB IDs as a udev rule matches them.
QString udevMatch(const PortProblem::Adapter &adapter)
{
    // "0403:6001" splits into vendor and product; any usbId that does not split into exactly two
    // parts gives an empty match, and the rule in the ModemManager fix then has no ATTRS.
    const QStringList ids = adapter.usbId.split(QLatin1Char(':'));
    if (ids.size() != 2)
        return QString();
    return QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", ").arg(ids[0], ids[1]);
}

QString networkFix(const PortProblem &problem)
{
    // Six network kinds have no line here and return empty: NetworkPortName, ServerClosed,
    // ConnectionLost, ServerSilent, ServerSays and NetworkSystem.
    const QString shown = deviceShown(problem);
    switch (problem.kind) {
    case Kind::ConnectionRefused:
        return QStringLiteral("start the server, or check that %1 is the port it serves").arg(shown);
    case Kind::HostNotKnown:
        return QStringLiteral("check the host's name in %1").arg(shown);
    case Kind::NoAnswer:
    case Kind::HostUnreachable:
        return QStringLiteral("check that the machine serving %1 is on and can be reached from here").arg(shown);
    case Kind::ServerBusy:
        return QStringLiteral("another client has the port: close it, then start again");
    case Kind::NotRfc2217:
    case Kind::ComPortOptionOff:
        return QStringLiteral("name the server's RFC 2217 port (with ser2net, one whose accepter is "
                              "telnet(rfc2217),tcp,PORT)");
    case Kind::OtherSettings:
    case Kind::SettingsNotAcknowledged:
        return QStringLiteral("let the server take the line settings from its client (with ser2net, no "
                              "settings of its own for the port)");
    default:
        return QString();
    }
}

} // namespace

// Builds the words as the USB ID, then manufacturer and product. Trimming keeps a single one of
// these from leaving a stray space. The by-id name, with underscores turned to spaces, is used
// only when both are empty, and the serial is added after a comma. An adapter with none of these
// fields describes to an empty string.
QString describeAdapter(const PortProblem::Adapter &adapter)
{
    QStringList words;
    if (!adapter.usbId.isEmpty())
        words << adapter.usbId;
    const QString name = QStringLiteral("%1 %2").arg(adapter.manufacturer, adapter.product).trimmed();
    if (!name.isEmpty())
        words << name;
    else if (!adapter.byIdName.isEmpty())
        words << QString(adapter.byIdName).replace(QLatin1Char('_'), QLatin1Char(' '));
    QString described = words.join(QLatin1Char(' '));
    if (!adapter.serial.isEmpty())
        described += QStringLiteral(", serial %1").arg(adapter.serial);
    return described;
}

// Kind stays System, so state() and cause() give the text back exactly as it was passed in.
PortProblem PortProblem::system(QString text)
{
    PortProblem problem;
    problem.detail = std::move(text);
    return problem;
}

// Only naming facts are filled in and the kind stays System; the result serves as the about of
// takeNaming.
PortProblem PortProblem::about(const QString &port, const ComPortDevice &named)
{
    PortProblem about;
    about.port = port;
    about.map = named.map;
    about.fromEnvironment = named.source == DeviceSource::Environment;
    about.device = named.device;
    return about;
}

// device and location are not copied, so a problem found at the device keeps its own name for it
// while its fix names the port's map or variable.
void PortProblem::takeNaming(const PortProblem &about)
{
    port = about.port;
    map = about.map;
    fromEnvironment = about.fromEnvironment;
}

// Used by fix() to route these kinds to networkFix; state() gives all of them the single word
// "network".
bool PortProblem::isNetworkKind(Kind kind)
{
    switch (kind) {
    case Kind::NetworkPortName:
    case Kind::HostNotKnown:
    case Kind::ConnectionRefused:
    case Kind::HostUnreachable:
    case Kind::NoAnswer:
    case Kind::ServerClosed:
    case Kind::ConnectionLost:
    case Kind::ServerSilent:
    case Kind::NotRfc2217:
    case Kind::ComPortOptionOff:
    case Kind::SettingsNotAcknowledged:
    case Kind::OtherSettings:
    case Kind::ServerSays:
    case Kind::ServerBusy:
    case Kind::NetworkSystem:
        return true;
    default:
        return false;
    }
}

QString PortProblem::state() const
{
    switch (kind) {
    case Kind::System:
        return detail;
    case Kind::NoDevice:
        // "no device (PORT_COM1 is empty)" when the problem is about a port, plain "no device"
        // otherwise.
        return port.isEmpty() ? QStringLiteral("no device") : QStringLiteral("no device (PORT_%1 is empty)").arg(port);
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::NotPlugged:
        return QStringLiteral("not plugged in");
    case Kind::DanglingLink:
        return QStringLiteral("dangling link");
    case Kind::Gone:
        return QStringLiteral("gone");
    case Kind::NotSerial:
        return QStringLiteral("not a serial device");
    case Kind::NoUart:
        return QStringLiteral("no UART");
    case Kind::TakenByBrltty:
        return QStringLiteral("taken by brltty");
    case Kind::NoAccess:
        return QStringLiteral("no access");
    case Kind::NotLoggedInAgain:
        return QStringLiteral("no access (log in again)");
    case Kind::InUse:
    case Kind::ComPortInUse:
        // A pid of 0 means the holder is not known to this user, so no PID is shown.
        return holder.pid ? QStringLiteral("in use by %1").arg(holderShown(holder)) : QStringLiteral("in use");
    case Kind::ModemManager:
        return QStringLiteral("in use by ModemManager");
    case Kind::StaleLock:
        return QStringLiteral("stale lock");
    case Kind::NoSuchComPort:
        // Without a map the name was not assigned through one, so it is just missing; with a map,
        // Windows lacks the port that the map assigned.
        return map.isEmpty() ? QStringLiteral("missing") : QStringLiteral("not assigned");
    default:
        return QStringLiteral("network");
    }
}

QString PortProblem::cause() const
{
    // Every kind has a case below. For a Missing /dev/ttyUSB0 with nothing plugged in, this gives
    // "missing: nothing is at /dev/ttyUSB0, and no USB serial adapter is plugged in".
    const QString shown = deviceShown(*this);
    switch (kind) {
    case Kind::System:
    case Kind::NoDevice:
        return state();
    case Kind::Missing:
        return QStringLiteral("missing: nothing is at %1").arg(shown) + pluggedInstead(*this);
    case Kind::NotPlugged:
        return QStringLiteral("not plugged in: the adapter %1 is not on the USB bus").arg(describeAdapter(adapter))
               + pluggedInstead(*this);
    case Kind::DanglingLink:
        return QStringLiteral("dangling link: %1 leads to %2, which is not there").arg(shown, linkTarget)
               + pluggedInstead(*this);
    case Kind::Gone:
        // An adapter that was known is named as gone from the bus; otherwise only the name that
        // now leads nowhere is given.
        if (!adapter.empty())
            return QStringLiteral("gone: the adapter %1 is no longer plugged in").arg(describeAdapter(adapter));
        return QStringLiteral("gone: nothing is at %1 any more").arg(shown);
    case Kind::NotSerial:
        return QStringLiteral("not a serial device: %1 is %2").arg(shown, what);
    case Kind::NoUart:
        return QStringLiteral("no UART: the kernel knows of no UART behind %1 (its type is unknown), so this "
                              "machine has no serial port there")
            .arg(location.isEmpty() ? shown : location);
    case Kind::TakenByBrltty: {
        // An empty ruleFile means no udev rule of brltty's matched, so brltty found the adapter by
        // its own search; otherwise the matching rule's file and line are named.
        const QString how = ruleFile.isEmpty()
                                ? QStringLiteral(", found by its own search for braille displays (no udev rule of "
                                                 "its names the adapter)")
                                : QStringLiteral(" by its udev rule in %1, line %2").arg(ruleFile).arg(ruleLine);
        return QStringLiteral("taken by brltty: brltty, the braille display driver, holds the adapter %1%2, so the "
                              "adapter has no tty")
            .arg(describeAdapter(adapter), how);
    }
    case Kind::NoAccess:
        // groupWouldGrant means that joining the device's group would give access, so the cause
        // names that group rather than only the mode.
        if (groupWouldGrant)
            return QStringLiteral("no access: %1 is for the group %2 (%3), and %4 is not in it")
                .arg(shown, group, modeShown(*this), user);
        return QStringLiteral("no access: %1 may not read and write %2 (%3)").arg(user, shown, modeShown(*this));
    case Kind::NotLoggedInAgain:
        return QStringLiteral("no access (log in again): %1 is in the group %2 of %3 (%4), but this session "
                              "began before that")
            .arg(user, group, shown, modeShown(*this));
    case Kind::InUse:
        // A pid of 0 here means another program holds the device but this user may not see which
        // one.
        if (!holder.pid)
            return QStringLiteral("in use by another program, one that %1 may not see").arg(user);
        if (!lockFile.isEmpty())
            return QStringLiteral("in use by %1, which holds the lock file %2").arg(holderShown(holder), lockFile);
        return QStringLiteral("in use by %1").arg(holderShown(holder));
    case Kind::ModemManager:
        return QStringLiteral("in use by ModemManager, which opens new serial ports to see whether a modem "
                              "answers");
    case Kind::StaleLock:
        // With lockOwner "root", this reads "only root may remove it"; with any other owner, "only
        // OWNER or root".
        return (holder.pid
                    ? QStringLiteral("stale lock: %1 names PID %2, whose program has ended").arg(lockFile).arg(holder.pid)
                    : QStringLiteral("stale lock: %1 names no process").arg(lockFile))
               + QStringLiteral(", and only %1 may remove it")
                     .arg(lockOwner == QLatin1String("root") ? lockOwner
                                                              : QStringLiteral("%1 or root").arg(lockOwner));
    case Kind::NoSuchComPort: {
        const QString has = plugged.isEmpty() ? QStringLiteral("; it has no COM port")
                                              : QStringLiteral("; its COM ports: %1").arg(pluggedList(*this));
        // Without a map, the port is simply absent from Windows; with one, the map assigned it a
        // COM port that Windows does not have. Either way the COM ports that are present are
        // listed.
        if (map.isEmpty())
            return QStringLiteral("missing: Windows has no %1").arg(shown) + has;
        return QStringLiteral("not assigned: Windows has no %1, which %2 names for %3")
                   .arg(shown, map, portOrAny(*this))
               + has;
    }
    case Kind::ComPortInUse:
        return QStringLiteral("in use by another program (Windows says access denied)");
    case Kind::NetworkPortName:
    case Kind::HostUnreachable:
    case Kind::ConnectionLost:
    case Kind::NetworkSystem:
        return detail;
    case Kind::HostNotKnown:
        return QStringLiteral("%1: name not known").arg(detail);
    case Kind::ConnectionRefused:
        return QStringLiteral("connection refused");
    case Kind::NoAnswer:
        return QStringLiteral("no answer within %1").arg(detail);
    case Kind::ServerClosed:
        return QStringLiteral("the server closed the connection");
    case Kind::ServerSilent:
        return QStringLiteral("no answer for %1").arg(detail);
    case Kind::NotRfc2217:
        return QStringLiteral("the server does not speak RFC 2217");
    case Kind::ComPortOptionOff:
        return QStringLiteral("the server turned the COM-port option off");
    case Kind::SettingsNotAcknowledged:
        return QStringLiteral("the server did not acknowledge the line settings");
    case Kind::OtherSettings:
        return QStringLiteral("the server set %1").arg(detail);
    case Kind::ServerSays:
    case Kind::ServerBusy:
        return QStringLiteral("the server says %1").arg(detail);
    }
    // Reached only for a kind value outside the enumerators, since the switch above has a case for
    // each of them.
    return detail;
}

bool PortProblem::fixNeedsNewLogin() const
{
    // Both cases are fixed by joining a group, which a session takes in only when it begins.
    return kind == Kind::NotLoggedInAgain || (kind == Kind::NoAccess && groupWouldGrant);
}

QString PortProblem::fix() const
{
    const QString shown = deviceShown(*this);
    // Network kinds are handled before the switch, so the cases below cover only device and
    // Windows kinds.
    if (isNetwork())
        return networkFix(*this);
    switch (kind) {
    case Kind::System:
        // Nothing sure is known of a cause the system only described, so no fix is offered.
        return QString();
    case Kind::NoDevice:
        return QStringLiteral("name a device in PORT_%1, or unset it").arg(portOrAny(*this));
    case Kind::Missing:
    case Kind::NotPlugged:
    case Kind::DanglingLink:
        return QStringLiteral("plug it in, or %1").arg(anotherDevice(*this, QStringLiteral("another device")));
    case Kind::Gone:
        return QStringLiteral("plug it back in: %1 opens again by itself").arg(portOrAny(*this));
    case Kind::NotSerial:
        return anotherDevice(*this, QStringLiteral("a serial device"));
    case Kind::NoUart:
        return anotherDevice(*this, QStringLiteral("your adapter's device"));
    case Kind::TakenByBrltty: {
        // No rule matched, so brltty's own probing took the adapter; naming the display in its
        // configuration stops that search.
        if (ruleFile.isEmpty())
            return QStringLiteral("keep brltty for a braille display, and name the display in /etc/brltty.conf "
                                  "(braille-driver and braille-device) so that it looks no further; then sudo "
                                  "systemctl restart brltty, and plug the adapter in again");
        // A rule under /etc/ can be edited where it is; any other is edited in a copy of the same
        // file name in /etc/udev/rules.d/, which udev reads in its place.
        const bool own = ruleFile.startsWith(QLatin1String("/etc/"));
        const QString copy = own ? QStringLiteral("in %1").arg(ruleFile)
                                 : QStringLiteral("in a copy of %1 in /etc/udev/rules.d/").arg(ruleFile);
        // With a serial, only this adapter is kept out of the rule's match; without one, the whole
        // line is commented out, braille displays of the same IDs included.
        const QString change = adapter.serial.isEmpty()
                                   ? QStringLiteral("put # before line %1 (no serial number tells this adapter from "
                                                    "a braille display of the same IDs)")
                                         .arg(ruleLine)
                                   : QStringLiteral("add ENV{ID_SERIAL_SHORT}!=\"%1\", to line %2")
                                         .arg(adapter.serial)
                                         .arg(ruleLine);
        return QStringLiteral("keep brltty, and stop the rule taking this adapter: unplug it, %1 %2, sudo udevadm "
                              "control --reload, then plug it in again")
            .arg(copy, change);
    }
    case Kind::NoAccess:
        if (groupWouldGrant)
            return QStringLiteral("sudo adduser %1 %2, then log out and in again").arg(user, group);
        return QStringLiteral("as root, let a group of %1's read and write it (a udev rule with GROUP and "
                              "MODE, as Debian's gives serial devices to the group dialout)")
            .arg(user);
    case Kind::NotLoggedInAgain:
        return QStringLiteral("log out and in again");
    case Kind::InUse:
        if (!holder.pid)
            return QStringLiteral("close the program that has it open (as root, comtest-ports check %1 tells "
                                  "which)")
                .arg(portOrAny(*this));
        return QStringLiteral("close %1, or wait until it lets go").arg(holderShown(holder));
    case Kind::ModemManager:
        return QStringLiteral("wait a few seconds: it lets go once it has probed; for an adapter that is never a "
                              "modem, a udev rule in /etc/udev/rules.d/ tells it so: %1ENV{ID_MM_DEVICE_IGNORE}=\"1\"")
            .arg(udevMatch(adapter));
    case Kind::StaleLock:
        // sudo is left out only when this user owns the lock file.
        return QStringLiteral("%1rm %2").arg(lockOwner == user ? QString() : QStringLiteral("sudo "), lockFile);
    case Kind::NoSuchComPort:
        // With exactly one COM port present, the fix names it; otherwise "COMn" is left for the
        // port Windows gives the adapter.
        if (plugged.size() == 1)
            return QStringLiteral("plug the adapter in, or make %1 the port that is: %2")
                .arg(portOrAny(*this), renaming(*this, plugged.first().tty));
        return QStringLiteral("plug the adapter in, and make %1 the COM port Windows gives it: %2")
            .arg(portOrAny(*this), renaming(*this, QStringLiteral("COMn")));
    case Kind::ComPortInUse:
        return QStringLiteral("close the program that has %1 open (a terminal, another comtest), then start again")
            .arg(shown);
    default:
        return QString();
    }
}
