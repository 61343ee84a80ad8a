/*
 * Parses a port map's bytes line by line into entries, stopping at the first bad line with an
 * error that clears every entry. Each line is checked as text, trimmed, skipped when blank or a
 * comment, and split at its first "="; its port name and device are checked and kept in one
 * spelling, and find() looks entries up by port.
 */
#include "PortMapParser.h"

#include "NetworkPortUrl.h"
#include "Utf8.h"

#include <cstdio>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// What makes a line no text, if anything: a control character other than
// a tab, or bytes that are not UTF-8.
std::optional<std::string> notText(std::string_view line)
{
    for (std::size_t at = 0; at < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        if (c == 0)
            return std::string("a NUL byte: not a text file");
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            char what[64];
            std::snprintf(what, sizeof what, "a control character (0x%02X): not a text file", unsigned(c));
            return std::string(what);
        }
        // Bytes from 0x80 up pass the checks above and are judged here as UTF-8; a sequence length
        // of 0 means they are none.
        const std::size_t length = utf8SequenceLength(line.substr(at));
        if (length == 0)
            return std::string("bytes that are not UTF-8: not a text file");
        at += length;
    }
    return std::nullopt;
}

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// What is wrong with a device, if anything; the device as the map keeps it.
std::optional<std::string> badDevice(std::string_view device, MapDevices devices, std::string &kept)
{
    if (device.empty())
        return std::string("no device after \"=\"");
    // A device starting with "rfc2217:" in any case is a network port on either system, kept as
    // networkPortUrl rebuilds it, so the scheme is lower case.
    if (namesNetworkPort(device)) {
        const NetworkPortUrl url = parseNetworkPortUrl(device);
        if (!url.address)
            return "the device " + quoted(device) + " is not rfc2217://HOST:PORT: " + url.problem;
        kept = networkPortUrl(*url.address);
        return std::nullopt;
    }
    if (devices == MapDevices::Paths) {
        if (device.front() != '/')
            return "the device " + quoted(device) + " is not an absolute path";
        kept = device;
        return std::nullopt;
    }
    // On Windows the device must be a port name and is kept upper case: "com7" is kept as "COM7".
    const auto port = parseComPortName(device);
    if (!port)
        return "the device " + notAPortName(device);
    kept = comPortName(*port);
    return std::nullopt;
}

} // namespace

const PortMapEntry *PortMapParse::find(int port) const
{
    for (const PortMapEntry &entry : entries) {
        if (entry.port == port)
            return &entry;
    }
    return nullptr;
}

std::string portMapLine(int port, std::string_view device)
{
    return comPortName(port) + "=" + std::string(device);
}

PortMapParse parsePortMap(std::string_view bytes, MapDevices devices)
{
    PortMapParse parse;
    // Every failure empties the entries, so a map with an error names no port, not even for the
    // lines before the bad one.
    const auto fail = [&](int line, std::string what) {
        parse.entries.clear();
        parse.error = PortMapError{line, std::move(what)};
        return parse;
    };
    if (bytes.size() > maxPortMapSize)
        return fail(0, "larger than " + std::to_string(maxPortMapSize / 1024) + " KiB: not a port map");
    if (bytes.substr(0, utf8ByteOrderMark.size()) == utf8ByteOrderMark)
        bytes.remove_prefix(utf8ByteOrderMark.size());

    int number = 0;
    while (!bytes.empty()) {
        ++number;
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // Text is checked before trimming, so a control character among the blanks still fails the
        // line.
        if (const auto why = notText(line))
            return fail(number, *why);
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first "=" splits, so a device may itself hold "=".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail(number, "not COMn=DEVICE");
        const std::string_view name = trimmed(line.substr(0, equals));
        const auto port = parseComPortName(name);
        if (!port)
            return fail(number, notAPortName(name));
        if (const PortMapEntry *earlier = parse.find(*port))
            return fail(number, comPortName(*port) + " a second time (first on line " + std::to_string(earlier->line) + ")");
        std::string device;
        if (const auto why = badDevice(trimmed(line.substr(equals + 1)), devices, device))
            return fail(number, *why);
        parse.entries.push_back(PortMapEntry{*port, std::move(device), number});
    }
    return parse;
}
