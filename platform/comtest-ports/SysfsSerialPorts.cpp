#include "SysfsSerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Every sysfs attribute and udev entry is far smaller.
constexpr qint64 maxFileSize = 64 * 1024;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(maxFileSize) : QByteArray();
}

// The KEY=VALUE lines of a text, of those that begin with prefix (udev's
// "E:" of a property), as text.
QHash<QByteArray, QString> keyValues(const QByteArray &text, const QByteArray &prefix = QByteArray())
{
    QHash<QByteArray, QString> values;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith(prefix) && equals > prefix.size())
            values.insert(line.mid(prefix.size(), equals - prefix.size()), QString::fromUtf8(line.mid(equals + 1)));
    }
    return values;
}

// A text from outside as it may go into a table.
QString printable(const QString &text)
{
    QString shown;
    for (const QChar c : text)
        shown += c.isPrint() ? c : QChar(u'?');
    return shown;
}

// A sysfs attribute: a line, or a USB device's own string, with blanks
// around it.
QString attribute(const QString &directory, const char *name)
{
    return printable(QString::fromUtf8(contents(directory + QLatin1Char('/') + QLatin1String(name)).trimmed()));
}

std::optional<quint16> hexId(const QString &text)
{
    bool ok = false;
    const quint16 value = text.trimmed().toUShort(&ok, 16);
    return ok ? std::optional<quint16>(value) : std::nullopt;
}

QString usbId(const QString &vendor, const QString &product)
{
    const auto vendorId = hexId(vendor);
    const auto productId = hexId(product);
    return vendorId && productId ? usbIdText(*vendorId, *productId) : QString();
}

// The ttys without a device that Qt SerialPort lists all the same, by name.
bool virtualPortListed(const QString &name)
{
    if (name.startsWith(QLatin1String("rfcomm"))) {
        bool ok = false;
        const int number = name.mid(6).toInt(&ok);
        return ok && number >= 0 && number <= 255;
    }
    return name.startsWith(QLatin1String("tnt")) || name.startsWith(QLatin1String("ttyGS"));
}

void takeUdevEntry(SerialPortFacts &port, const QHash<QByteArray, QString> &properties)
{
    // udev writes a blank, and whatever else it keeps out of names, as "_".
    const auto blanks = [](QString text) { return printable(text.replace(QLatin1Char('_'), QLatin1Char(' '))); };
    port.usbId = usbId(properties.value("ID_VENDOR_ID"), properties.value("ID_MODEL_ID"));
    port.manufacturer = blanks(properties.value("ID_VENDOR"));
    port.description = blanks(properties.value("ID_MODEL"));
    port.serialNumber = printable(properties.value("ID_SERIAL_SHORT"));
}

// The USB device above a device of sysfs (an interface of it, a port of a
// USB serial driver, ...), the nearest folder with an idVendor; empty if
// none is.
QString usbDeviceAbove(const QString &device, const QString &devices)
{
    for (QString folder = device; folder.startsWith(devices + QLatin1Char('/')); folder = QFileInfo(folder).path()) {
        if (QFileInfo::exists(folder + QLatin1String("/idVendor")))
            return folder;
    }
    return QString();
}

void takeUsbDevice(SerialPortFacts &port, const QString &usbDevice)
{
    port.usbId = usbId(attribute(usbDevice, "idVendor"), attribute(usbDevice, "idProduct"));
    port.manufacturer = attribute(usbDevice, "manufacturer");
    port.description = attribute(usbDevice, "product");
    port.serialNumber = attribute(usbDevice, "serial");
}

} // namespace

QList<SerialPortFacts> sysfsSerialPorts(const QString &root)
{
    const auto under = [&root](const QString &path) { return QDir::cleanPath(root + path); };
    const QString ttys = under(QStringLiteral("/sys/class/tty"));
    const QString devices = QFileInfo(under(QStringLiteral("/sys/devices"))).canonicalFilePath();
    std::vector<std::pair<QString, SerialPortFacts>> found; // its sysfs path, the port
    for (const QString &name : QDir(ttys).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString tty = QFileInfo(ttys + QLatin1Char('/') + name).canonicalFilePath();
        if (tty.isEmpty())
            continue;
        const QString device = QFileInfo(tty + QLatin1String("/device")).canonicalFilePath();
        if (device.isEmpty() && !virtualPortListed(name))
            continue;
        const QString type = attribute(tty, "type");
        if (type == QLatin1String("0"))
            continue; // a serial-core port with no UART behind it
        const QHash<QByteArray, QString> uevent = keyValues(contents(tty + QLatin1String("/uevent")));
        SerialPortFacts port;
        port.location = QStringLiteral("/dev/") + uevent.value("DEVNAME", name);
        if (!device.isEmpty()) {
            const QString entry =
                under(QStringLiteral("/run/udev/data/c%1:%2").arg(uevent.value("MAJOR"), uevent.value("MINOR")));
            if (QFileInfo(entry).isFile())
                takeUdevEntry(port, keyValues(contents(entry), "E:"));
            else if (const QString usbDevice = usbDeviceAbove(device, devices); !usbDevice.isEmpty())
                takeUsbDevice(port, usbDevice);
        }
        found.emplace_back(tty, port);
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<SerialPortFacts> ports;
    for (const auto &[path, port] : found)
        ports << port;
    return ports;
}
