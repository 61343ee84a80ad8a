// Why a device of this Linux machine cannot be used, from its node, the
// user's groups, the lock files, the processes and the USB bus.
#include "PortDiagnosis.h"

#include "UdevNames.h"

#include <QFileInfo>

#include <algorithm>

namespace {

using Kind = PortProblem::Kind;

// Each problem below starts from these fields, recording where the name leads.
PortProblem problemOf(Kind kind, const QString &name, const NodeFacts &node)
{
    PortProblem problem;
    problem.kind = kind;
    problem.device = name;
    problem.location = node.location;
    problem.linkTarget = node.linkTarget;
    return problem;
}

// The mode as ls shows a character device's.
QString modeText(unsigned mode)
{
    // Only the nine permission bits are shown: 0660 gives "crw-rw----".
    QString text = QStringLiteral("c");
    for (int shift = 6; shift >= 0; shift -= 3) {
        text += (mode >> shift) & 4 ? QLatin1Char('r') : QLatin1Char('-');
        text += (mode >> shift) & 2 ? QLatin1Char('w') : QLatin1Char('-');
        text += (mode >> shift) & 1 ? QLatin1Char('x') : QLatin1Char('-');
    }
    return text;
}

// A kernel name of a USB adapter's tty, which a USB serial driver or
// cdc-acm gives.
bool namesUsbTty(const QString &name)
{
    // Only the file name counts, so /dev/ttyUSB0 and ttyACM1 match whatever directory they are in.
    const QString file = QFileInfo(name).fileName();
    return file.startsWith(QLatin1String("ttyUSB")) || file.startsWith(QLatin1String("ttyACM"));
}

// A name that leads nowhere: an adapter not plugged in, or one that brltty
// holds through the USB bus, which takes its tty away.
PortProblem absent(PortFacts &facts, const QString &name, const NodeFacts &node, bool gone)
{
    const std::optional<QString> serial = byIdSerial(name);
    // The link target is also checked, so a link that points to ttyUSB0 counts as a USB tty.
    const bool usbTty = namesUsbTty(name) || namesUsbTty(node.linkTarget);
    // brltty is looked for only when the name leads to a USB adapter and a program named brltty is
    // running.
    if ((serial || usbTty) && !facts.running(QStringLiteral("brltty")).isEmpty()) {
        for (const UsbDeviceFacts &device : facts.usbDevices()) {
            // With a serial, a USB device matches only when the udev serial built from its facts
            // equals it; without one, usbTty is true here and every device passes this test.
            const bool named = serial ? udevSerial(device.manufacturer, device.productName, device.serial, device.usbId)
                                            == *serial
                                      : usbTty;
            // brltty's hold shows as a device a program claims that has no tty left; others are
            // passed over.
            if (!named || !device.ttys.isEmpty() || !device.claimedByProgram)
                continue;
            PortProblem problem = problemOf(Kind::TakenByBrltty, name, node);
            // ttys is empty here, so value(0) gives an empty tty name.
            problem.adapter = device.adapter(device.ttys.value(0));
            const QList<UdevRuleFacts> rules = facts.brlttyRules(device);
            // Only the first brltty rule found is named.
            if (!rules.isEmpty()) {
                problem.ruleFile = rules.first().file;
                problem.ruleLine = rules.first().line;
            }
            return problem;
        }
    }
    // Gone wins over all; a serial name means an adapter not plugged; otherwise a dangling link or
    // a plain missing name.
    const Kind kind = gone                                         ? Kind::Gone
                      : serial                                     ? Kind::NotPlugged
                      : node.type == NodeFacts::Type::DanglingLink ? Kind::DanglingLink
                                                                   : Kind::Missing;
    PortProblem problem = problemOf(kind, name, node);
    if (serial)
        problem.adapter.byIdName = *serial;
    // The ports that are plugged are listed only for a name that never opened, not for one that
    // went away.
    if (!gone)
        problem.plugged = facts.pluggedPorts();
    return problem;
}

PortProblem accessProblem(PortFacts &facts, const QString &name, const NodeFacts &node)
{
    const UserFacts user = facts.user();
    const std::optional<GroupFacts> group = facts.group(node.gid);
    // Mask 060 holds the group's read and write bits; both must be set.
    const bool groupMayUse = (node.mode & 060) == 060;
    const bool listed = user.gid == node.gid || (group && group->members.contains(user.name));
    const bool inSession = user.sessionGroups.contains(node.gid);
    // In the group and granted by it but not in this session's groups means the group was joined
    // since login; anything else is no access.
    PortProblem problem =
        problemOf(groupMayUse && listed && !inSession ? Kind::NotLoggedInAgain : Kind::NoAccess, name, node);
    problem.user = user.name;
    problem.owner = node.owner;
    problem.group = node.group;
    problem.mode = modeText(node.mode);
    // With mode 0660, a user neither in the group nor the owner would be let in by joining it.
    problem.groupWouldGrant = groupMayUse && !listed && user.uid != node.uid;
    return problem;
}

PortProblem holderProblem(const QString &name, const NodeFacts &node, const PortProblem::Process &holder)
{
    // ModemManager gets its own kind; any other holder is simply in use.
    PortProblem problem = problemOf(holder.program == QLatin1String("ModemManager") ? Kind::ModemManager : Kind::InUse,
                                    name, node);
    problem.holder = holder;
    return problem;
}

// The USB adapter whose tty the device is, for a rule that names it.
PortProblem::Adapter adapterWithTty(PortFacts &facts, const QString &location)
{
    for (const UsbDeviceFacts &device : facts.usbDevices()) {
        // The first USB device that lists this tty is the one named.
        if (device.ttys.contains(location))
            return device.adapter(device.ttys.value(0));
    }
    return PortProblem::Adapter();
}

} // namespace

