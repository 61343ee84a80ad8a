// The text of a port map: which device each COM port stands for, one
// "COMn=DEVICE" a line, such as
//
//   # the FTDI cable
//   COM1=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
//
// Port names are COM1 to COM255 in any case, blanks around the name, the
// "=" and the device are left out, and a line that is blank or starts with
// "#" says nothing. A device is an absolute path on Linux and a port name
// on Windows, or on either a port on another machine, rfc2217://HOST:PORT
// (NetworkPortUrl.h). A map is text of at most maxPortMapSize bytes in UTF-8 (a
// byte-order mark at its start and CR-LF line ends are taken too), and
// names each port at most once; anything else is an error of the whole map.
//
// Reading it depends on nothing but its bytes: no file, no environment.
#ifndef PORT_PORTMAPPARSER_H
#define PORT_PORTMAPPARSER_H

#include "ComPortName.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t maxPortMapSize = 64 * 1024;
// What an editor may put at the start of a UTF-8 file: no part of the map.
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

enum class MapDevices
{
    Paths,    // Linux: /dev/ttyUSB0, /dev/serial/by-id/...
    ComNames, // Windows: COM7, kept as COM7 in any case
};

struct PortMapEntry
{
    int port = 0;       // n of COMn
    std::string device;
    int line = 0;       // from 1
};

struct PortMapError
{
    int line = 0;       // from 1; 0 for the map as a whole (its size)
    std::string what;   // e.g. "not COMn=DEVICE"
};

struct PortMapParse
{
    std::vector<PortMapEntry> entries; // in the order of their lines
    std::optional<PortMapError> error; // when set, the map names nothing

    const PortMapEntry *find(int port) const;
};

PortMapParse parsePortMap(std::string_view bytes, MapDevices devices);

// The map's text of one entry, without its line end: "COM1=/dev/ttyUSB0".
std::string portMapLine(int port, std::string_view device);

#endif
