/*
 * Reads a port map file from a path into a PortMapFile, then parses it with parsePortMap.
 * readAtMost has one body for Windows and one for POSIX, and each reports Missing, Read or Failed.
 * Read brings in at most the limit's bytes, and Failed carries the reason in words.
 * readPortMapFile sets the state to Read only when the file was both read and parsed; a read or
 * parse failure sets Unreadable with a problem line. find answers only for a map in the Read
 * state.
 */
#include "PortMapFile.h"

#include <QFile>
#include <QFileInfo>

#if !defined(Q_OS_WIN)
#  include <algorithm>
#  include <cerrno>
#  include <cstring>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

enum class Outcome { Missing, Read, Failed };

#if defined(Q_OS_WIN)
Outcome readAtMost(const QString &path, std::size_t limit, std::string &bytes, QString &why)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Outcome::Missing;
    if (!info.isFile()) {
        why = QStringLiteral("not a file");
        return Outcome::Failed;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return Outcome::Failed;
    }
    const QByteArray read = file.read(qint64(limit));
    if (file.error() != QFileDevice::NoError) {
        why = file.errorString();
        return Outcome::Failed;
    }
    bytes.assign(read.constData(), std::size_t(read.size()));
    return Outcome::Read;
}
#else
// The file is opened with O_NONBLOCK and O_NOCTTY, so a name that leads to a tty neither waits for
// it nor makes it this process's controlling terminal; fstat then turns away anything that is not
// a regular file.
Outcome readAtMost(const QString &path, std::size_t limit, std::string &bytes, QString &why)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        // ENOENT also comes from a link whose target is gone, but lstat finds the link itself, so
        // only a name that lstat cannot find either counts as Missing; a dangling link is reported
        // as a failure.
        if ((error == ENOENT || error == ENOTDIR) && ::lstat(name.constData(), &link) != 0)
            return Outcome::Missing;
        why = error == ENOENT ? QStringLiteral("a link to nothing") : QString::fromLocal8Bit(std::strerror(error));
        return Outcome::Failed;
    }
    struct stat info {};
    Outcome outcome = Outcome::Read;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = QStringLiteral("not a file");
        outcome = Outcome::Failed;
    }
    bytes.clear();
    char buffer[4096];
    // Each read asks for no more than the room left under the limit, so bytes never grows past it;
    // an interrupted read is simply retried.
    while (outcome == Outcome::Read && bytes.size() < limit) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            outcome = Outcome::Failed;
            break;
        }
        bytes.append(buffer, std::size_t(got));
    }
    ::close(fd);
    return outcome;
}
#endif

} // namespace

const PortMapEntry *PortMapFile::find(int port) const
{
    return state == State::Read ? parsed.find(port) : nullptr;
}

PortMapFile readPortMapFile(const QString &path)
{
    PortMapFile map;
    map.path = path;
    // An empty path names no map: it is returned with nothing read and its state untouched.
    if (path.isEmpty())
        return map;
    QString why;
    // One byte beyond the largest map tells a map too large from one that fits.
    switch (readAtMost(path, maxPortMapSize + 1, map.bytes, why)) {
    case Outcome::Missing:
        return map;
    case Outcome::Failed:
        map.state = PortMapFile::State::Unreadable;
        map.problem = QStringLiteral("%1: %2").arg(path, why);
        return map;
    case Outcome::Read:
        break;
    }
    map.parsed = parsePortMap(map.bytes);
    if (const auto &error = map.parsed.error) {
        map.state = PortMapFile::State::Unreadable;
        const QString what = QString::fromStdString(error->what);
        map.problem = error->line ? QStringLiteral("%1, line %2: %3").arg(path).arg(error->line).arg(what)
                                  : QStringLiteral("%1: %2").arg(path, what);
        return map;
    }
    map.state = PortMapFile::State::Read;
    return map;
}
