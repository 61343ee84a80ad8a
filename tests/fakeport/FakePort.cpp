// A build of the port library for tests: the same entry points, returning
// what the test has scripted and recording what they were called with.
#include "FakePort.h"
#include "PORTINC.h"

#include <cstdlib>
#include <cstring>

namespace {

fakeport::State &state()
{
    // Made once, on the first call from any entry point. A non-empty FAKEPORT_STATE means the
    // shared file.
    static fakeport::State *const shared = [] {
        const char *path = std::getenv("FAKEPORT_STATE");
        if (path && *path) {
            if (fakeport::State *mapped = fakeport::mapStateFile(path))
                return mapped;
            std::abort(); // a test that names a state file must get it
        }
        // Without a file, a process-local state starts as a fresh port.
        static fakeport::State local;
        fakeport::reset(local);
        return &local;
    }();
    return *shared;
}

// Set by FAKEPORT_ONCALL; null means entry points call nothing extra.
FakePortHook hook = nullptr;
void *hookContext = nullptr;

void record(int entry)
{
    fakeport::State &s = state();
    // Counting never stops, but the log keeps only the first LogCapacity calls: the 4096th lands
    // at index 4095 and the 4097th is dropped.
    s.calls[entry].fetch_add(1);
    const std::uint32_t at = s.logLength.load();
    if (at < std::uint32_t(fakeport::LogCapacity)) {
        s.log[at] = std::uint8_t(entry);
        s.logLength = at + 1;
    }
}

std::int32_t answer(int entry, std::int32_t result)
{
    // The hook runs after record, so it already sees this call in the counts and the log.
    if (hook)
        hook(entry, hookContext);
    return result;
}

std::int32_t readLine(int line)
{
    const int entry = fakeport::lineEntry(line);
    record(entry);
    fakeport::State &s = state();
    // The flip happens even on a wired line, whose wired answer still wins: a scripted 0 reads 1,
    // then 0, then 1.
    if (s.toggleLines.load())
        s.lineResults[line] = s.lineResults[line].load() == 1 ? 0 : 1;
    // With wire 3 (both outputs), lastDtr 0 and lastRts 1, the line reads 1. After reset both are
    // -1, which counts as inactive.
    if (const std::int32_t wire = s.wiredTo[line].load()) {
        const bool active = ((wire & fakeport::WiredToDtr) && s.lastDtr.load() > 0)
            || ((wire & fakeport::WiredToRts) && s.lastRts.load() > 0);
        return answer(entry, active ? 1 : 0);
    }
    return answer(entry, s.lineResults[line].load());
}

} // namespace

extern "C" {

fakeport::State *FAKEPORT_STATE()
{
    return &state();
}

void FAKEPORT_ONCALL(FakePortHook newHook, void *context)
{
    hook = newHook;
    hookContext = context;
}

std::int32_t PORTCALL OPENCOM(const char *Settings)
{
    fakeport::State &s = state();
    // The copy stops one byte short of the buffer, so settings always ends in NUL. A null text
    // leaves it empty, but the call is still recorded.
    std::memset(s.settings, 0, sizeof s.settings);
    if (Settings)
        std::strncpy(s.settings, Settings, sizeof s.settings - 1);
    record(fakeport::Opencom);
    return answer(fakeport::Opencom, s.opencomResult.load());
}

std::int32_t PORTCALL DTR(std::int32_t Value)
{
    // The raw value is kept, and a wired line counts any positive value as active.
    state().lastDtr = Value;
    record(fakeport::Dtr);
    return answer(fakeport::Dtr, 1);
}

std::int32_t PORTCALL RTS(std::int32_t Value)
{
    state().lastRts = Value;
    record(fakeport::Rts);
    return answer(fakeport::Rts, 1);
}

// Each input entry point that MODEM_LINES lists reads its line by index through readLine.
#define FAKEPORT_LINE_ENTRY(NAME, INDEX) \
    std::int32_t PORTCALL NAME() { return readLine(INDEX); }
MODEM_LINES(FAKEPORT_LINE_ENTRY)

}
