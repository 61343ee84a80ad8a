/*
 * Windows's part of MapLock: openFile opens or creates MAP.lock and stores its handle in handle_.
 * tryOnce makes one non-waiting exclusive lock attempt on its first byte, and closeFile closes the
 * handle, which lets the lock go. The constructor calls them in that order, retrying tryOnce until
 * a deadline.
 */
#include "MapLock.h"

#include <QDir>

#include <windows.h>

bool MapLock::openFile()
{
    const auto name = reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path_).utf16());
    // Sharing all three ways lets other commands open the same file; the byte lock, not the
    // sharing, decides who holds it.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Where it may not be written, it is taken for reading: locked all the same.
    HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // The read-only retry only opens a file that is already there; if it also fails, the first
        // open's error is reported.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
            file = ::CreateFileW(name, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            problem_ = QStringLiteral("cannot open its lock %1: %2").arg(path_, qt_error_string(int(error)));
            return false;
        }
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

MapLock::Try MapLock::tryOnce()
{
    // Offset 0 from the zeroed OVERLAPPED and a length of 1 byte: every command locks the same
    // byte.
    OVERLAPPED at{};
    if (::LockFileEx(reinterpret_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return Try::Taken;
    const DWORD error = ::GetLastError();
    // Lock violation or pending I/O means someone else holds it, so the caller waits and tries
    // again. Anything else fails for good, with problem_ said.
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return Try::TakenByAnother;
    problem_ = QStringLiteral("cannot lock %1: %2").arg(path_, qt_error_string(int(error)));
    return Try::Failed;
}

void MapLock::closeFile()
{
    // -1 is handle_'s initial value, left there when openFile failed.
    if (handle_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}
