/*
 * Wraps each library entry point in a call to the watchdog under a readable name, e.g. DTR(1), and
 * keeps the slowest call's time and name. forgetWorst zeroes the time, so the next call of any
 * length takes its place.
 */
#include "WatchedLibrary.h"

#include "ModemLines.h"
#include "PORTINC.h"

WatchedLibrary::WatchedLibrary(Watchdog &watchdog)
    : watchdog_(watchdog)
{
}

std::int32_t WatchedLibrary::watched(const std::string &name, const std::function<std::int32_t()> &call)
{
    const Watchdog::Timed timed = watchdog_.run(name, call);
    // Strictly longer, so of two equal times the earlier name is kept.
    if (timed.took > worst_) {
        worst_ = timed.took;
        worstCall_ = name;
    }
    return timed.result;
}

std::int32_t WatchedLibrary::opencom(const char *settings)
{
    return watched(std::string("OPENCOM(\"") + settings + "\")", [settings] { return OPENCOM(settings); });
}

std::int32_t WatchedLibrary::dtr(std::int32_t value)
{
    return watched("DTR(" + std::to_string(value) + ")", [value] { return DTR(value); });
}

std::int32_t WatchedLibrary::rts(std::int32_t value)
{
    return watched("RTS(" + std::to_string(value) + ")", [value] { return RTS(value); });
}

std::string WatchedLibrary::inputs()
{
    std::string shown;
// MODEM_LINES expands this once per line, passing the entry function itself as the call. Its name
// is stringified with "()" added, and a result such as -1 or 2 shows as '?'.
#define READ_LINE(ENTRY, INDEX)                                                                                        \
    {                                                                                                                  \
        const std::int32_t result = watched(#ENTRY "()", ENTRY);                                                       \
        shown += result == 0 || result == 1 ? char('0' + result) : '?';                                                \
    }
    MODEM_LINES(READ_LINE)
#undef READ_LINE
    return shown;
}
