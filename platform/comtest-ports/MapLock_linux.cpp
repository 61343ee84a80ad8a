#include "MapLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool MapLock::openFile()
{
    const QByteArray name = QFile::encodeName(path_);
    // Only its owner may hold it: nobody else can keep root from the
    // system's map. Where it may not be written (a map one may read but
    // not change) it is taken for reading: locked all the same.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EROFS || error == EPERM)
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            problem_ = QStringLiteral("cannot open its lock %1: %2").arg(path_, qt_error_string(error));
            return false;
        }
    }
    handle_ = fd;
    return true;
}

MapLock::Try MapLock::tryOnce()
{
    if (::flock(int(handle_), LOCK_EX | LOCK_NB) == 0)
        return Try::Taken;
    if (errno == EWOULDBLOCK || errno == EINTR)
        return Try::TakenByAnother;
    problem_ = QStringLiteral("cannot lock %1: %2").arg(path_, qt_error_string(errno));
    return Try::Failed;
}

void MapLock::closeFile()
{
    if (handle_ >= 0)
        ::close(int(handle_));
}
