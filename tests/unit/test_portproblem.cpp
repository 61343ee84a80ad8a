// Why a port cannot be used, found from the facts a system gives, and how
// each cause is told: the table cell, the cause with its facts and the fix.
// The facts are a fake of what stat, access, the user and group databases,
// the lock directories, /proc, sysfs (the UART's type, the USB bus) and
// udev's rules give, so that each cause is found from exactly the facts
// that make it.
#include "PortDiagnosis.h"
#include "PortFacts.h"
#include "PortProblem.h"
#include "UdevNames.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <functional>
#include <ostream>

// QStrings in gtest's messages as text.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Kind = PortProblem::Kind;

// Both names lead to the same node facts in the constructor, so a case can remove one and keep the
// other, as the by-id and the gone cases do.
const QString adapterTty = QStringLiteral("/dev/ttyUSB0");
const QString byIdLink = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3J2B-if00-port0");
// Group and user IDs; the user's primary group shares the user ID, so at first the session holds
// that group alone.
constexpr unsigned dialout = 20;
constexpr unsigned jan = 1000;

// The adapter on the USB bus at start: its ttys tie it to adapterTty, usbId gives the vendor and
// product IDs quoted in udev rules, and serial is the part by-id names and rule fixes use.
UsbDeviceFacts ftdi()
{
    UsbDeviceFacts device;
    device.product = QStringLiteral("403/6001/600");
    device.usbId = QStringLiteral("0403:6001");
    device.manufacturer = QStringLiteral("FTDI");
    device.productName = QStringLiteral("FT232R USB UART");
    device.serial = QStringLiteral("A10K3J2B");
    device.ttys = QStringList{adapterTty};
    return device;
}

// An adapter of other IDs at the given tty, for cases that set pluggedIn instead of deriving it
// from usb.
PortProblem::Adapter plugged(const QString &tty)
{
    return PortProblem::Adapter{QStringLiteral("067b:2303"), QStringLiteral("Prolific"), QStringLiteral("USB-Serial"),
                                QString(), QString(), tty};
}

// A machine as the system tells of it to the user jan: one FTDI adapter,
// /dev/ttyUSB0, root:dialout 0660 and free; jan is in no group but his own.
struct FakeFacts : PortFacts
{
    // Read through QHash::value, so a name never inserted yields a default-constructed NodeFacts.
    QHash<QString, NodeFacts> nodes; // by name; any other name is missing
    // Empty at first, so access(2) refuses every path; kept apart from the group facts so access
    // can be granted with no group, as an ACL does.
    QSet<QString> openable;          // what access(2) allows
    // Name, uid, primary gid and the groups this login session carries.
    UserFacts me{QStringLiteral("jan"), jan, jan, {jan}};
    // The group database knows dialout with no members; being listed here and being in the session
    // are set apart to tell a missing membership from a login older than it.
    QHash<unsigned, GroupFacts> groups{{dialout, {QStringLiteral("dialout"), {}}}};
    // Unset means there is no lock file.
    std::optional<LockFacts> lockFile;
    // Processes the user can see holding the device; empty means none seen.
    QList<PortProblem::Process> holding;
    bool modemManager = false;
    // The kernel's UART type for the node; the no-UART case sets 0, told as an unknown type.
    std::optional<int> uart;
    QList<UsbDeviceFacts> usb{ftdi()};
    // Running PIDs per program name; a program not inserted has none.
    QHash<QString, QList<qint64>> programs;
    // Lines of brltty's udev rules that name the adapter, each as file and line number.
    QList<UdevRuleFacts> rules;
    std::optional<QList<PortProblem::Adapter>> pluggedIn; // as the USB bus has them, unless given

    // Makes the tty and its by-id link the same character device: root:dialout, mode 0660 (told as
    // crw-rw----), in the tty subsystem.
    FakeFacts()
    {
        NodeFacts tty;
        tty.type = NodeFacts::Type::CharacterDevice;
        tty.location = adapterTty;
        tty.mode = 0660;
        tty.uid = 0;
        tty.gid = dialout;
        tty.owner = QStringLiteral("root");
        tty.group = QStringLiteral("dialout");
        tty.subsystem = QStringLiteral("tty");
        nodes.insert(adapterTty, tty);
        nodes.insert(byIdLink, tty);
    }

