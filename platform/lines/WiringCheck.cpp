/*
 * Finds what a plug or cable does with the modem lines. checkWiring drives DTR and RTS to each
 * pair of outputLevels, waits at each until the inputs hold still, and keeps that reading.
 * followsFrom turns each input's four levels into one Follows kind, and judgeWiring matches the
 * four kinds against wiringTable, row by row. Inputs that match no row are described kind by kind
 * and judged as the other end, part of a loopback, or miswired.
 */
#include "WiringCheck.h"

#include <QStringList>

#include <thread>

namespace {

// One letter each, so a row of the table reads as its four inputs: {R, D, D, N} is CTS on RTS, DSR
// and DCD on DTR, RI never active.
constexpr Follows N = Follows::Nothing;
constexpr Follows H = Follows::Held;
constexpr Follows D = Follows::Dtr;
constexpr Follows R = Follows::Rts;

// The pairs of output levels, in the order they are driven.
constexpr std::array<std::pair<bool, bool>, 4> outputLevels = {{{false, false}, {true, false}, {false, true}, {true, true}}};

// Where a loopback plug takes each input from: RTS for CTS (and RI on some
// plugs), DTR for DSR, DCD and RI.
bool loopsBack(InputLine line, Follows follows)
{
    switch (line) {
    case InputLine::Cts: return follows == R;
    case InputLine::Dsr:
    case InputLine::Dcd: return follows == D;
    case InputLine::Ri: return follows == D || follows == R;
    }
    return false;
}

bool followsAnOutput(Follows f)
{
    // Nothing and Held answer no output; every other kind counts, Erratic too, so an erratic input
    // sets anyFollows in judgeWiring, and, as it loops back nowhere, the wiring is judged
    // miswired.
    return f != N && f != H;
}

QString listOf(const QStringList &names)
{
    // None gives an empty text, one gives the name alone, and three give "DSR, DCD and RI".
    if (names.size() <= 1)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// What the inputs named (one or more) do, that all behave as kind.
QString phrase(Follows kind, const QStringList &lines)
{
    const QString named = listOf(lines);
    switch (kind) {
    case Follows::Dtr: return QStringLiteral("DTR drives %1").arg(named);
    case Follows::Rts: return QStringLiteral("RTS drives %1").arg(named);
    case Follows::NotDtr: return QStringLiteral("DTR drives %1 inverted").arg(named);
    case Follows::NotRts: return QStringLiteral("RTS drives %1 inverted").arg(named);
    case Follows::DtrAndRts: return QStringLiteral("%1 active only with DTR and RTS both").arg(named);
    case Follows::DtrOrRts: return QStringLiteral("%1 active with DTR or RTS").arg(named);
    case Follows::Held: return QStringLiteral("%1 held active").arg(named);
    case Follows::Nothing: return QStringLiteral("%1 never active").arg(named);
    case Follows::Erratic:
        // One line takes "follows", more take "follow": "RI follows no output steadily", "DSR and
        // DCD follow no output steadily".
        return QStringLiteral("%1 follow%2 no output steadily").arg(named, lines.size() == 1 ? "s" : "");
    }
    return named;
}

// "RTS drives CTS; DTR drives DSR and DCD; RI never active", from the
// inputs' behaviour: the inputs that follow an output first, then those
// that do not.
QString describe(const InputFollows &inputs)
{
    QStringList parts;
    // The order of the kinds sets the order of the parts, and inputLines the order within one: {R,
    // D, D, N} gives "RTS drives CTS; DTR drives DSR and DCD; RI never active". Kinds that no
    // input has are left out.
    for (const Follows kind : {D, R, Follows::NotDtr, Follows::NotRts, Follows::DtrAndRts, Follows::DtrOrRts, H, N,
                               Follows::Erratic}) {
        QStringList lines;
        for (const InputLine line : inputLines) {
            if (inputs[std::size_t(line)] == kind)
                lines << QLatin1String(inputLineName(line));
        }
        if (!lines.isEmpty())
            parts << phrase(kind, lines);
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

// Built once, at the first call, and kept to the end of the program; no two rows have the same
// inputs, so the order of the rows decides no match.
const std::vector<WiringRow> &wiringTable()
{
    // In the order of inputLines: CTS, DSR, DCD, RI.
    static const std::vector<WiringRow> table = {
        {"loopback", "loopback plug: RTS to CTS; DTR to DSR and DCD", {R, D, D, N}},
        {"loopback-ri", "loopback plug: RTS to CTS; DTR to DSR, DCD and RI", {R, D, D, D}},
        {"loopback-ri-rts", "loopback plug: RTS to CTS and RI; DTR to DSR and DCD", {R, D, D, R}},
        {"loopback-no-dcd", "loopback plug without DCD: RTS to CTS; DTR to DSR", {R, D, N, N}},
        {"loopback-dcd-held", "a loopback of RTS to CTS and DTR to DSR with DCD held active: a UART's own loopback (a "
                              "16550 with its loop bit set, whose OUT2 holds DCD), or pyserial's loop://",
         {R, D, H, N}},
        {"nothing", "nothing answers: no plug, a cable to a port that is closed or a device that is off, or a "
                    "plug that loops only the data lines",
         {N, N, N, N}},
        {"other-end-open", "the other end holds CTS, DSR and DCD active and follows nothing of ours: a null-modem "
                           "cable to a port that is open, or a device that is on",
         {H, H, H, N}},
        {"device-flow-control", "a device that answers: CTS follows RTS (hardware flow control), DSR and DCD held "
                                "active, as a modem does",
         {R, H, H, N}},
        {"device-ready", "a device that answers: CTS follows RTS (hardware flow control), DSR held active, no "
                         "carrier",
         {R, H, N, N}},
    };
    return table;
}

Follows followsFrom(const std::array<bool, 4> &levels)
{
    // Indexed as outputLevels: DTR, RTS = 00, 10, 01, 11.
    static const struct
    {
        std::array<bool, 4> levels;
        Follows follows;
    } patterns[] = {
        {{false, false, false, false}, Follows::Nothing},  {{true, true, true, true}, Follows::Held},
        {{false, true, false, true}, Follows::Dtr},        {{false, false, true, true}, Follows::Rts},
        {{true, false, true, false}, Follows::NotDtr},     {{true, true, false, false}, Follows::NotRts},
        {{false, false, false, true}, Follows::DtrAndRts}, {{false, true, true, true}, Follows::DtrOrRts},
    };
    for (const auto &pattern : patterns) {
        if (pattern.levels == levels)
            return pattern.follows;
    }
    // Eight of the sixteen sets of levels are named; any other, such as active only with both
    // outputs low, is Erratic.
    return Follows::Erratic;
}

const char *followsName(Follows f)
{
    switch (f) {
    case Follows::Nothing: return "nothing";
    case Follows::Held: return "held";
    case Follows::Dtr: return "DTR";
    case Follows::Rts: return "RTS";
    case Follows::NotDtr: return "not DTR";
    case Follows::NotRts: return "not RTS";
    case Follows::DtrAndRts: return "DTR and RTS";
    case Follows::DtrOrRts: return "DTR or RTS";
    case Follows::Erratic: return "erratic";
    }
    return "";
}

WiringFinding judgeWiring(const InputFollows &inputs)
{
    WiringFinding finding;
    finding.inputs = inputs;
    for (const WiringRow &row : wiringTable()) {
        if (row.inputs == inputs) {
            finding.key = row.key;
            finding.says = QString::fromUtf8(row.plug);
            return finding;
        }
    }
    // Not a row of the table: what the inputs did, said as it is.
    bool anyFollows = false;
    // Stays true only while every input that follows an output follows the one a loopback plug
    // would take it from.
    bool allAsLoopback = true;
    for (const InputLine line : inputLines) {
        const Follows f = inputs[std::size_t(line)];
        if (!followsAnOutput(f))
            continue;
        anyFollows = true;
        allAsLoopback = allAsLoopback && loopsBack(line, f);
    }
    const QString how = describe(inputs);
    // Worked through: {H, N, N, N} follows nothing and is other-end-open, with its inputs named in
    // the text; {R, N, N, N} has CTS on RTS as a plug would and is loopback-partial; {D, D, D, N}
    // has CTS on DTR, which no loopback does, and is miswired.
    if (!anyFollows) {
        finding.key = "other-end-open";
        finding.says = QStringLiteral("the other end holds lines active and follows nothing of ours (%1)").arg(how);
    } else if (allAsLoopback) {
        finding.key = "loopback-partial";
        finding.says = QStringLiteral("part of a loopback plug: %1").arg(how);
    } else {
        finding.key = "miswired";
        finding.says = QStringLiteral("outputs drive more than a loopback plug or cable would: %1").arg(how);
    }
    return finding;
}

std::optional<WiringFinding> checkWiring(LinePort &port, QString &why, const WiringTiming &timing)
{
    using Clock = std::chrono::steady_clock;
    std::vector<WiringReading> readings;
    for (const auto &[dtr, rts] : outputLevels) {
        if (!port.setDataTerminalReady(dtr) || !port.setRequestToSend(rts)) {
            // When either output is refused, whether the port is still open tells a refusal apart
            // from a device that went away.
            why = port.isOpen() ? QStringLiteral("DTR and RTS cannot be driven here") : QStringLiteral("went away: %1").arg(port.whyGone());
            // Both raised again before giving up; what these calls return is not looked at.
            port.setDataTerminalReady(true);
            port.setRequestToSend(true);
            return std::nullopt;
        }
        const Clock::time_point started = Clock::now();
        Clock::time_point steadySince = started;
        QSerialPort::PinoutSignals seen = port.inputs();
        // Reads every step until nothing has changed for quiet or longest has passed since the
        // drive: with the default 10, 150 and 2000 ms, inputs that settle at 40 ms end the wait
        // near 190 ms. seen is the last reading, even if the lines were still moving when longest
        // ran out.
        while (Clock::now() - steadySince < timing.quiet && Clock::now() - started < timing.longest) {
            std::this_thread::sleep_for(timing.step);
            const QSerialPort::PinoutSignals now = port.inputs();
            if (now != seen) {
                seen = now;
                steadySince = Clock::now();
            }
        }
        // A device that goes away during the wait ends the check with why, and no finding is made
        // from the readings.
        if (!port.isOpen()) {
            why = QStringLiteral("went away: %1").arg(port.whyGone());
            return std::nullopt;
        }
        // Readings go in the order of outputLevels, so the i-th is the i-th level that followsFrom
        // expects.
        readings.push_back({dtr, rts, seen});
    }
    port.setDataTerminalReady(true);
    port.setRequestToSend(true);
    InputFollows inputs{};
    for (const InputLine line : inputLines) {
        std::array<bool, 4> levels{};
        // readings holds four here, since every pass of the loop above either adds one or returns.
        for (std::size_t i = 0; i < readings.size(); ++i)
            levels[i] = readings[i].inputs.testFlag(inputLineSignal(line));
        inputs[std::size_t(line)] = followsFrom(levels);
    }
    WiringFinding finding = judgeWiring(inputs);
    // The raw readings go with the finding, so the caller can show what was seen at each pair.
    finding.readings = std::move(readings);
    return finding;
}
