// What Linux tells of a device and of the user: stat(2) and access(2), the
// user and group databases, the serial lock files, /proc, /proc/locks, the
// sysfs of tty and USB devices, and udev's rules files.
#include "SystemPortFacts.h"

#include "UdevNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// Where Qt SerialPort looks for a device's lock file, in its order: the
// first of them in which the file is, or which may be written, holds it.
const char *const lockDirectories[] = {"/var/lock",  "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                       "/tmp",       "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
// udev's rules, in the order in which a file of one name hides that name
// in the directories after it.
const char *const rulesDirectories[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                        "/lib/udev/rules.d"};

// The name goes into the local 8-bit encoding that file-system calls expect.
QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// A text from outside (a USB device's strings) as it may go into a line.
QString printable(const QString &text)
{
    // Each character that cannot be printed becomes '?', and the ends are trimmed, so device
    // strings cannot put control characters into a line.
    QString shown;
    for (const QChar c : text)
        shown += c.isPrint() ? c : QChar(u'?');
    return shown.trimmed();
}

QString firstLine(const QString &path)
{
    // Returns an empty string when the file does not open, so a missing sysfs or /proc entry reads
    // as no value.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readLine(4096)).trimmed();
}

QString userName(uid_t uid)
{
    // With a 16 KiB buffer for the entry, a uid with no name comes back as text such as "uid
    // 1000".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

std::optional<GroupFacts> groupOf(gid_t gid)
{
    // Groups can list many members, hence the 64 KiB buffer. An error or an unknown gid gives
    // nothing.
    std::vector<char> buffer(65536);
    group entry{};
    group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    GroupFacts facts;
    facts.name = QString::fromLocal8Bit(found->gr_name);
    // gr_mem ends with a null pointer. Both a null list and an empty one give no members.
    for (char **member = found->gr_mem; member && *member; ++member)
        facts.members << QString::fromLocal8Bit(*member);
    return facts;
}

QString groupName(gid_t gid)
{
    const auto found = groupOf(gid);
    // An unnamed group is shown as its number.
    return found ? found->name : QString::number(gid);
}

QString kindOfFile(mode_t mode)
{
    // Called only for nodes that are neither directories nor character devices, so any other kind
    // falls to "no device".
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("no device");
}

bool alive(qint64 pid)
{
    // Signal 0 only checks that the process exists. EPERM means it exists but belongs to another
    // user. Positive PIDs only, since kill() treats 0 and negative numbers as process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString programOf(qint64 pid)
{
    // /proc/<pid>/comm holds the kernel's short name of the program, which may be cut; it is empty
    // when the process has ended or cannot be read.
    return firstLine(QStringLiteral("/proc/%1/comm").arg(pid));
}

// The attribute of a sysfs directory, printable.
QString attribute(const QString &directory, const char *name)
{
    // sysfs attributes are single lines, and what they hold comes from the device, so it is made
    // printable.
    return printable(firstLine(directory + QLatin1Char('/') + QLatin1String(name)));
}

} // namespace

struct SystemPortFacts::Processes
{
    struct FileLock
    {
        qint64 pid;
        unsigned major;
        unsigned minor;
        quint64 inode;
    };
    // The keys are the targets of the fd links, which are resolved paths, so lookups need the
    // canonical location.
    QHash<QString, QList<qint64>> openers;  // a device under /dev -> the processes that have it open
    // Each lock names the file by the device that holds its file system (major and minor) and by
    // inode.
    std::vector<FileLock> locks;            // /proc/locks
};

SystemPortFacts::SystemPortFacts() = default;
SystemPortFacts::~SystemPortFacts() = default;

NodeFacts SystemPortFacts::node(const QString &name)
{
    NodeFacts facts;
    const QByteArray path = encoded(name);
    struct stat link {};
    // lstat failing means nothing exists at the name, and the facts stay empty.
    if (::lstat(path.constData(), &link) != 0)
        return facts;
    struct stat info {};
    // The name exists but stat does not follow it through, so it is a link to nothing. Its target
    // is kept to be told.
    if (::stat(path.constData(), &info) != 0) {
        facts.type = NodeFacts::Type::DanglingLink;
        const QFileInfo leads(name);
        facts.linkTarget = leads.isSymLink() ? leads.symLinkTarget() : name;
        return facts;
    }
    // The canonical path resolves every link, so /dev/serial/by-id names lead to the real node.
    facts.location = QFileInfo(name).canonicalFilePath();
    // Keeps the permission bits together with setuid, setgid and sticky, without the file type.
    facts.mode = info.st_mode & 07777;
    facts.uid = info.st_uid;
    facts.gid = info.st_gid;
    facts.owner = userName(info.st_uid);
    facts.group = groupName(info.st_gid);
    if (S_ISDIR(info.st_mode)) {
        facts.type = NodeFacts::Type::Directory;
    } else if (S_ISCHR(info.st_mode)) {
        facts.type = NodeFacts::Type::CharacterDevice;
        // The class the kernel files the device under; pseudo-terminals
        // have none there.
        const QFileInfo subsystem(
            QStringLiteral("/sys/dev/char/%1:%2/subsystem").arg(major(info.st_rdev)).arg(minor(info.st_rdev)));
        // For a node with device number 188:0, the kernel's class is the last part of the target
        // of /sys/dev/char/188:0/subsystem, such as "tty".
        if (subsystem.exists())
            facts.subsystem = QFileInfo(subsystem.symLinkTarget()).fileName();
    } else {
        facts.type = NodeFacts::Type::Other;
        facts.what = kindOfFile(info.st_mode);
    }
    return facts;
}

bool SystemPortFacts::mayOpen(const QString &location)
{
    // AT_EACCESS checks with the effective IDs, as open() would, and asks for both read and write,
    // as a port needs.
    return ::faccessat(AT_FDCWD, encoded(location).constData(), R_OK | W_OK, AT_EACCESS) == 0;
}

UserFacts SystemPortFacts::user()
{
    // Cached: the user's facts are the same for every device asked about.
    if (user_)
        return *user_;
    UserFacts &facts = user_.emplace();
    facts.uid = ::geteuid();
    facts.name = userName(facts.uid);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    // The primary group comes from the user database, falling back to the process's real gid.
    facts.gid = ::getpwuid_r(facts.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found ? found->pw_gid
                                                                                                     : ::getgid();
    // getgroups(0) gives the count and the second call fills the list. These are the groups the
    // process holds now, which may differ from the group database after a group was added without
    // a new login.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::size_t(count > 0 ? count : 0));
    const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
    for (int i = 0; i < got; ++i)
        facts.sessionGroups << groups[std::size_t(i)];
    // getgroups may leave out the effective gid, so it is added here.
    facts.sessionGroups << ::getegid();
    return facts;
}

std::optional<GroupFacts> SystemPortFacts::group(unsigned gid)
{
    return groupOf(gid);
}

std::optional<LockFacts> SystemPortFacts::lock(const QString &location)
{
    // "/dev/ttyUSB0" gives LCK..ttyUSB0, and "/dev/serial/by-id/x" gives LCK..serial_by-id_x.
    QString name = location.startsWith(QLatin1String("/dev/")) ? location.mid(5) : location;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *directory : lockDirectories) {
        const QString path = QStringLiteral("%1/LCK..%2").arg(QLatin1String(directory), name);
        struct stat file {};
        // The first directory that is writable but has no lock file is where Qt would lock, so
        // later directories are not looked at.
        if (::stat(encoded(path).constData(), &file) != 0) {
            if (::access(directory, W_OK) == 0)
                return std::nullopt; // Qt would make the lock file here
            continue;
        }
        LockFacts facts;
        facts.path = path;
        facts.owner = userName(file.st_uid);
        // The PID first, in Qt's format as in the older one of fixed
        // width; Qt's names the program next.
        QFile lockFile(path);
        const QList<QByteArray> lines =
            lockFile.open(QIODevice::ReadOnly) ? lockFile.read(4096).split('\n') : QList<QByteArray>();
        bool number = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&number);
        // A first line that is not a positive number gives PID 0, which alive() reports as not
        // alive.
        facts.pid = number && pid > 0 ? pid : 0;
        facts.alive = alive(facts.pid);
        if (facts.alive)
            facts.program = programOf(facts.pid);
        // A process of another program under an ended one's PID: Qt
        // SerialPort takes such a lock for stale, as it is.
        const QString named = QFileInfo(QString::fromLocal8Bit(lines.value(1).trimmed())).fileName();
        // comm may be shorter than the program's name in the lock file, hence a prefix match
        // rather than an equal one.
        if (facts.alive && !named.isEmpty() && !facts.program.isEmpty() && !named.startsWith(facts.program))
            facts.alive = false;
        // In a directory with the sticky bit, as /run/lock is, only the
        // file's owner (and root) may remove it.
        struct stat folder {};
        const bool sticky = ::stat(directory, &folder) == 0 && (folder.st_mode & S_ISVTX);
        // Root may always remove the lock. Anyone else needs a writable directory and, where the
        // sticky bit is set, must own the file.
        facts.removable = ::geteuid() == 0
                          || (::access(directory, W_OK) == 0 && (!sticky || file.st_uid == ::geteuid()));
        return facts;
    }
    return std::nullopt;
}

const SystemPortFacts::Processes &SystemPortFacts::processes()
{
    // Cached: listing every process's open files is costly and is done at most once.
    if (processes_)
        return *processes_;
    processes_ = std::make_unique<Processes>();
    const qint64 self = ::getpid();
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *process = ::readdir(proc)) {
            bool number = false;
            const qint64 pid = QByteArray(process->d_name).toLongLong(&number);
            // The process's own fds are skipped, so a port it opened itself is not reported as
            // held by another.
            if (!number || pid == self)
                continue;
            const QByteArray fds = QByteArrayLiteral("/proc/") + process->d_name + "/fd";
            DIR *dir = ::opendir(fds.constData());
            if (!dir)
                continue; // another user's, or gone
            while (const dirent *fd = ::readdir(dir)) {
                char target[4096];
                // readlinkat does not add a terminating null; the returned length bounds the text,
                // and a failure (-1) fails the length test.
                const ssize_t length = ::readlinkat(::dirfd(dir), fd->d_name, target, sizeof target - 1);
                if (length > 5 && std::string_view(target, 5) == "/dev/") {
                    QList<qint64> &openers = processes_->openers[QString::fromLocal8Bit(target, length)];
                    // A process with several fds on one device is listed once.
                    if (!openers.contains(pid))
                        openers << pid;
                }
            }
            ::closedir(dir);
        }
        ::closedir(proc);
    }
    // Every user may read the file locks: "1: FLOCK ADVISORY WRITE 1234 00:05:87 0 EOF".
    QFile locks(QStringLiteral("/proc/locks"));
    if (locks.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : locks.readAll().split('\n')) {
            // After simplifying, the example splits into "1:", "FLOCK", "ADVISORY", "WRITE",
            // "1234", "00:05:87", "0" and "EOF". Waiters have "->" as their second field and are
            // skipped.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 6 || fields[1] == "->")
                continue;
            const QList<QByteArray> device = fields[5].split(':');
            bool ok[4] = {};
            const qint64 pid = fields[4].toLongLong(&ok[0]);
            if (device.size() != 3 || pid <= 0 || pid == self)
                continue;
            // Major and minor are hexadecimal and the inode is decimal, so "00:05:87" gives 0, 5
            // and inode 87. A lock is kept only if all four numbers parse.
            const Processes::FileLock lock{pid, device[0].toUInt(&ok[1], 16), device[1].toUInt(&ok[2], 16),
                                           device[2].toULongLong(&ok[3])};
            if (ok[0] && ok[1] && ok[2] && ok[3])
                processes_->locks.push_back(lock);
        }
    }
    return *processes_;
}

