/*
 * Turns each RecordEvent into one line of output, text for a person or compact JSON for a script,
 * and flushes it at once. The constructor reads the steady and system clocks together. Every
 * event's steady time is then reckoned into a wall-clock time from that pair and the start's UTC
 * offset, and into seconds since the start. Both writers switch on the event's kind and write only
 * the fields that kind fills.
 */
#include "RecordWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace {

// The end as one word for the JSON end field, where endText below gives the same ends as a phrase
// for the text line. The final return is reached only by a value outside the enumerators.
const char *endName(RecordEvent::End end)
{
    switch (end) {
    case RecordEvent::End::Interrupted: return "interrupted";
    case RecordEvent::End::Duration: return "duration";
    case RecordEvent::End::Met: return "met";
    case RecordEvent::End::TimedOut: return "timeout";
    case RecordEvent::End::Gone: return "gone";
    }
    return "";
}

QString endText(RecordEvent::End end)
{
    switch (end) {
    case RecordEvent::End::Interrupted: return QStringLiteral("interrupted");
    case RecordEvent::End::Duration: return QStringLiteral("time is up");
    case RecordEvent::End::Met: return QStringLiteral("the condition is met");
    case RecordEvent::End::TimedOut: return QStringLiteral("timed out before the condition was met");
    case RecordEvent::End::Gone: return QStringLiteral("the port went away before the condition was met");
    }
    return {};
}

// Every input line, in the order of inputLines, keyed by its name, with 1 for active and 0 for
// not.
QJsonObject linesObject(QSerialPort::PinoutSignals lines)
{
    QJsonObject object;
    for (const InputLine line : inputLines)
        object.insert(QLatin1String(inputLineName(line)), lines.testFlag(inputLineSignal(line)) ? 1 : 0);
    return object;
}

// Singular only for exactly one: 1 gives "1 edge", 3 gives "3 edges", 0 gives "0 edges".
QString edgesWord(std::uint32_t edges)
{
    return edges == 1 ? QStringLiteral("1 edge") : QStringLiteral("%1 edges").arg(edges);
}

} // namespace

QString linesText(QSerialPort::PinoutSignals lines)
{
    QStringList parts;
    for (const InputLine line : inputLines)
        parts << QStringLiteral("%1 %2").arg(QLatin1String(inputLineName(line))).arg(lines.testFlag(inputLineSignal(line)) ? 1 : 0);
    return parts.join(QStringLiteral(", "));
}

RecordWriter::RecordWriter(QTextStream &out, bool json) : out_(out), json_(json)
{
    // The local time's offset first: its first reckoning may read the time
    // zone's files, which must not come between the two clocks' readings.
    utcOffset_ = QDateTime::currentDateTime().offsetFromUtc();
    const auto before = std::chrono::steady_clock::now();
    startWall_ = std::chrono::system_clock::now();
    // The steady time kept is the midpoint of two readings taken around the wall clock's, so it
    // errs by at most half their span: readings at 100 µs and 140 µs give 120 µs.
    startSteady_ = before + (std::chrono::steady_clock::now() - before) / 2;
}

QDateTime RecordWriter::wallClock(std::chrono::steady_clock::time_point at) const
{
    // An event 2.5 s after startSteady_ is startWall_ plus 2.5 s; one taken before the start comes
    // out earlier than startWall_.
    const auto wall = startWall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(at - startSteady_);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
    // The start's fixed offset serves every event, so a change of daylight saving during a record
    // shifts no time; the cast above cuts off parts below a millisecond.
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone(utcOffset_));
}

double RecordWriter::elapsed(std::chrono::steady_clock::time_point at) const
{
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(at - startSteady_).count();
    // Microseconds since the start, as seconds: 1234567 µs gives 1.234567, and an event before the
    // start gives a negative number.
    return double(micro) / 1e6;
}

void RecordWriter::write(const RecordEvent &event)
{
    if (json_)
        writeJson(event);
    else
        writeText(event);
    // Flushed after every event, so one who reads the stream as it grows sees each event when it
    // is written, not when a buffer fills.
    out_.flush();
}

