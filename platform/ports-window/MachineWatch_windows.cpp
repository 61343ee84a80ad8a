// The maps' folders through Qt's watcher, and Windows' broadcast to every
// top-level window when a port comes or goes (WM_DEVICECHANGE). A port's
// name is all there is of a device here: there is no folder of devices.
#include "MachineWatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QSet>

#include <windows.h>

#include <dbt.h>

class MachineWatch::System : public QAbstractNativeEventFilter
{
public:
    explicit System(MachineWatch *owner) : owner_(owner)
    {
        QObject::connect(&folders_, &QFileSystemWatcher::directoryChanged, owner, [owner] { owner->noticed(); });
        QObject::connect(&folders_, &QFileSystemWatcher::fileChanged, owner, [owner] { owner->noticed(); });
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~System() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool watch(const QSet<QString> &wanted)
    {
        const QStringList now = folders_.directories();
        const QSet<QString> watched(now.begin(), now.end());
        const QSet<QString> gone = watched - wanted;
        const QSet<QString> added = wanted - watched;
        if (!gone.isEmpty())
            folders_.removePaths(QStringList(gone.begin(), gone.end()));
        // What could not be watched (addPaths says) is not watched more.
        const QStringList failed = added.isEmpty() ? QStringList() : folders_.addPaths(QStringList(added.begin(), added.end()));
        return added.size() > failed.size();
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_DEVICECHANGE && (msg->wParam == DBT_DEVICEARRIVAL || msg->wParam == DBT_DEVICEREMOVECOMPLETE))
            owner_->noticed();
        return false;
    }

private:
    MachineWatch *owner_;
    QFileSystemWatcher folders_;
};

MachineWatch::System *MachineWatch::makeSystem(MachineWatch *owner)
{
    return new System(owner);
}

void MachineWatch::SystemDeleter::operator()(System *system) const
{
    delete system;
}

bool MachineWatch::watch(const QStringList &maps, const QStringList &)
{
    QSet<QString> wanted;
    for (const QString &map : maps) {
        const QString folder = nearestFolder(map);
        if (!folder.isEmpty())
            wanted.insert(folder);
    }
    return system_->watch(wanted);
}