const QHash<qint64, QString> &SystemPortFacts::programs()
{
    // Cached separately from processes(), as reading only comm is far cheaper than walking every
    // fd directory.
    if (programs_)
        return *programs_;
    programs_.emplace();
    const qint64 self = ::getpid();
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *process = ::readdir(proc)) {
            bool number = false;
            const qint64 pid = QByteArray(process->d_name).toLongLong(&number);
            if (number && pid != self)
                programs_->insert(pid, programOf(pid));
        }
        ::closedir(proc);
    }
    return *programs_;
}

QList<PortProblem::Process> SystemPortFacts::holders(const QString &location)
{
    const Processes &all = processes();
    // Processes are found in two ways: those with the device open, and those holding a file lock
    // on its node.
    QList<qint64> pids = all.openers.value(location);
    struct stat info {};
    if (::stat(encoded(location).constData(), &info) == 0) {
        for (const Processes::FileLock &lock : all.locks) {
            // st_dev is the device of the file system that holds the node, which is what
            // /proc/locks names; st_rdev would be the port itself.
            if (lock.major == major(info.st_dev) && lock.minor == minor(info.st_dev) && lock.inode == info.st_ino
                && !pids.contains(lock.pid))
                pids << lock.pid;
        }
    }
    QList<PortProblem::Process> found;
    for (const qint64 pid : pids)
        found << PortProblem::Process{pid, programOf(pid)};
    return found;
}

