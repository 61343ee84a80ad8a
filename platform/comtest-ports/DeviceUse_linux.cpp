// ModemManager's word on the ports its modems use: its objects, as its
// D-Bus interface lists them, each modem with its ports ("ttyUSB0").
#include "DeviceUse.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>

namespace {

const char *const modemManager = "org.freedesktop.ModemManager1";
// A bus that does not answer at once is not waited for long.
constexpr int callTimeoutMs = 2000;

// The devices of a modem's Ports property, a(su): a name under /dev and a
// type each.
QStringList portsOf(const QVariant &property)
{
    QStringList devices;
    if (!property.canConvert<QDBusArgument>())
        return devices;
    const QDBusArgument ports = property.value<QDBusArgument>();
    if (ports.currentSignature() != QLatin1String("a(su)"))
        return devices;
    ports.beginArray();
    while (!ports.atEnd()) {
        QString name;
        uint type = 0;
        ports.beginStructure();
        ports >> name >> type;
        ports.endStructure();
        if (!name.isEmpty())
            devices << QDir::cleanPath(QStringLiteral("/dev/") + name);
    }
    ports.endArray();
    return devices;
}

QStringList askModemManager()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return {};
    // Asked first so that the call below cannot start it.
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(QLatin1String(modemManager));
    if (!running.isValid() || !running.value())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(modemManager),
                                                       QStringLiteral("/org/freedesktop/ModemManager1"),
                                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                       QStringLiteral("GetManagedObjects"));
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || !reply.arguments().first().canConvert<QDBusArgument>())
        return {};
    const QDBusArgument objects = reply.arguments().first().value<QDBusArgument>();
    if (objects.currentSignature() != QLatin1String("a{oa{sa{sv}}}"))
        return {};
    QStringList devices;
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        objects.beginMapEntry();
        objects >> path;
        objects.beginMap();
        while (!objects.atEnd()) {
            QString interface;
            QVariantMap properties;
            objects.beginMapEntry();
            objects >> interface >> properties;
            objects.endMapEntry();
            if (interface == QLatin1String("org.freedesktop.ModemManager1.Modem"))
                devices << portsOf(properties.value(QStringLiteral("Ports")));
        }
        objects.endMap();
        objects.endMapEntry();
    }
    objects.endMap();
    return devices;
}

} // namespace

DeviceUse::DeviceUse() = default;

bool DeviceUse::modemManagerUses(const QString &location)
{
    if (!modemManagerPorts_)
        modemManagerPorts_ = askModemManager();
    return modemManagerPorts_->contains(location);
}

bool DeviceUse::known()
{
    return true;
}