    // For cases to edit: operator[] inserts a default entry for a new name, so setting a field
    // through it also creates the node.
    NodeFacts &node(const char *name) { return nodes[QString::fromLatin1(name)]; }

    NodeFacts node(const QString &name) override { return nodes.value(name); }
    bool mayOpen(const QString &location) override { return openable.contains(location); }
    UserFacts user() override { return me; }
    std::optional<GroupFacts> group(unsigned gid) override
    {
        return groups.contains(gid) ? std::optional<GroupFacts>(groups.value(gid)) : std::nullopt;
    }
    std::optional<LockFacts> lock(const QString &) override { return lockFile; }
    QList<PortProblem::Process> holders(const QString &) override { return holding; }
    bool modemManagerUses(const QString &) override { return modemManager; }
    std::optional<int> uartType(const QString &) override { return uart; }
    QList<UsbDeviceFacts> usbDevices() override { return usb; }
    QList<qint64> running(const QString &program) override { return programs.value(program); }
    QList<UdevRuleFacts> brlttyRules(const UsbDeviceFacts &) override { return rules; }
    // Unless a case sets pluggedIn, each tty of each USB device is one plugged adapter, so
    // clearing usb or a device's ttys leaves none plugged.
    QList<PortProblem::Adapter> pluggedPorts() override
    {
        if (pluggedIn)
            return *pluggedIn;
        QList<PortProblem::Adapter> found;
        for (const UsbDeviceFacts &device : usb) {
            for (const QString &tty : device.ttys)
                found << device.adapter(tty);
        }
        return found;
    }
};

// What comes of facts: each cause as it is told, state | cause | fix.
QStringList told(const QList<PortProblem> &problems, const QString &port = QStringLiteral("COM1"))
{
    QStringList lines;
    for (PortProblem problem : problems) {
        problem.port = port;
        lines << problem.state() + QStringLiteral(" | ") + problem.cause() + QStringLiteral(" | ") + problem.fix();
    }
    return lines;
}

// The adapter's lock file, naming a process.
LockFacts lockOf(qint64 pid, bool alive, const char *program, const char *owner, bool removable)
{
    // alive tells whether the named PID still runs and removable whether this user may delete the
    // file; the path is the adapter's lock in /var/lock whatever the arguments.
    return LockFacts{QStringLiteral("/var/lock/LCK..ttyUSB0"), pid, alive, QString::fromLatin1(program),
                     QString::fromLatin1(owner), removable};
}

// The whole state of a user in dialout since before this login: access(2) allows the tty, the
// session carries the group and the database lists the user.
void inDialout(FakeFacts &facts)
{
    facts.openable.insert(adapterTty);
    facts.me.sessionGroups << dialout;
    facts.groups[dialout].members << QStringLiteral("jan");
}

// brltty runs, and holds the FTDI adapter through usbfs: it has no tty.
void brlttyHoldsTheAdapter(FakeFacts &facts)
{
    // Both device nodes go, the adapter loses its ttys and is marked claimed by a program, and
    // brltty runs as PID 812; without that running brltty the same facts are told as a missing
    // device, as one case shows.
    facts.nodes.remove(adapterTty);
    facts.nodes.remove(byIdLink);
    facts.programs.insert(QStringLiteral("brltty"), {812});
    facts.usb.first().ttys.clear();
    facts.usb.first().claimedByProgram = true;
}

// One row: a label for the trace, edits to fresh facts, the device asked about, the open failure
// if any, and the told lines expected in order, none when nothing is wrong.
struct Case
{
    const char *what;
    std::function<void(FakeFacts &)> facts;
    QString device;
    std::optional<OpenFailure> failure;
    QStringList causes;
};

