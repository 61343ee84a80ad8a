// Sets and reads the state of the test build of the port library from
// outside the program using it.
//
//   fakeport-ctl FILE                  print results, calls and last arguments
//   fakeport-ctl FILE log              print the recorded calls, one a line
//   fakeport-ctl FILE reset            back to a fresh port
//   fakeport-ctl FILE CTS=1 RI=-1 ...  set results of OPENCOM and of the lines
//   fakeport-ctl FILE TOGGLE=1         flip each line between 0 and 1 on every read
#include "FakePortState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void print(const fakeport::State &state)
{
    std::printf("OPENCOM=%d\n", state.opencomResult.load());
    for (int line = 0; line < fakeport::LineCount; ++line)
        std::printf("%s=%d\n", modemlines::lines[line].name, state.lineResults[line].load());
    for (int entry = 0; entry < fakeport::EntryCount; ++entry)
        std::printf("calls.%s=%llu\n", fakeport::entryName(entry), (unsigned long long)state.calls[entry].load());
    std::printf("last.DTR=%d\nlast.RTS=%d\n", state.lastDtr.load(), state.lastRts.load());
    std::printf("settings=%.*s\n", fakeport::SettingsCapacity, state.settings);
}

bool set(fakeport::State &state, const std::string &assignment)
{
    const auto equals = assignment.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string key = assignment.substr(0, equals);
    char *end = nullptr;
    const long value = std::strtol(assignment.c_str() + equals + 1, &end, 10);
    if (equals + 1 == assignment.size() || *end != '\0')
        return false;
    if (key == "OPENCOM") {
        state.opencomResult = std::int32_t(value);
        return true;
    }
    if (key == "TOGGLE") {
        state.toggleLines = std::int32_t(value);
        return true;
    }
    for (int line = 0; line < fakeport::LineCount; ++line) {
        if (key == modemlines::lines[line].name) {
            state.lineResults[line] = std::int32_t(value);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [log | reset | NAME=VALUE...]\n", argv[0]);
        return 2;
    }
    fakeport::State *state = fakeport::mapStateFile(argv[1]);
    if (!state) {
        std::perror(argv[1]);
        return 1;
    }
    if (argc == 2) {
        print(*state);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[2], "log") == 0) {
        const std::uint32_t length = state->logLength.load();
        for (std::uint32_t i = 0; i < length && i < std::uint32_t(fakeport::LogCapacity); ++i)
            std::printf("%s\n", fakeport::entryName(state->log[i]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[2], "reset") == 0) {
        fakeport::reset(*state);
        return 0;
    }
    for (int i = 2; i < argc; ++i) {
        if (!set(*state, argv[i])) {
            std::fprintf(stderr, "%s: not NAME=VALUE with NAME one of OPENCOM TOGGLE", argv[i]);
            for (const modemlines::Line &line : modemlines::lines)
                std::fprintf(stderr, " %s", line.name);
            std::fprintf(stderr, "\n");
            return 2;
        }
    }
    return 0;
}
