// What a record of the input lines tells, one event at a time.
#ifndef LINES_RECORDEVENT_H
#define LINES_RECORDEVENT_H

#include "LineWatch.h"

#include <QSerialPort>
#include <QString>

#include <array>
#include <chrono>

struct RecordEvent
{
    enum class Kind {
        Start,   // the port opened: its lines, and how changes are learnt (text)
        Edge,    // line went to level; unseen more edges were counted before it
        Counted, // line moved and came back between two looks: edges counted, now at level
        Polling, // from now on the lines are read every pollInterval (text says why)
        Gone,    // the device went away (text says why)
        Back,    // it is back, with lines
        Summary  // the end
    };
    enum class End { Interrupted, Duration, Met, TimedOut, Gone };

    Kind kind = Kind::Start;
    std::chrono::steady_clock::time_point at;
    InputLine line = InputLine::Cts;
    bool level = false;
    std::uint32_t edges = 0; // Edge: those counted beyond the one seen; Counted: all
    QSerialPort::PinoutSignals lines = QSerialPort::NoSignal;
    QString text;
    std::chrono::microseconds interval{0}; // Polling
    // Summary: how it ended, each line's edges and whether it ever moved,
    // and whether edges were counted where none was seen.
    End end = End::Interrupted;
    std::array<std::uint32_t, inputLineCount> edgeTotals{};
    std::array<bool, inputLineCount> moved{};
};

#endif
