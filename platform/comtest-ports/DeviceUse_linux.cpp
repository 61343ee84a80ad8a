#include "DeviceUse.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <string_view>
#include <unistd.h>

namespace {

// Where serial programs put their lock files; /var/lock is /run/lock on
// Debian, and Qt falls back to /tmp where neither may be written.
const char *const lockDirectories[] = {"/var/lock", "/run/lock", "/tmp"};

bool alive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
}

// The process a lock file of the device names, while it lives. The file
// is LCK.. and the device's name under /dev with "/" as "_"; its first
// line is the process number, in Qt's format as in the older one of
// fixed width.
std::optional<qint64> lockHolder(const QString &location)
{
    QString name = location.startsWith(QStringLiteral("/dev/")) ? location.mid(5) : location;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *directory : lockDirectories) {
        QFile lock(QStringLiteral("%1/LCK..%2").arg(QString::fromLatin1(directory), name));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const qint64 pid = lock.readLine(64).trimmed().toLongLong(&ok);
        if (ok && alive(pid))
            return pid;
    }
    return std::nullopt;
}

} // namespace

DeviceUse::DeviceUse()
{
    const qint64 self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent *process = ::readdir(proc)) {
        bool number = false;
        const qint64 pid = QByteArray(process->d_name).toLongLong(&number);
        if (!number || pid == self)
            continue;
        const QByteArray fds = QByteArrayLiteral("/proc/") + process->d_name + "/fd";
        DIR *dir = ::opendir(fds.constData());
        if (!dir)
            continue; // another user's, or gone
        while (const dirent *fd = ::readdir(dir)) {
            char target[4096];
            const ssize_t length = ::readlinkat(::dirfd(dir), fd->d_name, target, sizeof target - 1);
            if (length > 5 && std::string_view(target, 5) == "/dev/")
                openBy_.insert(QString::fromLocal8Bit(target, length), pid);
        }
        ::closedir(dir);
    }
    ::closedir(proc);
}

bool DeviceUse::known()
{
    return true;
}

std::optional<QString> DeviceUse::holder(const QString &location) const
{
    std::optional<qint64> pid = lockHolder(location);
    if (!pid && openBy_.contains(location))
        pid = openBy_.value(location);
    if (!pid)
        return std::nullopt;
    const QString program = programOf(*pid);
    return program.isEmpty() ? QStringLiteral("PID %1").arg(*pid) : QStringLiteral("PID %1 (%2)").arg(*pid).arg(program);
}
