#include "WatchedLibrary.h"

#include "PORTINC.h"

WatchedLibrary::WatchedLibrary(Watchdog &watchdog)
    : watchdog_(watchdog)
{
}

std::int32_t WatchedLibrary::watched(const std::string &name, const std::function<std::int32_t()> &call)
{
    const Watchdog::Timed timed = watchdog_.run(name, call);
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

std::int32_t WatchedLibrary::cts() { return watched("CTS()", CTS); }
std::int32_t WatchedLibrary::dsr() { return watched("DSR()", DSR); }
std::int32_t WatchedLibrary::dcd() { return watched("DCD()", DCD); }
std::int32_t WatchedLibrary::ri() { return watched("RI()", RI); }

std::string WatchedLibrary::inputs()
{
    std::string shown;
    for (const std::int32_t result : {cts(), dsr(), dcd(), ri()})
        shown += result == 0 || result == 1 ? char('0' + result) : '?';
    return shown;
}
