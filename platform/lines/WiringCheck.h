// The wiring check: with the port open, DTR and RTS driven in turn to each
// of their four pairs of levels, and the inputs read at each, until they
// hold still; then what each input follows, and what that makes of the
// plug or cable. The plugs and cables it names are those of wiringTable(),
// which docs/lines.md lists.
#ifndef LINES_WIRINGCHECK_H
#define LINES_WIRINGCHECK_H

#include "LinePort.h"

#include <QString>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

// What an input did as the outputs were driven.
enum class Follows { Nothing, Held, Dtr, Rts, NotDtr, NotRts, DtrAndRts, DtrOrRts, Erratic };

using InputFollows = std::array<Follows, inputLineCount>;

struct WiringReading
{
    bool dtr = false;
    bool rts = false;
    QSerialPort::PinoutSignals inputs = QSerialPort::NoSignal;
};

struct WiringFinding
{
    const char *key = "";  // a word for scripts: "loopback", "nothing", ...
    QString says;          // what the check says of it
    InputFollows inputs{};
    std::vector<WiringReading> readings;
};

// One row of the table: the plug or cable, and what each input follows
// with it, in the order of inputLines.
struct WiringRow
{
    const char *key;
    const char *plug;
    InputFollows inputs;
};
const std::vector<WiringRow> &wiringTable();

// What an input does, from its levels at DTR, RTS = 00, 10, 01, 11.
Follows followsFrom(const std::array<bool, 4> &levels);
// "DTR", "not RTS", "nothing", ...
const char *followsName(Follows follows);

// What the inputs' behaviour makes of the plug or cable.
WiringFinding judgeWiring(const InputFollows &inputs);

struct WiringTiming
{
    // After driving: the inputs are read every step until they have not
    // changed for quiet, and for at most longest.
    std::chrono::milliseconds step{10};
    std::chrono::milliseconds quiet{150};
    std::chrono::milliseconds longest{2000};
};
// For a port on another machine: a server that looks at its device's lines
// once a second tells of a change up to a second after it.
constexpr WiringTiming remoteWiringTiming{std::chrono::milliseconds(20), std::chrono::milliseconds(1500),
                                          std::chrono::milliseconds(6000)};

// Drives and reads; none when an output cannot be driven or the device
// goes away, with why. DTR and RTS are left raised, as the tool leaves
// them.
std::optional<WiringFinding> checkWiring(LinePort &port, QString &why, const WiringTiming &timing = {});

#endif
