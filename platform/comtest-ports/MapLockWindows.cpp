/*
 * The Windows lock is taken in one go: the constructor makes the map's directory and opens or
 * creates MAP.lock. It then retries an exclusive, non-waiting lock on its first byte every 10 ms
 * until it is Held, Busy at the deadline, or Failed with problem_ set. Closing the handle in the
 * destructor lets the lock go.
 */
#include "MapLock.h"

#include <QDir>
#include <QFileInfo>

#include <thread>
#include <windows.h>

MapLock::MapLock(const QString &mapPath, std::chrono::milliseconds patience) : path_(pathFor(mapPath))
{
    const QString directory = QFileInfo(mapPath).absolutePath();
    if (!QDir().mkpath(directory)) {
        problem_ = QStringLiteral("cannot make the directory %1").arg(directory);
        return;
    }
    const auto name = reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path_).utf16());
    // Other processes may still open, write or delete the file; what keeps a second command out is
    // the byte lock, not the sharing mode.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Where it may not be written, it is taken for reading: locked all the same.
    HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // The read-only retry uses OPEN_EXISTING, so it never creates the file, and a failure
        // reports the first open's error.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
            file = ::CreateFileW(name, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            problem_ = QStringLiteral("cannot open its lock %1: %2").arg(path_, qt_error_string(int(error)));
            return;
        }
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // A zeroed OVERLAPPED puts the locked range at offset 0; the length below is 1 byte (low
        // 1, high 0).
        OVERLAPPED at{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            state_ = State::Held;
            return;
        }
        const DWORD error = ::GetLastError();
        // Lock violation means another holder; pending I/O is taken the same way. Any other code
        // ends the wait at once.
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            problem_ = QStringLiteral("cannot lock %1: %2").arg(path_, qt_error_string(int(error)));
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
    // handle_ is still -1 when the file was never opened, and INVALID_HANDLE_VALUE is never stored
    // in it.
    if (handle_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); // lets the lock go
}
