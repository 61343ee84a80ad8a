/*
 * Names the entry points for printing, puts a State back to a fresh port, and maps the shared
 * state file, with a Windows build and a POSIX build of the mapping. A file whose magic does not
 * match, such as a new one, is reset before use. That way the library and fakeport-ctl both start
 * from the same fresh results.
 */
#include "FakePortState.h"

#include <cstring>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/mman.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace fakeport {

const char *entryName(int entry)
{
    static const char *const names[FirstLineEntry] = {"OPENCOM", "DTR", "RTS"};
    if (entry >= 0 && entry < FirstLineEntry)
        return names[entry];
    // Entries past the three fixed ones index modemlines::lines from FirstLineEntry. Any other
    // value, such as an unexpected log byte, is named "?".
    if (entry >= FirstLineEntry && entry < EntryCount)
        return modemlines::lines[entry - FirstLineEntry].name;
    return "?";
}

void reset(State &state)
{
    state.opencomResult = 1;
    for (auto &result : state.lineResults)
        result = 0;
    for (auto &count : state.calls)
        count = 0;
    state.lastDtr = -1;
    state.lastRts = -1;
    std::memset(state.settings, 0, sizeof state.settings);
    state.logLength = 0;
    state.toggleLines = 0;
    for (auto &wire : state.wiredTo)
        wire = 0;
    // magic is stored last, so a file is marked as set up only after every other field is written.
    state.magic = Magic;
}

#if defined(_WIN32)

State *mapStateFile(const char *path)
{
    const HANDLE file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    // A mapping larger than the file grows the file to its size.
    const HANDLE mapping = ::CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, sizeof(State), nullptr);
    ::CloseHandle(file);
    if (!mapping)
        return nullptr;
    // The view keeps the mapping alive after its handle is closed below.
    void *memory = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(State));
    ::CloseHandle(mapping);
    if (!memory)
        return nullptr;
    auto *state = static_cast<State *>(memory);
    if (state->magic != Magic)
        reset(*state);
    return state;
}

#else

State *mapStateFile(const char *path)
{
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // A file shorter than State, such as a new one, is grown to that size. A longer file is left
    // as it is, and only its first sizeof(State) bytes are mapped.
    if (::fstat(fd, &info) != 0 || (info.st_size < off_t(sizeof(State)) && ::ftruncate(fd, sizeof(State)) != 0)) {
        ::close(fd);
        return nullptr;
    }
    // MAP_SHARED makes each write visible to every process that maps the file, and the mapping
    // outlives the descriptor closed below.
    void *memory = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (memory == MAP_FAILED)
        return nullptr;
    auto *state = static_cast<State *>(memory);
    if (state->magic != Magic)
        reset(*state);
    return state;
}

#endif

} // namespace fakeport
