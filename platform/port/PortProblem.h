// Why a port cannot be used: a cause of a known kind, with the facts that
// name it, and what to do about it. Everything that tells a user why a
// port did not open or went away phrases it here, so that the library's
// line and comtest-ports say the same of the same cause.
#ifndef PORT_PORTPROBLEM_H
#define PORT_PORTPROBLEM_H

#include <QString>
#include <QList>

struct ComPortDevice;

struct PortProblem
{
    enum class Kind {
        System,  // no cause known: what the system said, as it said it
        // The device and its name.
        NoDevice,      // the variable that names COMn's device is empty
        Missing,       // nothing under the name
        NotPlugged,    // an adapter's by-id name, the adapter not on the USB bus
        DanglingLink,  // a link that leads nowhere
        Gone,          // an open device whose name leads nowhere any more
        NotSerial,     // a directory, a file or a device that is no tty
        NoUart,        // a serial-core node (ttyS) whose UART the kernel does not know
        TakenByBrltty, // brltty holds the adapter's USB device, so it has no tty

        // This user.
        NoAccess,         // the device's mode lets this user neither read nor write it
        NotLoggedInAgain, // in the device's group, but not in this session yet

        // Another program.
        InUse,        // held by another program (its PID where this user may know it)
        ModemManager, // held by ModemManager, probing for a modem
        StaleLock,    // a lock file of a process that has ended, which this user may not remove

        // On Windows.
        NoSuchComPort, // a COM port that Windows has not assigned
        ComPortInUse,  // Windows' access denied: another program has the port open

        // A port on another machine (rfc2217://HOST:PORT), in the network
        // room's kinds (network/Failure.h); detail holds what the comment
        // names.
        NetworkPortName,         // what is wrong with the name
        HostNotKnown,            // the host
        ConnectionRefused,
        HostUnreachable,         // the system's words
        NoAnswer,                // how long it was waited for, "5 s"
        ServerClosed,
        ConnectionLost,          // the system's words
        ServerSilent,            // for how long, "8 s"
        NotRfc2217,
        ComPortOptionOff,
        SettingsNotAcknowledged,
        OtherSettings,           // what the server set, and what was asked
        ServerSays,              // its words, quoted
        ServerBusy,              // its words, quoted
        NetworkSystem,           // the system's words
    };

    // A USB adapter as the system tells of it, or as its by-id name does.
    struct Adapter
    {
        QString usbId;        // "0403:6001", or empty
        QString manufacturer; // as the device says
        QString product;
        QString serial;
        QString byIdName;     // udev's name of it, "QEMU_QEMU_USB_SERIAL_CT000001", when no more is known
        QString tty;          // its device, "/dev/ttyUSB1", when it has one
        bool empty() const { return usbId.isEmpty() && byIdName.isEmpty() && product.isEmpty(); }
    };

    // A process as this user may know it.
    struct Process
    {
        qint64 pid = 0; // 0: not known
        QString program;
    };

    Kind kind = Kind::System;
    QString detail; // the system's or the server's own words, printable

    // What it is about: the port and where its device was named, which the
    // fix names; the device by that name and what it leads to.
    QString port;        // "COM1", or empty where no port names the device
    QString map;         // the map that named the device, or empty
    bool fromEnvironment = false; // named by PORT_COMn
    QString device;      // as named
    QString location;    // the file itself, behind any link
    QString linkTarget;  // where a link that leads nowhere leads

    // The facts of the kind.
    QString user;        // this user's name, or "uid N"
    QString owner;       // the device's owner and group, and its mode as ls shows it
    QString group;
    QString mode;
    bool groupWouldGrant = false; // NoAccess: the device's group may read and write it, and the user is not in it
    QString what;        // what a name that is no serial device is: "a directory", ...
    Process holder;      // InUse, StaleLock: the process, alive or ended
    QString lockFile;    // InUse by a lock file, StaleLock
    QString lockOwner;   // StaleLock: whose the lock file is
    Adapter adapter;     // NotPlugged, TakenByBrltty
    QString ruleFile;    // TakenByBrltty: the udev rule of brltty's that matched, if one did
    int ruleLine = 0;
    QList<Adapter> plugged; // Missing and the like: the serial adapters plugged in, with their ttys

    static PortProblem system(QString text);

    // About COMn (port) as the map named its device: what a fix needs to
    // know of where to name another one.
    static PortProblem about(const QString &port, const ComPortDevice &named);
    // This problem told of the port that about is about.
    void takeNaming(const PortProblem &about);

    // Whether it is a port on another machine's, of the network kinds.
    static bool isNetworkKind(Kind kind);
    bool isNetwork() const { return isNetworkKind(kind); }

    // What stands in the way, in the fewest words: a cell of comtest-ports'
    // table ("no access", "in use by PID 12 (minicom)").
    QString state() const;
    // What stands in the way, with the facts that name it; it begins with
    // the state's words.
    QString cause() const;
    // What to do about it, in one line; empty where nothing sure can be said.
    QString fix() const;
    // Whether the fix changes the user's groups, which a session takes in
    // only when it begins: worth saying beside the fix.
    bool fixNeedsNewLogin() const;
};

// A USB adapter in words: "0403:6001 QEMU QEMU USB SERIAL, serial CT000001".
QString describeAdapter(const PortProblem::Adapter &adapter);

#endif
