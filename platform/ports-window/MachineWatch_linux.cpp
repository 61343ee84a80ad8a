// inotify on folders only, and only for what changes a listing: entries
// made, taken away, renamed, and their owner or mode changed. Never for
// reads, writes, opens or closes of the devices themselves, which a
// terminal or /dev/null in /dev has all the time; a map's folder is also
// watched for a file written in place.
#include "MachineWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Where the devices, their links and the serial lock files are; /var/lock
// is /run/lock on Debian (see DeviceUse_linux.cpp).
const char *const systemFolders[] = {"/dev", "/dev/serial", "/dev/serial/by-id", "/var/lock", "/run/lock"};

constexpr uint32_t entriesChanged =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t fileWritten = IN_CLOSE_WRITE;

} // namespace

class MachineWatch::System
{
public:
    explicit System(MachineWatch *owner) : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor_ < 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, owner, [this, owner] {
            if (drain())
                owner->noticed();
        });
    }

    ~System()
    {
        notifier_.reset();
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }

    bool watch(const QHash<QString, uint32_t> &wanted)
    {
        if (descriptor_ < 0)
            return false;
        bool more = false;
        for (auto each = watched_.begin(); each != watched_.end();) {
            if (wanted.contains(each.key())) {
                ++each;
                continue;
            }
            ::inotify_rm_watch(descriptor_, each->descriptor);
            each = watched_.erase(each);
        }
        for (auto each = wanted.begin(); each != wanted.end(); ++each) {
            const auto old = watched_.constFind(each.key());
            if (old != watched_.constEnd() && old->mask == each.value())
                continue;
            const int added = ::inotify_add_watch(descriptor_, QFile::encodeName(each.key()).constData(), each.value());
            if (added < 0)
                continue; // gone meanwhile, or not to be watched: its parent's watch tells of it
            more = more || old == watched_.constEnd();
            watched_.insert(each.key(), {added, each.value()});
        }
        return more;
    }

private:
    // Reads all that has come; whether any of it was a change (rather than
    // a watch ended because its folder went, which its parent tells of).
    bool drain()
    {
        bool changed = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length <= 0)
                return changed;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                changed = changed || !(event->mask & IN_IGNORED);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    struct Watch
    {
        int descriptor;
        uint32_t mask;
    };

    int descriptor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QHash<QString, Watch> watched_;
};

MachineWatch::System *MachineWatch::makeSystem(MachineWatch *owner)
{
    return new System(owner);
}

void MachineWatch::SystemDeleter::operator()(System *system) const
{
    delete system;
}

bool MachineWatch::watch(const QStringList &maps, const QStringList &devices)
{
    QHash<QString, uint32_t> wanted;
    const auto add = [&](const QString &folder, uint32_t mask) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty())
            wanted[real] |= mask;
    };
    for (const char *folder : systemFolders)
        add(QString::fromLatin1(folder), entriesChanged);
    for (const QString &map : maps)
        add(nearestFolder(map), entriesChanged | fileWritten);
    for (const QString &device : devices) {
        // The folder of the name, a link's among them, and of what it leads to.
        add(nearestFolder(device), entriesChanged);
        const QString target = QFileInfo(device).canonicalFilePath();
        if (!target.isEmpty())
            add(QFileInfo(target).absolutePath(), entriesChanged);
    }
    return system_->watch(wanted);
}
