// What the system tells of a device and of the user, as far as it may tell
// this user, for finding why a port cannot be used: the device's node, the
// user's groups, lock files, the processes that hold it, the UART's type,
// the USB bus and who holds its devices. Read only when asked, and only
// when something went wrong: never at a tick. Nothing here opens the
// device, which would raise DTR and RTS of a port that nobody holds.
//
// SystemPortFacts is the system's own (one file for each system); a test
// gives facts of its own.
#ifndef PORT_PORTFACTS_H
#define PORT_PORTFACTS_H

#include "PortProblem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct NodeFacts
{
    enum class Type { Missing, DanglingLink, Directory, CharacterDevice, Other };

    Type type = Type::Missing;
    QString location;   // the file itself, behind any link
    QString linkTarget; // where a link that leads nowhere leads
    QString what;       // of Other: "a regular file", "a socket", ...
    unsigned mode = 0;  // the permission bits
    unsigned uid = 0;
    unsigned gid = 0;
    QString owner;      // the owner's and group's names, or their numbers
    QString group;
    QString subsystem;  // of a character device, as the kernel files it: "tty", "mem"; empty if not known
};

struct UserFacts
{
    QString name; // or "uid N" where the user database has none
    unsigned uid = 0;
    unsigned gid = 0;                 // the primary group, as the user database has it
    QList<unsigned> sessionGroups;    // the groups this process has (its session's), the effective one too
};

struct GroupFacts
{
    QString name;
    QStringList members; // as the group database lists them
};

struct LockFacts
{
    QString path;
    qint64 pid = 0;         // the process it names; 0 when it names none
    bool alive = false;     // whether that process runs
    QString program;        // its program, where known
    QString owner;          // whose the file is
    bool removable = false; // whether this user may remove it
};

struct UsbDeviceFacts
{
    QString product;         // as the kernel tells it in the device's uevent: "403/6001/400"
    QString usbId;           // "0403:6001"
    QString manufacturer;    // what the device says of itself, printable
    QString productName;
    QString serial;
    QStringList ttys;        // its tty devices, "/dev/ttyUSB0"
    bool claimedByProgram = false; // an interface of it held by a program through usbfs

    // The adapter as a problem tells it, by one of its ttys (or none).
    PortProblem::Adapter adapter(const QString &tty) const
    {
        return PortProblem::Adapter{usbId, manufacturer, productName, serial, QString(), tty};
    }
};

struct UdevRuleFacts
{
    QString file;
    int line = 0;
};

class PortFacts
{
public:
    virtual ~PortFacts() = default;

    // The file under a name, followed through links.
    virtual NodeFacts node(const QString &name) = 0;
    // Whether this user may read and write the device, as the system
    // decides it (an ACL that grants it counts).
    virtual bool mayOpen(const QString &location) = 0;
    virtual UserFacts user() = 0;
    virtual std::optional<GroupFacts> group(unsigned gid) = 0;
    // The serial lock file of the device, as Qt SerialPort would take it.
    virtual std::optional<LockFacts> lock(const QString &location) = 0;
    // The processes other than this one that hold the device open or
    // locked, among those this user may see.
    virtual QList<PortProblem::Process> holders(const QString &location) = 0;
    // Whether ModemManager uses the device, as it says itself.
    virtual bool modemManagerUses(const QString &location) = 0;
    // The type of UART the kernel knows behind a serial-core device, 0 for
    // none; nothing for a device of another driver.
    virtual std::optional<int> uartType(const QString &location) = 0;
    // The devices on the USB bus.
    virtual QList<UsbDeviceFacts> usbDevices() = 0;
    // The processes of a program, by its name.
    virtual QList<qint64> running(const QString &program) = 0;
    // brltty's udev rules that name the device.
    virtual QList<UdevRuleFacts> brlttyRules(const UsbDeviceFacts &device) = 0;
    // The serial ports plugged in that a user would choose from: USB
    // adapters with their ttys (on Windows, the COM ports).
    virtual QList<PortProblem::Adapter> pluggedPorts() = 0;
};

#endif