bool SystemPortFacts::modemManagerUses(const QString &)
{
    // Always false on this system.
    return false;
}

std::optional<int> SystemPortFacts::uartType(const QString &location)
{
    // The type TIOCGSERIAL gives, as the kernel files it for every
    // serial-core port, read without opening the port.
    const QString type = firstLine(QStringLiteral("/sys/class/tty/%1/type").arg(QFileInfo(location).fileName()));
    bool number = false;
    const int value = type.toInt(&number);
    return number ? std::optional<int>(value) : std::nullopt;
}

QList<UsbDeviceFacts> SystemPortFacts::usbDevices()
{
    // Cached: each device asked about shares one scan of the bus.
    if (usb_)
        return *usb_;
    usb_.emplace();
    const QString bus = QStringLiteral("/sys/bus/usb/devices");
    const QStringList names = QDir(bus).entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString directory = QFileInfo(bus + QLatin1Char('/') + name).canonicalFilePath();
        const QString vendor = attribute(directory, "idVendor");
        // Interface entries such as "1-1:1.0" contain a colon, and only devices carry idVendor, so
        // both tests keep devices alone.
        if (directory.isEmpty() || name.contains(QLatin1Char(':')) || vendor.isEmpty())
            continue; // an interface, not a device
        UsbDeviceFacts device;
        // The id is "vendor:product" as the two hex attributes read.
        device.usbId = vendor + QLatin1Char(':') + attribute(directory, "idProduct");
        device.manufacturer = attribute(directory, "manufacturer");
        device.productName = attribute(directory, "product");
        device.serial = attribute(directory, "serial");
        QFile uevent(directory + QLatin1String("/uevent"));
        if (uevent.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : uevent.readAll().split('\n')) {
                // The PRODUCT line of uevent is what the device is known by in udev rules, which
                // brlttyRules() matches against.
                if (line.startsWith("PRODUCT="))
                    device.product = QString::fromLatin1(line.mid(8));
            }
        }
        // Its interfaces, "1-1:1.0": the driver of each, and the ttys
        // under them (ttyUSB0 of a USB serial driver, tty/ttyACM0 of cdc-acm).
        const QDir interfaces(directory);
        for (const QString &interface : interfaces.entryList({name + QLatin1String(":*")}, QDir::Dirs | QDir::System)) {
            const QString path = directory + QLatin1Char('/') + interface;
            // An interface bound to the usbfs driver has been claimed by a program through the raw
            // USB interface, so no tty driver serves it.
            if (QFileInfo(QFileInfo(path + QLatin1String("/driver")).symLinkTarget()).fileName()
                == QLatin1String("usbfs"))
                device.claimedByProgram = true;
            for (const QString &tty : QDir(path).entryList({QStringLiteral("tty*")}, QDir::Dirs | QDir::System)) {
                // USB serial drivers put ttyUSB0 directly under the interface, while cdc-acm adds
                // a "tty" directory holding ttyACM0; both become /dev paths.
                if (tty == QLatin1String("tty")) {
                    const QDir acm(path + QLatin1String("/tty"));
                    for (const QString &node : acm.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                        device.ttys << QStringLiteral("/dev/") + node;
                } else {
                    device.ttys << QStringLiteral("/dev/") + tty;
                }
            }
        }
        usb_->append(device);
    }
    return *usb_;
}

