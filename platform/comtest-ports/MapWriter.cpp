#include "MapWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

bool writePortMap(const QString &path, const std::string &bytes, QString &why)
{
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) {
        why = QStringLiteral("cannot make the directory %1").arg(directory);
        return false;
    }
    QSaveFile file(path);
    // Unbuffered, so that a write that fails (a full disk) fails here: Qt
    // 6.4 commits a file whose buffered bytes could not be written when it
    // flushes them, and the map would be left empty.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        why = file.errorString();
        return false;
    }
    const qint64 size = qint64(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.commit()) {
        why = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
