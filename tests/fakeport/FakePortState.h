// The state of the test build of the port library: what its entry points
// return and a record of the calls they got. It lives in a file mapped into
// memory when FAKEPORT_STATE names one, so that a test can set the lines and
// read the record from outside a running program (see fakeport-ctl);
// otherwise in the process itself. The same file is shared between a
// Windows build of the library under Wine and the Linux fakeport-ctl, so
// the layout is made of fixed-width fields only.
#ifndef FAKEPORT_STATE_H
#define FAKEPORT_STATE_H

#include "ModemLines.h"

#include <atomic>
#include <cstdint>

namespace fakeport {

// The entry points: the three that open and drive, then one for each input
// line, in the order of modemlines::lines.
enum Entry : std::uint8_t { Opencom, Dtr, Rts, FirstLineEntry };
constexpr int LineCount = modemlines::count;
constexpr int EntryCount = FirstLineEntry + LineCount;

constexpr int lineEntry(int line)
{
    return FirstLineEntry + line;
}

constexpr std::uint32_t Magic = 0x46505431; // "FPT1"
constexpr int LogCapacity = 4096;
constexpr int SettingsCapacity = 256;

struct State
{
    std::atomic<std::uint32_t> magic;
    // Scripted results.
    std::atomic<std::int32_t> opencomResult;
    std::atomic<std::int32_t> lineResults[LineCount]; // in the order of modemlines::lines
    // What came in.
    std::atomic<std::uint64_t> calls[EntryCount];
    std::atomic<std::int32_t> lastDtr;
    std::atomic<std::int32_t> lastRts;
    char settings[SettingsCapacity]; // the last OPENCOM text, cut to fit
    // The entry points called, in order, up to LogCapacity of them.
    std::atomic<std::uint32_t> logLength;
    std::atomic<std::uint8_t> log[LogCapacity];
    // When non-zero, every read of a line flips it between 0 and 1 first,
    // so that each tick sees all four lines change with nobody driving them.
    std::atomic<std::int32_t> toggleLines;
    // Each input's wire, in the order of modemlines::lines: 0 for none (it
    // reads its scripted result), else the outputs it is wired to (Wire
    // bits), and it reads 1 while any of them was last driven active.
    std::atomic<std::int32_t> wiredTo[LineCount];
};

enum Wire : std::int32_t { WiredToDtr = 1, WiredToRts = 2 };

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "state is shared between processes");
static_assert(sizeof(State) == 4464, "the layout is shared between the Linux and the Windows builds");

const char *entryName(int entry);

// Results as a fresh port gives them: OPENCOM succeeds, all lines 0,
// nothing called yet.
void reset(State &state);

// Maps the state file at path, creating and resetting it when it is new.
// Null on failure.
State *mapStateFile(const char *path);

} // namespace fakeport

#endif