QList<qint64> SystemPortFacts::running(const QString &program)
{
    QList<qint64> found;
    const QHash<qint64, QString> &all = programs();
    for (auto process = all.cbegin(); process != all.cend(); ++process) {
        // An exact comparison with the short comm names cached by programs().
        if (process.value() == program)
            found << process.key();
    }
    return found;
}

QList<UdevRuleFacts> SystemPortFacts::brlttyRules(const UsbDeviceFacts &device)
{
    QList<UdevRuleFacts> found;
    QSet<QString> seen;
    for (const char *directory : rulesDirectories) {
        const QDir rules{QString::fromLatin1(directory)};
        const QStringList files = rules.entryList({QStringLiteral("*.rules")}, QDir::Files | QDir::System, QDir::Name);
        for (const QString &name : files) {
            // Each file name counts once, in the first directory that has it, so a file in
            // /etc/udev/rules.d hides one of the same name under /usr/lib/udev/rules.d.
            if (seen.contains(name))
                continue; // hidden by a file of that name before it
            seen.insert(name);
            // Only files whose name contains brltty are read, after the name has been recorded for
            // hiding.
            if (!name.contains(QLatin1String("brltty")))
                continue;
            QFile file(rules.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue; // a link to /dev/null hides the name and reads as nothing anyway
            // At most 1 MiB of each file is read. rulesNaming gives the lines that name the
            // device's product or id.
            const QString text = QString::fromUtf8(file.read(1 << 20));
            for (const int line : rulesNaming(text, device.product, device.usbId))
                found << UdevRuleFacts{file.fileName(), line};
        }
    }
    return found;
}

QList<PortProblem::Adapter> SystemPortFacts::pluggedPorts()
{
    // Cached, and built from the cached USB scan: one adapter for each tty of each USB device.
    if (plugged_)
        return *plugged_;
    QList<PortProblem::Adapter> &found = plugged_.emplace();
    for (const UsbDeviceFacts &device : usbDevices()) {
        for (const QString &tty : device.ttys)
            found << device.adapter(tty);
    }
    return found;
}
