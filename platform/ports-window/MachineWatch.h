// What the window watches so that its listing follows the machine: where
// serial devices, their by-id links, serial lock files and the port maps
// come and go, and the folders of the devices the listing names. It tells
// changed() a moment after something there changed, once for a burst (an
// adapter plugged in makes its device, then its links), and costs nothing
// while nothing changes: no timer runs and nothing is read then. Each
// system watches in its own way: MachineWatch_linux.cpp with inotify,
// MachineWatch_windows.cpp through the maps' folders and the system's
// broadcasts of ports that come and go.
#ifndef PORTSWINDOW_MACHINEWATCH_H
#define PORTSWINDOW_MACHINEWATCH_H

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

class MachineWatch : public QObject
{
    Q_OBJECT

public:
    // How long a burst of changes is let settle before changed().
    static constexpr std::chrono::milliseconds settling{150};

    explicit MachineWatch(QObject *parent = nullptr);
    ~MachineWatch() override;

    // What to watch from now on beside the system's own places: the port
    // maps (which may not be there yet) and the devices a listing names.
    // True when that is more than was watched before, so that what came
    // before the watch began is to be read once more.
    bool watch(const QStringList &maps, const QStringList &devices);

    // The folder a file would be in, or the nearest of its parents that is
    // there: where its coming is seen.
    static QString nearestFolder(const QString &file);

signals:
    void changed();

private:
    void noticed();

    // Each system's own part, made and deleted in its file.
    class System;
    struct SystemDeleter
    {
        void operator()(System *system) const;
    };
    static System *makeSystem(MachineWatch *owner);

    std::unique_ptr<System, SystemDeleter> system_;
    QTimer settle_;
};

#endif
