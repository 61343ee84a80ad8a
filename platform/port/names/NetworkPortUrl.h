// The name of a serial port on another machine, served over the network
// with the Telnet COM-port option (RFC 2217): "rfc2217://HOST:PORT", as
// pyserial writes it. HOST is a name, an IPv4 address such as 192.0.2.7,
// or an IPv6 address in brackets such as [2001:db8::7]; PORT is 1 to
// 65535. Nothing may follow the port.
//
// Reading it depends on nothing but its text: no resolver, no socket.
#ifndef PORT_NETWORKPORTURL_H
#define PORT_NETWORKPORTURL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct NetworkPortAddress
{
    enum class HostKind { Name, Ipv4, Ipv6 };

    std::string host;   // without the brackets of an IPv6 address
    HostKind kind = HostKind::Name;
    std::uint16_t port = 0;

    bool operator==(const NetworkPortAddress &other) const
    {
        return host == other.host && kind == other.kind && port == other.port;
    }
};

struct NetworkPortUrl
{
    std::optional<NetworkPortAddress> address;
    std::string problem; // what is wrong, when there is no address
};

// Whether a device name is meant as such a URL, well-formed or not: it
// starts with "rfc2217:" in any case. A local device never does.
bool namesNetworkPort(std::string_view device);

NetworkPortUrl parseNetworkPortUrl(std::string_view text);

// The URL of an address: "rfc2217://lab-pi:3001", "rfc2217://[::1]:3001".
std::string networkPortUrl(const NetworkPortAddress &address);

#endif
