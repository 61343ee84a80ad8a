#include "MapLock.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

MapLock::MapLock(const QString &mapPath, std::chrono::milliseconds patience) : path_(pathFor(mapPath))
{
    const QString directory = QFileInfo(mapPath).absolutePath();
    if (!QDir().mkpath(directory)) {
        problem_ = QStringLiteral("cannot make the directory %1").arg(directory);
        return;
    }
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
            return;
        }
    }
    handle_ = fd;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            state_ = State::Held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            problem_ = QStringLiteral("cannot lock %1: %2").arg(path_, qt_error_string(errno));
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            state_ = State::Busy;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

MapLock::~MapLock()
{
    if (handle_ >= 0)
        ::close(int(handle_)); // lets the lock go
}
