// What a device may offer beside its reads: a look at its input lines as
// they change, so that an edge shorter than the gap between two reads is
// still seen, or at least counted. A device without it (PortDevice's
// default) is read now and again instead.
#ifndef PORT_LINEWATCH_H
#define PORT_LINEWATCH_H

#include <QSerialPort>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The four inputs in the order in which the tool reads and shows them.
enum class InputLine : std::uint8_t { Cts, Dsr, Dcd, Ri };
constexpr std::size_t inputLineCount = 4;
constexpr std::array<InputLine, inputLineCount> inputLines = {InputLine::Cts, InputLine::Dsr, InputLine::Dcd,
                                                              InputLine::Ri};
const char *inputLineName(InputLine line);
QSerialPort::PinoutSignal inputLineSignal(InputLine line);

// The edges of RI between two looks at it, from its levels at each and the
// trailing edges counted between them (each the end of a pulse, whose rise
// Linux and RFC 2217 do not count).
std::uint32_t ringEdges(std::uint32_t trailing, bool before, bool after);

// The edges of each line that the driver (or server) has counted since the
// watch began, whether or not anybody saw them.
using EdgeCounts = std::array<std::uint32_t, inputLineCount>;

struct LineSample
{
    std::chrono::steady_clock::time_point at; // when it was taken, or the report arrived
    QSerialPort::PinoutSignals lines = QSerialPort::NoSignal;
    std::optional<EdgeCounts> counts; // where the driver counts edges
};

class LineWatch
{
public:
    enum class Wait {
        Samples,   // new samples were taken, each at a change
        Quiet,     // nothing changed within the time given
        Gone,      // the device went away; the watch has let it go
        Unsupported // the driver cannot wait for changes (why())
    };

    virtual ~LineWatch() = default;
    LineWatch(const LineWatch &) = delete;
    LineWatch &operator=(const LineWatch &) = delete;

    // Waits up to the time given for the lines to change, and adds the
    // samples taken at each change, oldest first. A change that came and
    // went between two samples is in their counts only.
    virtual Wait next(std::vector<LineSample> &samples, std::chrono::milliseconds timeout) = 0;

    // The lines and counts now.
    virtual LineSample now() = 0;

    // What was said of the driver's waiting: the system's text for
    // Unsupported, how reports arrive for a network port.
    virtual std::string why() const = 0;

protected:
    LineWatch() = default;
};

#endif
