// The text of a port map, as people edit it by hand: any bytes read
// without a fault, in either way of naming devices. A map that reads names
// only what a port may stand for (an absolute path, or a port name on
// Windows, or on either a well-formed rfc2217://HOST:PORT), each port once; and one entry set or taken out by the editor
// reads back as that entry, with every other entry as it was.
#include "NetworkPortUrl.h"
#include "PortMapEdit.h"
#include "PortMapParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using Devices = std::map<int, std::string>;

[[noreturn]] void fail(const char *what, std::string_view device = {})
{
    ::dprintf(2, "%s: \"%.*s\"\n", what, int(device.size()), device.data());
    std::abort();
}

Devices devicesOf(const PortMapParse &map)
{
    Devices devices;
    int line = 0;
    for (const PortMapEntry &entry : map.entries) {
        if (entry.port < 1 || entry.port > maxComPort)
            fail("a port out of range", comPortName(entry.port));
        if (!devices.emplace(entry.port, entry.device).second)
            fail("a port named twice", comPortName(entry.port));
        if (entry.line <= line)
            fail("entries out of the order of their lines", entry.device);
        line = entry.line;
    }
    return devices;
}

void checkDevices(const PortMapParse &map, MapDevices kind)
{
    for (const PortMapEntry &entry : map.entries) {
        const std::string &device = entry.device;
        if (namesNetworkPort(device)) {
            const NetworkPortUrl url = parseNetworkPortUrl(device);
            if (!url.address || networkPortUrl(*url.address) != device)
                fail("a network port not as its URL is written", device);
            continue;
        }
        if (kind == MapDevices::Paths ? (device.empty() || device.front() != '/') : !parseComPortName(device))
            fail(kind == MapDevices::Paths ? "a device that is no absolute path" : "a device that is no port name",
                 device);
        for (const char c : device) {
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                fail("a control character in a device", device);
        }
        if (device != std::string(device.c_str()))
            fail("a NUL in a device", device);
    }
}

// Sets or takes out the port the input's first byte chooses, and reads
// the result back.
void checkEdit(std::string_view bytes, const PortMapParse &map, MapDevices kind)
{
    if (bytes.empty())
        return;
    const int port = 1 + static_cast<unsigned char>(bytes.front()) % maxComPort;
    const std::string device = kind == MapDevices::Paths ? "/dev/serial/by-id/usb-fuzz" : "COM9";
    Devices expected = devicesOf(map);

    const PortMapParse set = parsePortMap(withPortMapEntry(bytes, map, port, device), kind);
    if (set.error)
        fail("a map with an entry set no longer reads", set.error->what);
    expected[port] = device;
    if (devicesOf(set) != expected)
        fail("setting an entry changed what else the map names");

    const PortMapParse unset = parsePortMap(withoutPortMapEntry(bytes, map, port), kind);
    if (unset.error)
        fail("a map with an entry taken out no longer reads", unset.error->what);
    expected.erase(port);
    if (devicesOf(unset) != expected)
        fail("taking out an entry changed what else the map names");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    for (const MapDevices kind : {MapDevices::Paths, MapDevices::ComNames}) {
        const PortMapParse map = parsePortMap(bytes, kind);
        if (map.error) {
            if (!map.entries.empty())
                fail("a map that does not read still names devices");
            if (map.error->line < 0 || map.error->what.empty())
                fail("an error that names no line or no reason", map.error->what);
            continue;
        }
        devicesOf(map);
        checkDevices(map, kind);
        checkEdit(bytes, map, kind);
    }
    return 0;
}
