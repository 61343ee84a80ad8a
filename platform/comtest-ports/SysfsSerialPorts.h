// The serial ports of a Linux machine as the kernel's sysfs and udev's
// database tell them, read as files under a root folder ("/" for this
// machine, a tree of its own for a test), so that no device is opened.
// Qt SerialPort's own listing opens each port of the 8250 driver for a
// moment to ask it for its UART (TIOCGSERIAL), and so raises and drops
// DTR and RTS of ports that nobody holds.
//
// The ports are those Qt lists through libudev, in its order (by their
// sysfs paths): every tty with a device behind it (its `device` link), and
// the three kinds of virtual ones Qt takes by name (Bluetooth's rfcomm0 to
// rfcomm255, tty0tty's tnt, a USB gadget's ttyGS); of serial-core ports
// (ttyS0), only those whose UART type, the one TIOCGSERIAL would give, is
// not 0, "none". What is known of a port is what Qt takes from udev's
// database: ID_VENDOR_ID and ID_MODEL_ID, ID_VENDOR and ID_MODEL (udev's
// "_" for each blank as blanks again) and ID_SERIAL_SHORT. A port of a USB
// device that udev has no entry for (no udev runs, or it has not yet come
// to the device) has its USB device's own attributes instead.
#ifndef COMTESTPORTS_SYSFSSERIALPORTS_H
#define COMTESTPORTS_SYSFSSERIALPORTS_H

#include "SerialPortFacts.h"

#include <QList>
#include <QString>

QList<SerialPortFacts> sysfsSerialPorts(const QString &root);

#endif
