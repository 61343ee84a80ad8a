/*
 * Opens without blocking, refuses what fstat does not call a regular file, then reads up to limit
 * bytes in chunks of at most 4096; a longer file is cut at limit and still counts as Read. Open
 * errors split into Missing and Failed, with a dangling link counting as Failed.
 */
#include "BoundedRead.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReadOutcome readAtMost(const QString &path, std::size_t limit, std::string &bytes, QString &why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps a FIFO with no writer from stalling the open; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            // Nothing there, or a link to nothing; or a file that another
            // program put there since the open (comtest-ports writing a
            // new map), which was missing when it was looked for.
            struct stat link {};
            struct stat target {};
            if (::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode)
                || ::stat(name.constData(), &target) == 0)
                return ReadOutcome::Missing;
            why = QStringLiteral("a link to nothing");
            return ReadOutcome::Failed;
        }
        why = QString::fromLocal8Bit(std::strerror(error));
        return ReadOutcome::Failed;
    }
    struct stat info {};
    ReadOutcome outcome = ReadOutcome::Read;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = QStringLiteral("not a file");
        outcome = ReadOutcome::Failed;
    }
    bytes.clear();
    char buffer[4096];
    while (outcome == ReadOutcome::Read && bytes.size() < limit) {
        // Each read asks only for what is left: a limit of 10000 reads 4096, 4096, then 1808.
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            outcome = ReadOutcome::Failed;
            break;
        }
        bytes.append(buffer, std::size_t(got));
    }
    ::close(fd);
    return outcome;
}