TEST(PortProblems, EachCauseFoundFromTheFactsThatMakeItAndToldWithItsFix)
{
    const QString tty = adapterTty;
    // No open failure: the causes come from the facts alone.
    const std::optional<OpenFailure> none;
    const Case cases[] = {
        {"free, jan in dialout in this session", inDialout, tty, none, {}},
        {"an ACL grants it", [](FakeFacts &f) { f.openable.insert(adapterTty); }, tty, none, {}},
        {"not in the group",
         [](FakeFacts &) {},
         tty,
         none,
         {"no access | no access: /dev/ttyUSB0 is for the group dialout (crw-rw---- root dialout), and jan is not in "
          "it | sudo adduser jan dialout, then log out and in again"}},
        {"added to the group, this session older",
         [](FakeFacts &f) { f.groups[dialout].members << QStringLiteral("jan"); },
         tty,
         none,
         {"no access (log in again) | no access (log in again): jan is in the group dialout of /dev/ttyUSB0 "
          "(crw-rw---- root dialout), but this session began before that | log out and in again"}},
        {"for its owner alone",
         [](FakeFacts &f) { f.node("/dev/ttyUSB0").mode = 0600; },
         tty,
         none,
         {"no access | no access: jan may not read and write /dev/ttyUSB0 (crw------- root dialout) | as root, let a "
          "group of jan's read and write it (a udev rule with GROUP and MODE, as Debian's gives serial devices to "
          "the group dialout)"}},
        {"a live lock file: another comtest",
         [](FakeFacts &f) {
             // The lock's PID is also the holder seen; the two facts give one in-use cause that
             // names the lock file, not two causes.
             inDialout(f);
             f.lockFile = lockOf(22967, true, "comtest", "bob", false);
             f.holding = {{22967, QStringLiteral("comtest")}};
         },
         tty,
         OpenFailure{QSerialPort::PermissionError, QStringLiteral("Permission error while locking the device")},
         {"in use by PID 22967 (comtest) | in use by PID 22967 (comtest), which holds the lock file "
          "/var/lock/LCK..ttyUSB0 "
          "| close PID 22967 (comtest), or wait until it lets go"}},
        {"a stale lock file of root's",
         [](FakeFacts &f) {
             // A lock whose process has ended and which only root may remove is its own cause,
             // with a sudo rm fix.
             inDialout(f);
             f.lockFile = lockOf(4242, false, "", "root", false);
         },
         tty,
         none,
         {"stale lock | stale lock: /var/lock/LCK..ttyUSB0 names PID 4242, whose program has ended, and only root may "
          "remove it | sudo rm /var/lock/LCK..ttyUSB0"}},
        {"a stale lock file this user may remove, as Qt SerialPort does itself",
         [](FakeFacts &f) {
             // The same stale lock, removable by this user, gives no cause at all, the open being
             // left to clear it.
             inDialout(f);
             f.lockFile = lockOf(4242, false, "", "jan", true);
         },
         tty,
         none,
         {}},
        {"held open by a program jan sees, and jan not in the group: both",
         [](FakeFacts &f) { f.holding = {{3180, QStringLiteral("minicom")}}; },
         tty,
         none,
         {"no access | no access: /dev/ttyUSB0 is for the group dialout (crw-rw---- root dialout), and jan is not in "
          "it | sudo adduser jan dialout, then log out and in again",
          "in use by PID 3180 (minicom) | in use by PID 3180 (minicom) | close PID 3180 (minicom), or wait until it "
          "lets go"}},
        {"ModemManager probing, as root sees it",
         [](FakeFacts &f) {
             // A holder of that name, or modemManagerUses in the next case, gives the same told
             // text; the quoted udev rule splits usbId 0403:6001 into vendor and product.
             inDialout(f);
             f.holding = {{640, QStringLiteral("ModemManager")}};
         },
         tty,
         none,
         {"in use by ModemManager | in use by ModemManager, which opens new serial ports to see whether a modem "
          "answers | wait a few seconds: it lets go once it has probed; for an adapter that is never a modem, a udev "
          "rule in /etc/udev/rules.d/ tells it so: ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
          "ENV{ID_MM_DEVICE_IGNORE}=\"1\""}},
        {"ModemManager's modem, as it says over D-Bus",
         [](FakeFacts &f) {
             inDialout(f);
             f.modemManager = true;
         },
         tty,
         none,
         {"in use by ModemManager | in use by ModemManager, which opens new serial ports to see whether a modem "
          "answers | wait a few seconds: it lets go once it has probed; for an adapter that is never a modem, a udev "
          "rule in /etc/udev/rules.d/ tells it so: ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
          "ENV{ID_MM_DEVICE_IGNORE}=\"1\""}},
        {"busy: held for its sole use by a program jan may not see",
         inDialout,
         tty,
         OpenFailure{QSerialPort::PermissionError, QStringLiteral("Device or resource busy")},
         {"in use | in use by another program, one that jan may not see | close the program that has it open (as "
          "root, comtest-ports check COM1 tells which)"}},
        {"a failure the facts do not explain",
         inDialout,
         tty,
         OpenFailure{QSerialPort::ResourceError, QStringLiteral("Input/output error")},
         {"Input/output error | Input/output error | "}},
        {"not there, another adapter plugged in",
         [](FakeFacts &f) { f.nodes.remove(adapterTty); },
         QStringLiteral("/dev/ttyUSB1"),
         none,
         {"missing | missing: nothing is at /dev/ttyUSB1, but plugged in is /dev/ttyUSB0 (0403:6001 FTDI FT232R USB "
          "UART, serial A10K3J2B) | plug it in, or make COM1 the adapter plugged in: comtest-ports set COM1 "
          "/dev/ttyUSB0"}},
        {"an adapter's by-id name, the adapter not plugged in, nothing else either",
         [](FakeFacts &f) {
             // With usb empty nothing is plugged, so the adapter is described from the serial part
             // of the link's own name, its underscores told as blanks.
             f.nodes.remove(byIdLink);
             f.usb.clear();
         },
         byIdLink,
         none,
         {"not plugged in | not plugged in: the adapter FTDI FT232R USB UART A10K3J2B is not on the USB bus, and no "
          "USB serial adapter is plugged in | plug it in, or name another device: comtest-ports set COM1 "
          "DEVICE"}},
        {"a link that leads nowhere, two others plugged in",
         [](FakeFacts &f) {
             // pluggedIn replaces what pluggedPorts would derive from usb, so the cause lists
             // exactly these two adapters.
             f.node("/home/jan/cable").type = NodeFacts::Type::DanglingLink;
             f.node("/home/jan/cable").linkTarget = QStringLiteral("/dev/ttyUSB3");
             f.pluggedIn = QList<PortProblem::Adapter>{plugged(QStringLiteral("/dev/ttyUSB1")),
                                                       plugged(QStringLiteral("/dev/ttyUSB2"))};
         },
         QStringLiteral("/home/jan/cable"),
         none,
         {"dangling link | dangling link: /home/jan/cable leads to /dev/ttyUSB3, which is not there, but plugged in "
          "are /dev/ttyUSB1 (067b:2303 Prolific USB-Serial), /dev/ttyUSB2 (067b:2303 Prolific USB-Serial) | plug it "
          "in, or name another device: comtest-ports set COM1 DEVICE"}},
        {"taken by brltty, by its udev rule",
         [](FakeFacts &f) {
             brlttyHoldsTheAdapter(f);
             f.rules = {{QStringLiteral("/usr/lib/udev/rules.d/85-brltty.rules"), 42}};
         },
         byIdLink,
         none,
         {"taken by brltty | taken by brltty: brltty, the braille display driver, holds the adapter 0403:6001 FTDI "
          "FT232R USB UART, serial A10K3J2B by its udev rule in /usr/lib/udev/rules.d/85-brltty.rules, line 42, so "
          "the adapter has no tty | keep brltty, and stop the rule taking this adapter: "
          "unplug it, in a copy of /usr/lib/udev/rules.d/85-brltty.rules in /etc/udev/rules.d/ add "
          "ENV{ID_SERIAL_SHORT}!=\"A10K3J2B\", to line 42, sudo udevadm control --reload, then plug it in again"}},
        {"taken by brltty, by its kernel name, an adapter without a serial number",
         [](FakeFacts &f) {
             brlttyHoldsTheAdapter(f);
             f.usb.first().serial.clear();
             f.rules = {{QStringLiteral("/etc/udev/rules.d/85-brltty.rules"), 7}};
         },
         tty,
         none,
         {"taken by brltty | taken by brltty: brltty, the braille display driver, holds the adapter 0403:6001 FTDI "
          "FT232R USB UART by its udev rule in /etc/udev/rules.d/85-brltty.rules, line 7, so the adapter has no tty "
          "| keep "
          "brltty, and stop the rule taking this adapter: unplug it, in /etc/udev/rules.d/85-brltty.rules put # "
          "before line 7 (no serial number tells this adapter from a braille display of the same IDs), sudo udevadm "
          "control --reload, then plug it in again"}},
        {"taken by brltty's own search, no rule naming it",
         brlttyHoldsTheAdapter,
         byIdLink,
         none,
         {"taken by brltty | taken by brltty: brltty, the braille display driver, holds the adapter 0403:6001 FTDI "
          "FT232R USB UART, serial A10K3J2B, found by its own search for braille displays (no udev rule of its names "
          "the adapter), so the adapter has no tty | keep brltty for a braille display, and name the display in "
          "/etc/brltty.conf (braille-driver and braille-device) so that it looks no further; then sudo systemctl "
          "restart brltty, and plug the adapter in again"}},
        {"a USB device held through usbfs with brltty not running is not brltty's",
         [](FakeFacts &f) {
             // With no brltty running, the usbfs claim is not put down to it; the adapter has no
             // tty, so the result is a missing device with nothing plugged in.
             brlttyHoldsTheAdapter(f);
             f.programs.clear();
         },
         tty,
         none,
         {"missing | missing: nothing is at /dev/ttyUSB0, and no USB serial adapter is plugged in | plug it in, or "
          "name another device: comtest-ports set COM1 DEVICE"}},
        {"no UART behind ttyS0",
         [](FakeFacts &f) {
             // Copies the adapter's node facts to /dev/ttyS0 and then corrects its location; uart
             // 0 makes the type one the kernel does not know.
             f.nodes.insert(QStringLiteral("/dev/ttyS0"), f.nodes.value(adapterTty));
             f.node("/dev/ttyS0").location = QStringLiteral("/dev/ttyS0");
             f.uart = 0;
         },
         QStringLiteral("/dev/ttyS0"),
         OpenFailure{QSerialPort::ResourceError, QStringLiteral("Input/output error")},
         {"no UART | no UART: the kernel knows of no UART behind /dev/ttyS0 (its type is unknown), so this machine has "
          "no serial port there | make COM1 the adapter plugged in: comtest-ports set COM1 /dev/ttyUSB0"}},
        {"a device that is no tty",
         [](FakeFacts &f) {
             // A character device whose subsystem is not tty; the cause names that subsystem.
             NodeFacts null;
             null.type = NodeFacts::Type::CharacterDevice;
             null.location = QStringLiteral("/dev/null");
             null.subsystem = QStringLiteral("mem");
             f.nodes.insert(QStringLiteral("/dev/null"), null);
         },
         QStringLiteral("/dev/null"),
         none,
         {"not a serial device | not a serial device: /dev/null is a mem device, no tty | make COM1 the adapter "
          "plugged in: comtest-ports set COM1 /dev/ttyUSB0"}},
        {"a directory",
         [](FakeFacts &f) { f.node("/home/jan").type = NodeFacts::Type::Directory; },
         QStringLiteral("/home/jan"),
         none,
         {"not a serial device | not a serial device: /home/jan is a directory | make COM1 the adapter plugged in: "
          "comtest-ports set COM1 /dev/ttyUSB0"}},
    };
    // Fresh facts for each case, so no edit carries into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeFacts facts;
        c.facts(facts);
        // told gives each problem the port COM1, which the expected fixes quote.
        EXPECT_EQ(told(portProblems(facts, c.device, c.failure)), c.causes);
    }
}

