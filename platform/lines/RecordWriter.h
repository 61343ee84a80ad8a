// A record's events as a person reads them, one line each, or as JSON
// lines for a script: each event with its wall-clock time (milliseconds)
// and the seconds since the record began.
#ifndef LINES_RECORDWRITER_H
#define LINES_RECORDWRITER_H

#include "RecordEvent.h"

#include <QDateTime>
#include <QTextStream>

#include <chrono>

class RecordWriter
{
public:
    RecordWriter(QTextStream &out, bool json);

    void write(const RecordEvent &event);

private:
    QDateTime wallClock(std::chrono::steady_clock::time_point at) const;
    double elapsed(std::chrono::steady_clock::time_point at) const;
    void writeText(const RecordEvent &event);
    void writeJson(const RecordEvent &event);

    QTextStream &out_;
    const bool json_;
    // The two clocks at the start: the wall clock of an event is reckoned
    // from the steady one, so that a clock set meanwhile moves no edge.
    std::chrono::steady_clock::time_point startSteady_;
    std::chrono::system_clock::time_point startWall_;
    int utcOffset_ = 0; // seconds, the local time's at the start
    QString label_;
};

// "CTS 1, DSR 1, DCD 0, RI 0"
QString linesText(QSerialPort::PinoutSignals lines);

#endif
