// The lock of a port map, held by another process: a command waits for it
// up to its patience and is then told the map is busy; the lock is free
// again as soon as its holder lets go of it or ends, however it ends.
#include "MapLock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Another process that takes the lock, says so, and holds it until it is
// told to let go (it goes on running) or is ended by a signal.
class Holder
{
public:
    explicit Holder(const QString &mapPath)
    {
        int said[2];
        if (::pipe(said) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(said[0]);
            sigset_t letGo;
            ::sigemptyset(&letGo);
            ::sigaddset(&letGo, SIGUSR1);
            ::sigprocmask(SIG_BLOCK, &letGo, nullptr);
            {
                MapLock lock(mapPath, 0ms);
                tell(said[1], lock.state() == MapLock::State::Held ? 'y' : 'n');
                int signal = 0;
                ::sigwait(&letGo, &signal);
            }
            tell(said[1], 'g');
            for (;;)
                ::pause();
        }
        ::close(said[1]);
        said_ = said[0];
        held_ = heard() == 'y';
    }
    ~Holder() { end(SIGKILL); }
    bool held() const { return held_; }

    // Tells it to let go of the lock, and waits until it has.
    bool letGo()
    {
        ::kill(pid_, SIGUSR1);
        return heard() == 'g';
    }

    void end(int signal)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        ::close(said_);
        pid_ = -1;
    }

private:
    static void tell(int fd, char what) { (void)!::write(fd, &what, 1); }
    char heard()
    {
        char what = 0;
        return ::read(said_, &what, 1) == 1 ? what : 0;
    }

    pid_t pid_ = -1;
    int said_ = -1;
    bool held_ = false;
};

TEST(MapLock, MakesTheMapsFolderAndTheLockFileBesideTheMapForItsOwnerAlone)
{
    QTemporaryDir scratch;
    const QString map = scratch.filePath(QStringLiteral("config/comtest/ports.conf"));
    {
        MapLock lock(map);
        ASSERT_EQ(lock.state(), MapLock::State::Held) << lock.problem().toStdString();
        EXPECT_EQ(lock.path(), map + QStringLiteral(".lock"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(lock.path()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(map)) << "the lock writes no map";
}

TEST(MapLock, HeldByAnotherProcessTheMapIsBusyOnceThePatienceIsOut)
{
    QTemporaryDir scratch;
    const QString map = scratch.filePath(QStringLiteral("ports.conf"));
    Holder other(map);
    ASSERT_TRUE(other.held());
    const auto start = std::chrono::steady_clock::now();
    MapLock lock(map, 200ms);
    EXPECT_EQ(lock.state(), MapLock::State::Busy);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms) << "gave up before its patience was out";
}

TEST(MapLock, IsFreeAgainOnceItsHolderLetsGoOrEndsHoweverItEnds)
{
    struct Case
    {
        const char *how;
        int signal; // 0: lets go and runs on
    };
    const Case cases[] = {{"lets go", 0}, {"is killed", SIGKILL}, {"is ended", SIGTERM}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        QTemporaryDir scratch;
        const QString map = scratch.filePath(QStringLiteral("ports.conf"));
        Holder other(map);
        ASSERT_TRUE(other.held());
        if (c.signal == 0)
            ASSERT_TRUE(other.letGo());
        else
            other.end(c.signal);
        MapLock lock(map, 0ms);
        EXPECT_EQ(lock.state(), MapLock::State::Held);
    }
}

TEST(MapLock, AWaitingCommandGetsTheLockWhenTheHolderLetsGo)
{
    QTemporaryDir scratch;
    const QString map = scratch.filePath(QStringLiteral("ports.conf"));
    Holder other(map);
    ASSERT_TRUE(other.held());
    const pid_t waiter = ::fork();
    if (waiter == 0) {
        MapLock lock(map, 10s);
        ::_exit(lock.state() == MapLock::State::Held ? 0 : 1);
    }
    ::usleep(100000); // most likely waiting by now; it passes either way
    ASSERT_TRUE(other.letGo());
    int status = -1;
    ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(MapLock, WhereNoLockFileCanBeMadeItFailsWithTheSystemsReason)
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("regular"));
    QFile(file).open(QIODevice::WriteOnly);
    MapLock lock(file + QStringLiteral("/ports.conf"));
    EXPECT_EQ(lock.state(), MapLock::State::Failed);
    EXPECT_FALSE(lock.problem().isEmpty());
}

} // namespace