TEST(PortProblems, OnlyAFixThatChangesTheUsersGroupsNeedsANewLogin)
{
    const struct
    {
        const char *what;
        std::function<void(FakeFacts &)> facts;
        bool needsNewLogin;
    } cases[] = {
        {"not in the group", [](FakeFacts &) {}, true},
        {"added to the group, this session older",
         [](FakeFacts &f) { f.groups[dialout].members << QStringLiteral("jan"); }, true},
        {"for its owner alone: no group would grant it", [](FakeFacts &f) { f.node("/dev/ttyUSB0").mode = 0600; },
         false},
        {"held by a program jan sees",
         [](FakeFacts &f) {
             inDialout(f);
             f.holding = {{3180, QStringLiteral("minicom")}};
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeFacts facts;
        c.facts(facts);
        // Only the first cause is checked: a missing or outdated group needs a new login, while
        // the owner-only mode and a holding program do not.
        const QList<PortProblem> problems = portProblems(facts, adapterTty, std::nullopt);
        ASSERT_FALSE(problems.isEmpty());
        EXPECT_EQ(problems.first().fixNeedsNewLogin(), c.needsNewLogin);
    }
}

TEST(PortProblems, AnOpenThatFailedTellsItsFirstCauseAndADeviceGoneWhyItWent)
{
    FakeFacts facts;
    facts.holding = {{3180, QStringLiteral("minicom")}};
    // After a failed open one cause is told: the program holding the tty would also be found, but
    // the missing group comes first, as in the two-cause case above.
    EXPECT_EQ(openProblem(facts, adapterTty, {QSerialPort::PermissionError, QStringLiteral("Permission denied")}).kind,
              Kind::NoAccess);

    // Gone: unplugged, or taken by brltty; else what the system said.
    facts.nodes.remove(byIdLink);
    // The by-id link is gone though usb still lists the adapter, and the loss is told as
    // unplugged, naming the adapter; the fix expects COM1 to reopen by itself.
    EXPECT_EQ(told({goneProblem(facts, byIdLink, QStringLiteral("Input/output error"))}),
              QStringList{"gone | gone: the adapter FTDI FT232R USB UART A10K3J2B is no longer plugged in | plug it "
                          "back in: COM1 opens again by itself"});
    // The tty itself is still there, so nothing explains the loss: the system's text is state and
    // cause, and the fix is empty.
    EXPECT_EQ(told({goneProblem(facts, adapterTty, QStringLiteral("Input/output error"))}),
              QStringList{"Input/output error | Input/output error | "});
    brlttyHoldsTheAdapter(facts);
    // Once brlttyHoldsTheAdapter applies, the same loss is put down to brltty.
    EXPECT_EQ(goneProblem(facts, adapterTty, QStringLiteral("Input/output error")).kind, Kind::TakenByBrltty);
}

TEST(PortProblems, AFixNamesTheDeviceWhereTheUserNamedIt)
{
    FakeFacts facts;
    facts.nodes.remove(adapterTty);
    // value(0) yields a default PortProblem if no cause was found; here the missing /dev/ttyUSB1
    // gives one whose fix names the plugged /dev/ttyUSB0.
    PortProblem problem = portProblems(facts, QStringLiteral("/dev/ttyUSB1")).value(0);
    problem.port = QStringLiteral("COM3");
    // When the mapping came from the environment, the fix is a PORT_COM3 assignment rather than a
    // comtest-ports command.
    problem.fromEnvironment = true;
    EXPECT_EQ(problem.fix(), "plug it in, or make COM3 the adapter plugged in: PORT_COM3=/dev/ttyUSB0");
    problem.fromEnvironment = false;
    // With no port, COMn takes the port's place in both the sentence and the command.
    problem.port.clear(); // a device no port names
    EXPECT_EQ(problem.fix(), "plug it in, or make COMn the adapter plugged in: comtest-ports set COMn /dev/ttyUSB0");
}

TEST(PortProblems, WindowsCausesToldAsWindowsTellsThem)
{
    PortProblem missing;
    missing.kind = Kind::NoSuchComPort;
    missing.device = QStringLiteral("COM7");
    missing.port = QStringLiteral("COM1");
    // The cause lists Windows' COM ports with maker and product, and the fix names the plugged
    // COM3 as the one to assign.
    missing.plugged = {PortProblem::Adapter{QString(), QStringLiteral("FTDI"), QStringLiteral("USB Serial Port"),
                                            QString(), QString(), QStringLiteral("COM3")}};
    EXPECT_EQ(missing.state(), "missing");
    EXPECT_EQ(missing.cause(), "missing: Windows has no COM7; its COM ports: COM3 (FTDI USB Serial Port)");
    EXPECT_EQ(missing.fix(), "plug the adapter in, or make COM1 the port that is: comtest-ports set COM1 COM3");
    // Naming the map and leaving nothing plugged turns the state to not assigned; the cause cites
    // the map and the fix leaves COMn for the name Windows will give.
    missing.map = QStringLiteral("C:/Users/jan/AppData/Local/comtest/ports.conf");
    missing.plugged.clear();
    EXPECT_EQ(missing.state(), "not assigned");
    EXPECT_EQ(missing.cause(), "not assigned: Windows has no COM7, which C:/Users/jan/AppData/Local/comtest/ports.conf "
                               "names for COM1; it has no COM port");
    EXPECT_EQ(missing.fix(), "plug the adapter in, and make COM1 the COM port Windows gives it: comtest-ports set COM1 "
                             "COMn");

    PortProblem inUse;
    inUse.kind = Kind::ComPortInUse;
    inUse.device = QStringLiteral("COM3");
    EXPECT_EQ(inUse.state(), "in use");
    EXPECT_EQ(inUse.cause(), "in use by another program (Windows says access denied)");
    EXPECT_EQ(inUse.fix(), "close the program that has COM3 open (a terminal, another comtest), then start again");
}

TEST(PortProblems, ANetworkDevicesReasonsKeepTheirWordsAndGetTheirFixes)
{
    struct NetworkCase
    {
        Kind kind;
        const char *detail;
        const char *cause;
        const char *fix;
    };
    const NetworkCase cases[] = {
        {Kind::ConnectionRefused, "", "connection refused",
         "start the server, or check that rfc2217://lab-pi:3001 is the port it serves"},
        {Kind::HostNotKnown, "lab-pi", "lab-pi: name not known", "check the host's name in rfc2217://lab-pi:3001"},
        {Kind::NoAnswer, "5 s", "no answer within 5 s",
         "check that the machine serving rfc2217://lab-pi:3001 is on and can be reached from here"},
        {Kind::ServerBusy, "\"Port already in use\"", "the server says \"Port already in use\"",
         "another client has the port: close it, then start again"},
        {Kind::ServerSays, "\"go away\"", "the server says \"go away\"", ""},
        {Kind::NotRfc2217, "", "the server does not speak RFC 2217",
         "name the server's RFC 2217 port (with ser2net, one whose accepter is telnet(rfc2217),tcp,PORT)"},
        {Kind::OtherSettings, "19200 baud, not 9600", "the server set 19200 baud, not 9600",
         "let the server take the line settings from its client (with ser2net, no settings of its own for the port)"},
        {Kind::ServerClosed, "", "the server closed the connection", ""},
        {Kind::ServerSilent, "8 s", "no answer for 8 s", ""},
        {Kind::NetworkPortName, "no \"//\" after \"rfc2217:\"", "no \"//\" after \"rfc2217:\"", ""},
    };
    for (const NetworkCase &c : cases) {
        SCOPED_TRACE(c.cause);
        // system builds a problem from the detail text, then the case sets kind and an rfc2217
        // device; the cause wraps the detail by kind ("5 s" becomes "no answer within 5 s"), fixes
        // quote the URL, and some kinds have none.
        PortProblem problem = PortProblem::system(QString::fromUtf8(c.detail));
        problem.kind = c.kind;
        problem.device = QStringLiteral("rfc2217://lab-pi:3001");
        EXPECT_TRUE(problem.isNetwork());
        EXPECT_EQ(problem.state(), "network");
        EXPECT_EQ(problem.cause(), QString::fromUtf8(c.cause));
        EXPECT_EQ(problem.fix(), QString::fromUtf8(c.fix));
    }
}

TEST(UdevNames, ByIdNamesReadBackAndMadeAsUdevMakesThem)
{
    // The serial is what lies between /dev/serial/by-id/usb- and the trailing -ifNN part with any
    // -portN; by-path names and plain ttys give nullopt.
    EXPECT_EQ(byIdSerial(byIdLink), "FTDI_FT232R_USB_UART_A10K3J2B");
    EXPECT_EQ(byIdSerial("/dev/serial/by-id/usb-1a86_USB2.0-Serial-if00-port0"), "1a86_USB2.0-Serial");
    EXPECT_EQ(byIdSerial("/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_85739-if00"),
              "Arduino__www.arduino.cc__0043_85739");
    EXPECT_EQ(byIdSerial("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"), std::nullopt);
    EXPECT_EQ(byIdSerial("/dev/ttyUSB0"), std::nullopt);

    // Blanks around each part are dropped, a run of blanks becomes one '_', each parenthesis
    // becomes '_', and the parts join with '_'; an empty vendor gives way to the vendor ID before
    // ':' (1a86:7523 gives 1a86) and an empty serial is left out.
    EXPECT_EQ(udevSerial("FTDI", "FT232R USB UART", "A10K3J2B", "0403:6001"), "FTDI_FT232R_USB_UART_A10K3J2B");
    EXPECT_EQ(udevSerial("", "USB2.0-Serial", "", "1a86:7523"), "1a86_USB2.0-Serial");
    EXPECT_EQ(udevSerial("Arduino (www.arduino.cc)", "0043", "85739", "2341:0043"),
              "Arduino__www.arduino.cc__0043_85739");
    EXPECT_EQ(udevSerial("  Silicon  Labs ", "CP2102 USB to UART Bridge Controller", "0001", "10c4:ea60"),
              "Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001");
}

TEST(UdevNames, RulesThatNameAUsbDeviceByItsProductOrItsIds)
{
    const QString rules = QStringLiteral(
        "SUBSYSTEM==\"usb\", KERNEL!=\"*:*\", GOTO=\"brltty_usb_begin\"\n"
        "# ENV{PRODUCT}==\"403/6001/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"at\"\n"
        "ENV{PRODUCT}==\"403/6001/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"at,ce,hm,ht,md\", GOTO=\"brltty_usb_run\"\n"
        "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", GOTO=\"brltty_usb_run\"\n"
        "ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001|6010\", GOTO=\"other\"\n"
        "ATTRS{idVendor}==\"0403\", GOTO=\"vendor_only\"\n"
        "ENV{PRODUCT}==\"403/60[0-9][!0]/*\", GOTO=\"ranges\"\n");
    EXPECT_EQ(rulesNaming(rules, "403/6001/600", "0403:6001"), (QList<int>{3, 5, 7}));
    EXPECT_EQ(rulesNaming(rules, "1a86/7523/264", "1a86:7523"), (QList<int>{4}));
    EXPECT_EQ(rulesNaming(rules, "403/6010/700", "0403:6010"), (QList<int>{5}));
    EXPECT_EQ(rulesNaming(rules, "10c4/ea60/100", "10c4:ea60"), QList<int>{});
}

} // namespace