void RecordWriter::writeText(const RecordEvent &event)
{
    // Elapsed seconds take at least ten characters with six decimals, so the column lines up: 3.5
    // s is written as "  3.500000".
    const QString when = QStringLiteral("%1 %2 s  ")
                             .arg(wallClock(event.at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                             .arg(elapsed(event.at), 10, 'f', 6);
    const QString line = QLatin1String(inputLineName(event.line));
    switch (event.kind) {
    case RecordEvent::Kind::Start:
        out_ << when << "open: " << linesText(event.lines);
        if (!event.text.isEmpty())
            out_ << "; " << event.text;
        out_ << '\n';
        return;
    case RecordEvent::Kind::Edge:
        out_ << when << line << ' ' << (event.level ? 1 : 0);
        // edges counts only those beyond the one seen, so zero adds nothing to the line.
        if (event.edges > 0)
            out_ << " (and " << edgesWord(event.edges) << " more, counted, too short to see)";
        out_ << '\n';
        return;
    case RecordEvent::Kind::Counted:
        out_ << when << line << ' ' << (event.level ? 1 : 0) << " again: " << edgesWord(event.edges)
             << " counted, too short to see\n";
        return;
    case RecordEvent::Kind::Polling:
        out_ << when << event.text << ": the lines are read every "
             << QString::number(double(event.interval.count()) / 1000.0) << " ms from now on\n";
        return;
    case RecordEvent::Kind::Gone:
        out_ << when << "gone: " << event.text << '\n';
        return;
    case RecordEvent::Kind::Back:
        out_ << when << "back: " << linesText(event.lines) << '\n';
        return;
    case RecordEvent::Kind::Summary: {
        // The totals of every line in the order of inputLines, then, on a line of its own, those
        // that never moved, each with its level from the event's lines.
        out_ << when << "end: " << endText(event.end) << "; edges:";
        for (const InputLine each : inputLines)
            out_ << ' ' << inputLineName(each) << ' ' << event.edgeTotals[std::size_t(each)];
        out_ << '\n';
        QStringList still;
        for (const InputLine each : inputLines) {
            if (!event.moved[std::size_t(each)])
                still << QStringLiteral("%1 (%2)").arg(QLatin1String(inputLineName(each)))
                             .arg(event.lines.testFlag(inputLineSignal(each)) ? 1 : 0);
        }
        if (!still.isEmpty())
            out_ << "never moved: " << still.join(QStringLiteral(", "))
                 << ": a line that never moves may not be wired, or not reported by the adapter\n";
        return;
    }
    }
}

void RecordWriter::writeJson(const RecordEvent &event)
{
    QJsonObject object;
    object.insert(QStringLiteral("time"), wallClock(event.at).toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("elapsed"), elapsed(event.at));
    const QString line = QLatin1String(inputLineName(event.line));
    switch (event.kind) {
    case RecordEvent::Kind::Start:
        object.insert(QStringLiteral("event"), QStringLiteral("open"));
        object.insert(QStringLiteral("lines"), linesObject(event.lines));
        if (!event.text.isEmpty())
            object.insert(QStringLiteral("waits"), event.text);
        break;
    case RecordEvent::Kind::Edge:
    case RecordEvent::Kind::Counted:
        object.insert(QStringLiteral("event"),
                      event.kind == RecordEvent::Kind::Edge ? QStringLiteral("edge") : QStringLiteral("counted"));
        object.insert(QStringLiteral("line"), line);
        object.insert(QStringLiteral("level"), event.level ? 1 : 0);
        // As qint64, since a JSON value has no unsigned 32-bit form and qint64 holds every count
        // exactly; for an edge it is the count beyond the one seen, for counted it is all of them.
        object.insert(QStringLiteral("unseen"), qint64(event.edges));
        break;
    case RecordEvent::Kind::Polling:
        object.insert(QStringLiteral("event"), QStringLiteral("polling"));
        object.insert(QStringLiteral("why"), event.text);
        object.insert(QStringLiteral("interval_ms"), double(event.interval.count()) / 1000.0);
        break;
    case RecordEvent::Kind::Gone:
        object.insert(QStringLiteral("event"), QStringLiteral("gone"));
        object.insert(QStringLiteral("why"), event.text);
        break;
    case RecordEvent::Kind::Back:
        object.insert(QStringLiteral("event"), QStringLiteral("back"));
        object.insert(QStringLiteral("lines"), linesObject(event.lines));
        break;
    case RecordEvent::Kind::Summary: {
        object.insert(QStringLiteral("event"), QStringLiteral("end"));
        object.insert(QStringLiteral("end"), QLatin1String(endName(event.end)));
        object.insert(QStringLiteral("lines"), linesObject(event.lines));
        QJsonObject edges;
        QJsonArray still;
        for (const InputLine each : inputLines) {
            // Each line's total goes under its name, and the lines that never moved go, in the
            // order of inputLines, into never_moved.
            edges.insert(QLatin1String(inputLineName(each)), qint64(event.edgeTotals[std::size_t(each)]));
            if (!event.moved[std::size_t(each)])
                still.append(QLatin1String(inputLineName(each)));
        }
        object.insert(QStringLiteral("edges"), edges);
        object.insert(QStringLiteral("never_moved"), still);
        break;
    }
    }
    // Compact keeps an event on one line, so the output is one JSON object per line.
    out_ << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
}
