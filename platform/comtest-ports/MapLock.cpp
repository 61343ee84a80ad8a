/*
 * Waits for the map's lock by making the directory, opening the lock file, then trying to lock it
 * without waiting every 10 ms until patience runs out. openFile, tryOnce and closeFile come from
 * each system's own file.
 */
#include "MapLock.h"

#include <QDir>
#include <QFileInfo>

#include <thread>

MapLock::MapLock(const QString &mapPath, std::chrono::milliseconds patience) : path_(pathFor(mapPath))
{
    const QString directory = QFileInfo(mapPath).absolutePath();
    if (!QDir().mkpath(directory)) {
        problem_ = QStringLiteral("cannot make the directory %1").arg(directory);
        return;
    }
    // openFile has said the reason in problem_; state_ keeps its initial Failed.
    if (!openFile())
        return;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        switch (tryOnce()) {
        case Try::Taken:
            state_ = State::Held;
            return;
        // tryOnce has set problem_; retrying would not help.
        case Try::Failed:
            return;
        case Try::TakenByAnother:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            state_ = State::Busy;
            return;
        }
        // With the default patience of 10000 ms this makes about a thousand tries before Busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

MapLock::~MapLock()
{
    closeFile(); // lets the lock go
}