QList<PortProblem> portProblems(PortFacts &facts, const QString &name, const std::optional<OpenFailure> &failure)
{
    const NodeFacts node = facts.node(name);
    // A name that is not a character device gives one problem and nothing more.
    switch (node.type) {
    case NodeFacts::Type::Missing:
    case NodeFacts::Type::DanglingLink:
        return {absent(facts, name, node, false)};
    case NodeFacts::Type::Directory:
    case NodeFacts::Type::Other: {
        PortProblem problem = problemOf(Kind::NotSerial, name, node);
        problem.what = node.type == NodeFacts::Type::Directory ? QStringLiteral("a directory") : node.what;
        problem.plugged = facts.pluggedPorts();
        return {problem};
    }
    case NodeFacts::Type::CharacterDevice:
        break;
    }
    // An empty subsystem is not known and passes; only a known one other than tty rules the device
    // out.
    if (!node.subsystem.isEmpty() && node.subsystem != QLatin1String("tty")) {
        PortProblem problem = problemOf(Kind::NotSerial, name, node);
        problem.what = QStringLiteral("a %1 device, no tty").arg(node.subsystem);
        problem.plugged = facts.pluggedPorts();
        return {problem};
    }
    const std::optional<int> uart = facts.uartType(node.location);
    // A UART type of 0 reads as no UART; no type at all passes.
    if (uart && *uart == 0) {
        PortProblem problem = problemOf(Kind::NoUart, name, node);
        problem.plugged = facts.pluggedPorts();
        return {problem};
    }

    // From here the causes gather in order: access first, then holders, then ModemManager.
    QList<PortProblem> found;
    if (!facts.mayOpen(node.location))
        found << accessProblem(facts, name, node);
    const std::optional<LockFacts> lock = facts.lock(node.location);
    // A live lock names its holder; a dead one this user cannot remove is a stale lock.
    if (lock && lock->alive) {
        PortProblem problem = holderProblem(name, node, {lock->pid, lock->program});
        problem.lockFile = lock->path;
        found << problem;
    } else if (lock && !lock->removable) {
        // One this user may remove, Qt SerialPort removes itself.
        PortProblem problem = problemOf(Kind::StaleLock, name, node);
        problem.holder.pid = lock->pid;
        problem.lockFile = lock->path;
        problem.lockOwner = lock->owner;
        problem.user = facts.user().name;
        found << problem;
    }
    for (const PortProblem::Process &holder : facts.holders(node.location)) {
        // The holder already named by a live lock is not listed twice.
        if (!lock || !lock->alive || holder.pid != lock->pid)
            found << holderProblem(name, node, holder);
    }
    const bool modemManagerFound =
        std::any_of(found.cbegin(), found.cend(), [](const PortProblem &p) { return p.kind == Kind::ModemManager; });
    // ModemManager is added only where it was not already found as a holder.
    if (!modemManagerFound && facts.modemManagerUses(node.location))
        found << problemOf(Kind::ModemManager, name, node);
    for (PortProblem &problem : found) {
        if (problem.kind == Kind::ModemManager)
            problem.adapter = adapterWithTty(facts, node.location);
    }
    // The open's own error is consulted only when the facts found nothing.
    if (failure && found.isEmpty()) {
        // Qt SerialPort tells a device that another program opened for its
        // sole use (EBUSY) as a permission error; access was ruled out above.
        if (failure->error == QSerialPort::PermissionError) {
            PortProblem problem = problemOf(Kind::InUse, name, node);
            problem.user = facts.user().name;
            found << problem;
        } else {
            PortProblem problem = PortProblem::system(failure->text);
            problem.device = name;
            found << problem;
        }
    }
    return found;
}

PortProblem goneProblem(PortFacts &facts, const QString &name, const QString &text)
{
    // Only a name that leads nowhere now is looked into further; else the system's words stand.
    const NodeFacts node = facts.node(name);
    if (node.type == NodeFacts::Type::Missing || node.type == NodeFacts::Type::DanglingLink)
        return absent(facts, name, node, true);
    return PortProblem::system(text);
}
