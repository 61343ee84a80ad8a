#include "FakePortState.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fakeport {

const char *entryName(int entry)
{
    static const char *const names[FirstLineEntry] = {"OPENCOM", "DTR", "RTS"};
    if (entry >= 0 && entry < FirstLineEntry)
        return names[entry];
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
    state.magic = Magic;
}

State *mapStateFile(const char *path)
{
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (info.st_size < off_t(sizeof(State)) && ::ftruncate(fd, sizeof(State)) != 0)) {
        ::close(fd);
        return nullptr;
    }
    void *memory = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (memory == MAP_FAILED)
        return nullptr;
    auto *state = static_cast<State *>(memory);
    if (state->magic != Magic)
        reset(*state);
    return state;
}

} // namespace fakeport
