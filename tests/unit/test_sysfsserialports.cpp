// The serial ports of a Linux machine read from its sysfs and udev's
// database, in a tree of the test's own laid out as the kernel and udev lay
// them out: which ttys are ports, what is known of each, and their order.
#include "SysfsSerialPorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

// Builds a fake Linux machine's /sys and /run/udev under a temporary folder, runs sysfsSerialPorts
// on its root and checks each listed port's facts, joined with " | ", against what each case
// expects. FakeMachine writes the tree's pieces as sysfs and udev lay them out: uevent files with
// MAJOR, MINOR and DEVNAME, the device links, the links under /sys/class/tty, USB attribute files
// and udev data files named by major and minor. Each Device entry both builds its part of the tree
// and gives the lines it should list. The first test gives each entry a machine of its own; the
// second builds all of them in one machine and expects their lines in the list's order. PrintTo
// lets gtest show QStrings in failure messages as quoted text.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// An absolute sysfs path; FakeMachine puts every such path under its own root.
const QString usbBus = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1");

// A machine's /sys and /run/udev under a folder of the test's own.
class FakeMachine
{
public:
    // Every path the other methods take is read as absolute inside this folder.
    QString root() const { return place_.path(); }

    void file(const QString &path, const QString &text) const
    {
        // The parent folders are made first, so any path can be written whatever has been built
        // before it.
        QDir().mkpath(QFileInfo(root() + path).path());
        QFile file(root() + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    void link(const QString &target, const QString &path) const
    {
        QDir().mkpath(QFileInfo(root() + path).path());
        // Both ends are under the root, so the link names a path inside the fake tree. It fails if
        // a link already exists there.
        ASSERT_TRUE(QFile::link(root() + target, root() + path));
    }

    // A tty at path (a folder under /sys/devices ending in its name), with
    // its class's link to it; device is the device behind it, if any.
    void tty(const QString &path, int major, int minor, const QString &device = QString()) const
    {
        const QString name = QFileInfo(path).fileName();
        // For example, a tty path ending in ttyUSB0 with major 188 and minor 0 gets
        // "MAJOR=188\nMINOR=0\nDEVNAME=ttyUSB0\n".
        file(path + QStringLiteral("/uevent"), QStringLiteral("MAJOR=%1\nMINOR=%2\nDEVNAME=%3\n").arg(major).arg(minor).arg(name));
        if (!device.isEmpty())
            link(device, path + QStringLiteral("/device"));
        // Without this class link, nothing at the path is found under /sys/class/tty.
        link(path, QStringLiteral("/sys/class/tty/") + name);
    }

    // A serial-core port (ttyS0) with its UART's type.
    void uart(const QString &path, int minor, const QString &device, int type) const
    {
        // These ttys all get major 4; the type file beside the uevent holds the UART's type, and 0
        // is the case that is expected to list nothing.
        tty(path, 4, minor, device);
        file(path + QStringLiteral("/type"), QStringLiteral("%1\n").arg(type));
    }

    // A USB device with its attributes; an interface 1.0 of it.
    void usbDevice(const QString &path, const QString &vendor, const QString &product, const QString &manufacturer,
                   const QString &name, const QString &serial) const
    {
        file(path + QStringLiteral("/idVendor"), vendor + QLatin1Char('\n'));
        file(path + QStringLiteral("/idProduct"), product + QLatin1Char('\n'));
        file(path + QStringLiteral("/manufacturer"), manufacturer + QLatin1Char('\n'));
        file(path + QStringLiteral("/product"), name + QLatin1Char('\n'));
        file(path + QStringLiteral("/serial"), serial + QLatin1Char('\n'));
        // Only the interface's class is written here; the tty under the interface is made by the
        // caller.
        file(interfaceOf(path) + QStringLiteral("/bInterfaceClass"), QStringLiteral("ff\n"));
    }

    static QString interfaceOf(const QString &usbDevice)
    {
        // For example, ".../usb1/1-1" gives ".../usb1/1-1/1-1:1.0".
        return usbDevice + QLatin1Char('/') + QFileInfo(usbDevice).fileName() + QStringLiteral(":1.0");
    }

    void udevEntry(int major, int minor, const QString &text) const
    {
        // For major 188 and minor 0 the file is /run/udev/data/c188:0.
        file(QStringLiteral("/run/udev/data/c%1:%2").arg(major).arg(minor), text);
    }

private:
    QTemporaryDir place_;
};

QString shown(const SerialPortFacts &port)
{
    // Empty fields leave only the blanks around the separators, as "/dev/ttyS0 |  |  |  | ".
    return QStringList{port.location, port.usbId, port.manufacturer, port.description, port.serialNumber}.join(
        QStringLiteral(" | "));
}

QStringList listed(const FakeMachine &machine)
{
    QStringList ports;
    for (const SerialPortFacts &port : sysfsSerialPorts(machine.root()))
        ports << shown(port);
    return ports;
}

// A USB serial driver's adapter: the USB device, its interface, the
// driver's port and the tty under it.
void usbSerialAdapter(const FakeMachine &machine, const QString &usb, int minor)
{
    const QString port = FakeMachine::interfaceOf(usb) + QStringLiteral("/ttyUSB%1").arg(minor);
    // The driver's port folder sits between the interface and its tty, and the tty's device link
    // points at this folder rather than at the interface.
    machine.file(port + QStringLiteral("/uevent"), QStringLiteral("DRIVER=ftdi_sio\n"));
    machine.tty(port + QStringLiteral("/tty/ttyUSB%1").arg(minor), 188, minor, port);
}

struct Device
{
    const char *what;
    std::function<void(const FakeMachine &)> make;
    // Empty when the case's tty is not expected to be a port at all.
    QStringList listed; // location | USB ID | manufacturer | description | serial number
};

// In the order of their folders under /sys/devices.
const std::vector<Device> devices = {
    {"a USB adapter that udev has an entry for: udev's words",
     [](const FakeMachine &machine) {
         const QString usb = usbBus + QStringLiteral("/1-1");
         machine.usbDevice(usb, QStringLiteral("0403"), QStringLiteral("6001"), QStringLiteral("FTDI"),
                           QStringLiteral("FT232R USB UART"), QStringLiteral("A10K3J2B"));
         usbSerialAdapter(machine, usb, 0);
         machine.udevEntry(188, 0, QStringLiteral("I:5217664\nE:ID_VENDOR=FTDI\nE:ID_MODEL=FT232R_USB_UART\n"
                                                  "E:ID_SERIAL_SHORT=A10K3J2B\nE:ID_VENDOR_ID=0403\nE:ID_MODEL_ID=6001\n"
                                                  "E:ID_SERIAL=FTDI_FT232R_USB_UART_A10K3J2B\nG:systemd\n"));
     },
     {QStringLiteral("/dev/ttyUSB0 | 0403:6001 | FTDI | FT232R USB UART | A10K3J2B")}},
    {"a USB adapter that udev has no entry for: the USB device's own attributes",
     [](const FakeMachine &machine) {
         const QString usb = usbBus + QStringLiteral("/1-2");
         machine.usbDevice(usb, QStringLiteral("10c4"), QStringLiteral("ea60"), QStringLiteral("Silicon Labs"),
                           QStringLiteral("CP2102 USB to UART Bridge Controller"), QStringLiteral("0001"));
         usbSerialAdapter(machine, usb, 1);
     },
     {QStringLiteral("/dev/ttyUSB1 | 10c4:ea60 | Silicon Labs | CP2102 USB to UART Bridge Controller | 0001")}},
    {"a CDC ACM device, its tty right under its interface: udev's words, its \"_\" as blanks",
     [](const FakeMachine &machine) {
         const QString usb = usbBus + QStringLiteral("/1-3");
         machine.usbDevice(usb, QStringLiteral("2341"), QStringLiteral("0043"),
                           QStringLiteral("Arduino (www.arduino.cc)"), QString(), QStringLiteral("75833353035351D0D1F1"));
         const QString interface = FakeMachine::interfaceOf(usb);
         machine.tty(interface + QStringLiteral("/tty/ttyACM0"), 166, 0, interface);
         machine.udevEntry(166, 0, QStringLiteral("E:ID_VENDOR=Arduino__www.arduino.cc_\nE:ID_MODEL=0043\n"
                                                  "E:ID_SERIAL_SHORT=75833353035351D0D1F1\nE:ID_VENDOR_ID=2341\n"
                                                  "E:ID_MODEL_ID=0043\n"));
     },
     {QStringLiteral("/dev/ttyACM0 | 2341:0043 | Arduino  www.arduino.cc  | 0043 | 75833353035351D0D1F1")}},
    {"a ttyS of the 8250 driver with no UART behind it: none",
     [](const FakeMachine &machine) {
         const QString platform = QStringLiteral("/sys/devices/platform/serial8250");
         machine.file(platform + QStringLiteral("/uevent"), QStringLiteral("DRIVER=serial8250\n"));
         machine.uart(platform + QStringLiteral("/tty/ttyS2"), 66, platform, 0);
     },
     {}},
    {"a ttyS with a UART, udev's entry without words for it: the port alone",
     [](const FakeMachine &machine) {
         const QString pnp = QStringLiteral("/sys/devices/pnp0/00:04");
         machine.file(pnp + QStringLiteral("/uevent"), QStringLiteral("DRIVER=serial\n"));
         machine.uart(pnp + QStringLiteral("/tty/ttyS0"), 64, pnp, 4);
         // The entry has no E: lines, so no ID_ values exist and the port is expected with every
         // other field empty.
         machine.udevEntry(4, 64, QStringLiteral("I:1480531\nG:systemd\n"));
     },
     {QStringLiteral("/dev/ttyS0 |  |  |  | ")}},
    {"a Bluetooth rfcomm tty, virtual: the port alone, as Qt SerialPort lists it",
     [](const FakeMachine &machine) { machine.tty(QStringLiteral("/sys/devices/virtual/tty/rfcomm0"), 216, 0); },
     {QStringLiteral("/dev/rfcomm0 |  |  |  | ")}},
    {"a virtual tty without a device: none",
     [](const FakeMachine &machine) { machine.tty(QStringLiteral("/sys/devices/virtual/tty/tty1"), 4, 1); },
     {}},
};

TEST(SysfsSerialPorts, EachKindOfTtyIsAPortOrNotWithWhatIsKnownOfIt)
{
    for (const Device &device : devices) {
        SCOPED_TRACE(device.what);
        // A fresh machine for each case, so no entry's files can change another's listing.
        FakeMachine machine;
        device.make(machine);
        EXPECT_EQ(listed(machine), device.listed);
    }
}

TEST(SysfsSerialPorts, AMachineOfAllOfThemListsThePortsInTheOrderOfTheirSysfsPaths)
{
    FakeMachine machine;
    QStringList expected;
    for (const Device &device : devices) {
        // Every case's tree goes into the same root; their paths do not overlap.
        device.make(machine);
        expected << device.listed;
    }
    // The expected order follows the folders: pci0000:00, platform, pnp0, then virtual, where
    // rfcomm0 sorts before tty1; the 8250 and tty1 cases add no line.
    EXPECT_EQ(listed(machine), expected);
}

} // namespace
