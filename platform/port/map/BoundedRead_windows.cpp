/*
 * Reads at most limit bytes of a file into bytes, telling a path that is not there (Missing) from
 * one that cannot be opened or read (Failed, with why set).
 */
#include "BoundedRead.h"

#include <QFile>
#include <QFileInfo>

ReadOutcome readAtMost(const QString &path, std::size_t limit, std::string &bytes, QString &why)
{
    const QFileInfo info(path);
    if (!info.exists())
        return ReadOutcome::Missing;
    // Anything else at the path, such as a directory, is refused before it is opened.
    if (!info.isFile()) {
        why = QStringLiteral("not a file");
        return ReadOutcome::Failed;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return ReadOutcome::Failed;
    }
    // A shorter file gives all of it; bytes is left alone on every failure, being assigned only
    // below.
    const QByteArray read = file.read(qint64(limit));
    if (file.error() != QFileDevice::NoError) {
        why = file.errorString();
        return ReadOutcome::Failed;
    }
    bytes.assign(read.constData(), std::size_t(read.size()));
    return ReadOutcome::Read;
}
