// inotify on folders only, and only for what changes a listing: entries
// made, taken away, renamed, and their owner or mode changed. Never for
// reads, writes, opens or closes of the devices themselves, which a
// terminal or /dev/null in /dev has all the time; a map's folder is also
// watched for a file written in place. And of each folder only the names
// that matter to the listing: in /dev those of serial devices and of the
// devices listed, in /dev/pts only a listed terminal (every terminal that
// opens makes one there), in the lock folder only the lock files of the
// devices listed (every serial program makes its own), in a map's folder
// only the map or the folder on the way to it.
#include "MachineWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Where links to serial devices are: everything in them matters.
const char *const linkFolders[] = {"/dev/serial", "/dev/serial/by-id"};
// Where serial devices come and go, and the names the kernel gives them
// there (ttyUSB0, ttyACM0, ttyS0, rfcomm0; and udev's serial/).
const char *const deviceFolder = "/dev";
const char *const serialNames[] = {"tty", "rfcomm", "serial"};
// Where serial programs put their lock files, LCK..ttyUSB0: the first of
// the library's lock directories (SystemPortFacts_linux.cpp), which is
// /run/lock on Debian, and that one itself.
const char *const lockFolders[] = {"/var/lock", "/run/lock"};

constexpr uint32_t entriesChanged =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t fileWritten = IN_CLOSE_WRITE;

// What of a folder is watched: the events, and the names among its entries
// that matter (every name where everything does).
struct Interest
{
    uint32_t mask = 0;
    bool everything = false;
    QSet<QString> names;
    QStringList prefixes;

    bool operator==(const Interest &other) const
    {
        return mask == other.mask && everything == other.everything && names == other.names
            && prefixes == other.prefixes;
    }

    bool matters(const QString &name) const
    {
        if (everything || name.isEmpty() || names.contains(name))
            return true;
        for (const QString &prefix : prefixes) {
            if (name.startsWith(prefix))
                return true;
        }
        return false;
    }
};

} // namespace

class MachineWatch::System
{
public:
    explicit System(MachineWatch *owner) : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor_ < 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
        // The first event of a burst starts a rest, and what comes meanwhile
        // waits in the kernel's queue; all of it is read at the rest's end,
        // once, before the one listing it may call for. So a program that
        // takes and lets go of its lock file all the time wakes the window a
        // few times a second, not at each, and a burst read after a listing
        // began does not call for a second one.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, owner, [this] {
            notifier_->setEnabled(false);
            resting_.start();
        });
        resting_.setSingleShot(true);
        resting_.setInterval(settling);
        QObject::connect(&resting_, &QTimer::timeout, owner, [this, owner] {
            const bool changed = drain();
            notifier_->setEnabled(true);
            if (changed)
                emit owner->changed();
        });
    }

    ~System()
    {
        notifier_.reset();
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }

    bool watch(const QHash<QString, Interest> &wanted)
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
            interests_.remove(each->descriptor);
            each = watched_.erase(each);
        }
        for (auto each = wanted.begin(); each != wanted.end(); ++each) {
            const auto old = watched_.constFind(each.key());
            if (old != watched_.constEnd() && interests_.value(old->descriptor) == each.value())
                continue;
            const int added = ::inotify_add_watch(descriptor_, QFile::encodeName(each.key()).constData(), each->mask);
            if (added < 0)
                continue; // gone meanwhile, or not to be watched: its parent's watch tells of it
            more = more || old == watched_.constEnd();
            watched_.insert(each.key(), {added});
            interests_.insert(added, each.value());
        }
        return more;
    }

private:
    // Reads all that has come; whether any of it matters to a listing
    // (rather than a watch ended because its folder went, which its parent
    // tells of).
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
                if (!(event->mask & IN_IGNORED)) {
                    const auto interest = interests_.constFind(event->wd);
                    const QString name = event->len ? QFile::decodeName(event->name) : QString();
                    changed = changed || interest == interests_.constEnd() || interest->matters(name);
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    struct Watch
    {
        int descriptor;
    };

    int descriptor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer resting_;
    QHash<QString, Watch> watched_;
    QHash<int, Interest> interests_;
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
    QHash<QString, Interest> wanted;
    const auto add = [&](const QString &folder, uint32_t mask) -> Interest * {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty())
            return nullptr;
        Interest &interest = wanted[real];
        interest.mask |= mask;
        return &interest;
    };
    // A file in the nearest folder there is on the way to it, and the name
    // there that leads to it: itself, or a folder not made yet.
    const auto addToward = [&](const QString &file, uint32_t mask) {
        const QString folder = nearestFolder(file);
        const QString rest = QFileInfo(file).absoluteFilePath().mid(folder.size()).section(QLatin1Char('/'), 0, 0,
                                                                                            QString::SectionSkipEmpty);
        if (Interest *interest = add(folder, mask))
            interest->names << rest;
    };
    for (const char *folder : linkFolders) {
        if (Interest *interest = add(QString::fromLatin1(folder), entriesChanged))
            interest->everything = true;
    }
    if (Interest *interest = add(QString::fromLatin1(deviceFolder), entriesChanged)) {
        for (const char *name : serialNames)
            interest->prefixes << QString::fromLatin1(name);
    }
    for (const QString &map : maps)
        addToward(map, entriesChanged | fileWritten);
    // The lock folders watched from the first listing on, so that the
    // devices it finds add only their names there, not a folder new to the
    // watch that the listing might have missed a change of.
    for (const char *folder : lockFolders)
        add(QString::fromLatin1(folder), entriesChanged);
    for (const QString &device : devices) {
        // The name and, for a link, what it leads to; and its lock files.
        addToward(device, entriesChanged);
        const QString target = QFileInfo(device).canonicalFilePath();
        if (target.isEmpty())
            continue;
        addToward(target, entriesChanged);
        QString lock = target.startsWith(QStringLiteral("/dev/")) ? target.mid(5) : target;
        lock.replace(QLatin1Char('/'), QLatin1Char('_'));
        // LCK..pts_1 itself, or a file of its lock such as LCK..pts_1.rmlock,
        // but not LCK..pts_12.
        for (const char *folder : lockFolders) {
            if (Interest *interest = add(QString::fromLatin1(folder), entriesChanged)) {
                interest->names << QStringLiteral("LCK..") + lock;
                interest->prefixes << QStringLiteral("LCK..") + lock + QLatin1Char('.');
            }
        }
    }
    return system_->watch(wanted);
}
