#include "PortMapParser.h"

#include "NetworkPortUrl.h"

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

// The length of the UTF-8 sequence at the start of text, 0 if there is
// none: no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continues = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continues(1) || !continues(2))
            return 0;
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continues(1) || !continues(2) || !continues(3))
            return 0;
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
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

        if (const auto why = notText(line))
            return fail(number, *why);
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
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
