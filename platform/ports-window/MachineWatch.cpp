#include "MachineWatch.h"

#include <QDir>
#include <QFileInfo>

MachineWatch::MachineWatch(QObject *parent) : QObject(parent), system_(makeSystem(this))
{
    settle_.setSingleShot(true);
    settle_.setInterval(settling);
    connect(&settle_, &QTimer::timeout, this, &MachineWatch::changed);
}

MachineWatch::~MachineWatch() = default;

QString MachineWatch::nearestFolder(const QString &file)
{
    QString folder = QFileInfo(file).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return QDir::cleanPath(folder);
}

void MachineWatch::noticed()
{
    // The first change of a burst starts the wait; the rest fall within it,
    // so that a steady stream of changes still ends in a listing now and then.
    if (!settle_.isActive())
        settle_.start();
}
