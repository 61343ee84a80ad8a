// The lock that set and unset hold while they read, change and rename a
// port map, so that two commands at once never lose one another's change:
// a lock of the system's on a file beside the map, MAP.lock, which stays
// there, empty. The system lets it go when the process ends, however it
// ends. Whoever only reads the map takes no lock: the rename leaves the old
// map or the new one for it to read.
#ifndef COMTESTPORTS_MAPLOCK_H
#define COMTESTPORTS_MAPLOCK_H

#include <QString>

#include <chrono>
#include <cstdint>

class MapLock
{
public:
    enum class State { Held, Busy, Failed };
    // How long a command waits for another one to be done with the map.
    static constexpr std::chrono::milliseconds defaultPatience{10000};

    // Waits up to patience for the lock of the map at mapPath, making the
    // map's directory and the lock file if need be.
    explicit MapLock(const QString &mapPath, std::chrono::milliseconds patience = defaultPatience);
    ~MapLock();
    MapLock(const MapLock &) = delete;
    MapLock &operator=(const MapLock &) = delete;

    State state() const { return state_; }
    const QString &path() const { return path_; }
    // The system's reason, when Failed.
    const QString &problem() const { return problem_; }

    static QString pathFor(const QString &mapPath) { return mapPath + QStringLiteral(".lock"); }

private:
    // Each system's own, in a file of its own: the lock file opened (or
    // problem_ said), one try at the lock without waiting, the file closed.
    enum class Try { Taken, TakenByAnother, Failed };
    bool openFile();
    Try tryOnce();
    void closeFile();

    QString path_;
    State state_ = State::Failed;
    QString problem_;
    std::intptr_t handle_ = -1; // a descriptor, or a Windows handle
};

#endif
