#include "NetworkPortUrl.h"

#include "AsciiCase.h"
#include "DecimalNumber.h"

namespace {

constexpr std::string_view scheme = "rfc2217:";
constexpr std::string_view schemeAndSlashes = "rfc2217://";
constexpr std::size_t maxNameLength = 253;
constexpr std::size_t maxLabelLength = 63;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (asciiUpper(c) >= 'A' && asciiUpper(c) <= 'F');
}

bool isLetter(char c)
{
    return asciiUpper(c) >= 'A' && asciiUpper(c) <= 'Z';
}

// Four decimal numbers 0 to 255, no leading zeros (which some readers take
// for octal), joined by dots.
bool isIpv4Address(std::string_view text)
{
    // Parts 1 to 3 must end at a dot and part 4 must not: "1.2.3" fails at part 3 for want of a
    // dot, and "1.2.3.4.5" fails at part 4 for having one.
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        if ((part < 3) != (dot != std::string_view::npos))
            return false;
        // With no dot, substr(0, npos) takes the whole rest; "01" and "256" fail here.
        if (!parseDecimalNumber(text.substr(0, dot), 0, 255))
            return false;
        text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
    }
    return true;
}

// Eight groups of one to four hex digits joined by colons, a "::" once
// standing for one or more groups of zeros, and the last two groups
// perhaps written as an IPv4 address.
bool isIpv6Address(std::string_view text)
{
    int groups = 0;
    bool shortened = false;
    if (text.substr(0, 2) == "::") {
        shortened = true;
        text.remove_prefix(2);
    } else if (!text.empty() && text.front() == ':') {
        return false;
    }
    while (!text.empty()) {
        const std::size_t colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
            if (!isIpv4Address(group))
                return false;
            groups += 2;
            break;
        }
        if (group.empty() || group.size() > 4)
            return false;
        for (const char c : group) {
            if (!isHexDigit(c))
                return false;
        }
        ++groups;
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
        if (!text.empty() && text.front() == ':') {
            // A second "::" is refused.
            if (shortened)
                return false;
            shortened = true;
            text.remove_prefix(1);
        } else if (text.empty()) {
            return false; // a colon at the end that is no "::"
        }
    }
    // "2001:db8::7" goes 2001, db8, then the second colon of "::" sets shortened, then 7: three
    // groups, fewer than eight, so true. "::" alone has zero groups and is true as well.
    return shortened ? groups < 8 : groups == 8;
}

// A host name: labels of letters, digits and hyphens, none starting or
// ending with a hyphen, joined by dots, perhaps with a dot at the end; the
// last label not all digits (a text of digits and dots is an address).
bool isHostName(std::string_view text)
{
    // The length limit counts the name after one final dot is dropped.
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    if (text.empty() || text.size() > maxNameLength)
        return false;
    std::string_view last;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view label = text.substr(0, dot);
        if (label.empty() || label.size() > maxLabelLength || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label) {
            if (!isLetter(c) && !isDigit(c) && c != '-')
                return false;
        }
        last = label;
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    // The last label decides: "host.123" is no host name, "1host" is one.
    for (const char c : last) {
        if (!isDigit(c))
            return true;
    }
    return false;
}

bool onlyDigitsAndDots(std::string_view text)
{
    for (const char c : text) {
        if (!isDigit(c) && c != '.')
            return false;
    }
    return true;
}

NetworkPortUrl problem(std::string what)
{
    return {std::nullopt, std::move(what)};
}

} // namespace

bool namesNetworkPort(std::string_view device)
{
    return startsWithInAnyCase(device, scheme);
}

NetworkPortUrl parseNetworkPortUrl(std::string_view text)
{
    if (!startsWithInAnyCase(text, schemeAndSlashes))
        return problem("no \"//\" after \"rfc2217:\"");
    std::string_view rest = text.substr(schemeAndSlashes.size());
    // These characters would start a path, query, fragment or user part, and none may appear
    // anywhere after the slashes.
    if (rest.find_first_of("/?#@") != std::string_view::npos)
        return problem("nothing but HOST:PORT may follow rfc2217://");

    NetworkPortAddress address;
    std::string_view host;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return problem("no \"]\" after the IPv6 address");
        // The host is kept without its brackets; whatever follows "]" must be ":PORT", as checked
        // below.
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!isIpv6Address(host))
            return problem("\"" + std::string(host) + "\" is not an IPv6 address");
        address.kind = NetworkPortAddress::HostKind::Ipv6;
    } else {
        // The last colon splits host from port; a host part that still holds a colon is an IPv6
        // address without brackets.
        const std::size_t colon = rest.rfind(':');
        host = rest.substr(0, colon == std::string_view::npos ? rest.size() : colon);
        // rest keeps the colon, or is empty when there was none.
        rest.remove_prefix(host.size());
        if (host.empty())
            return problem("no host");
        if (host.find(':') != std::string_view::npos)
            return problem("an IPv6 address goes in brackets: rfc2217://[ADDRESS]:PORT");
        if (onlyDigitsAndDots(host)) {
            if (!isIpv4Address(host))
                return problem("\"" + std::string(host) + "\" is not an IPv4 address");
            address.kind = NetworkPortAddress::HostKind::Ipv4;
        } else if (!isHostName(host)) {
            return problem("\"" + std::string(host) + "\" is not a host name");
        }
    }
    if (rest.empty() || rest.front() != ':')
        return problem("no port: rfc2217://HOST:PORT");
    rest.remove_prefix(1);
    // "3001" gives 3001; "0", "03001" and "65536" fail.
    const auto port = parsePositiveNumber(rest, 65535);
    if (!port)
        return problem("the port \"" + std::string(rest) + "\" is not a number 1 to 65535");
    // A host name keeps the default kind Name and the case it was written in.
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(*port);
    return {address, {}};
}

std::string networkPortUrl(const NetworkPortAddress &address)
{
    // Only an IPv6 host gets its brackets back.
    const bool brackets = address.kind == NetworkPortAddress::HostKind::Ipv6;
    return std::string(schemeAndSlashes) + (brackets ? "[" : "") + address.host + (brackets ? "]" : "") + ":"
        + std::to_string(address.port);
}
