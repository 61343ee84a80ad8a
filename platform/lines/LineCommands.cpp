/*
 * Turns a record or wiring command line into a run on a LinePort. Both use Command, whose parse
 * handles the shared --json and --help and the single COMn word and builds the settings text the
 * port opens with; record adds its own options to the parser before parse is called, then checks
 * their values. record hands the opened port to LineRecorder and writes each event through
 * RecordWriter until the run ends; wiring runs checkWiring and writes its finding as a table or as
 * one JSON line.
 */
#include "LineCommands.h"

#include "ComPortName.h"
#include "LineRecorder.h"
#include "RecordWriter.h"
#include "WiringCheck.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cmath>
#include <csignal>

namespace {

// Exit statuses of these commands: 0 done, 1 the port or the record failed, 2 a wrong command
// line.
enum Status { Done = 0, Failed = 1, WrongUsage = 2 };

const QString recordWord = QStringLiteral("record");
const QString wiringWord = QStringLiteral("wiring");

// Set by SIGINT or SIGTERM: the record ends and tells its summary.
std::atomic<bool> interruptRequested{false};

// Only stores the flag; LineRecorder reads it between its steps and then tells its summary.
extern "C" void interrupt(int)
{
    interruptRequested.store(true);
}

// Seconds as a command line gives them: a number above 0, at most a year.
std::optional<std::chrono::milliseconds> seconds(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // NaN, infinities, 0 and negatives fail; the upper bound is 366 days, 31622400 seconds.
    if (!ok || !std::isfinite(value) || value <= 0 || value > 366.0 * 24 * 3600)
        return std::nullopt;
    // Rounded to the nearest millisecond: 1.5 gives 1500 ms.
    return std::chrono::milliseconds(std::llround(value * 1000));
}

// Only the exact texts 1 and 0 are levels; high, true or 01 are not.
std::optional<bool> level(const QString &text)
{
    if (text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Each input's name is compared regardless of case, so dsr finds DSR.
std::optional<InputLine> lineNamed(const QString &name)
{
    for (const InputLine line : inputLines) {
        if (name.compare(QLatin1String(inputLineName(line)), Qt::CaseInsensitive) == 0)
            return line;
    }
    return std::nullopt;
}

// "DSR=1,CTS=0" added to the conditions; false if it is not that.
bool addConditions(const QString &text, std::vector<LineCondition> &conditions)
{
    // Every part must be LINE=LEVEL: DSR=1,CTS=0 adds two conditions, while DSR, DSR=2 or a
    // trailing comma (an empty part) fails the whole text.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList sides = part.trimmed().split(QLatin1Char('='));
        if (sides.size() != 2)
            return false;
        const auto line = lineNamed(sides[0].trimmed());
        const auto wanted = level(sides[1].trimmed());
        if (!line || !wanted)
            return false;
        conditions.push_back({*line, *wanted});
    }
    return true;
}

// What parse derives from the COMn word: the port's name as comPortName writes it and the settings
// text to open it with.
struct Common
{
    QString port;
    QString settings; // "COMn:9600,N,8,1"
};

// Holds the parser both commands share, with --json and --help added at construction; a command
// adds its own options to parser_ before calling parse. arguments_ and the streams are references,
// so the caller's objects must outlive it.
class Command
{
public:
    Command(const QStringList &arguments, QTextStream &out, QTextStream &err)
        : arguments_(arguments), out_(out), err_(err)
    {
        parser_.addOption(json_);
        parser_.addOption(help_);
    }

    int wrong(const QString &why)
    {
        err_ << QStringLiteral("comtest-ports: %1\n").arg(why) << lineCommandsUsage();
        return WrongUsage;
    }

    QCommandLineParser parser_;
    const QCommandLineOption json_{QStringLiteral("json")};
    const QCommandLineOption help_{QStringLiteral("help")};
    const QStringList &arguments_;
    QTextStream &out_;
    QTextStream &err_;

    // The port of "record COMn"; false (and the usage said) otherwise.
    bool parse(Common &common, int &status)
    {
        if (!parser_.parse(arguments_)) {
            status = wrong(parser_.errorText());
            return false;
        }
        if (parser_.isSet(help_)) {
            out_ << lineCommandsUsage();
            status = Done;
            return false;
        }
        const QStringList words = parser_.positionalArguments();
        if (words.size() != 2) {
            // value(0) gives an empty text instead of failing when there are no words at all.
            status = wrong(QStringLiteral("%1 takes one port: %1 COMn").arg(words.value(0)));
            return false;
        }
        // Only a name parseComPortName accepts goes on; notAPortName words the refusal.
        const auto number = parseComPortName(words[1].toStdString());
        if (!number) {
            status = wrong(QString::fromStdString(notAPortName(words[1].toStdString())));
            return false;
        }
        common.port = QString::fromStdString(comPortName(*number));
        // Every line command opens at 9600 baud, no parity, 8 data bits, 1 stop bit: COM3 gives
        // COM3:9600,N,8,1.
        common.settings = common.port + QStringLiteral(":9600,N,8,1");
        return true;
    }
};

int record(const QStringList &arguments, LinePort &port, QTextStream &out, QTextStream &err)
{
    Command command(arguments, out, err);
    const QCommandLineOption until(QStringLiteral("until"), QString(), QStringLiteral("LINE=LEVEL"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption duration(QStringLiteral("for"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption dtr(QStringLiteral("dtr"), QString(), QStringLiteral("LEVEL"));
    const QCommandLineOption rts(QStringLiteral("rts"), QString(), QStringLiteral("LEVEL"));
    for (const auto *option : {&until, &timeout, &duration, &dtr, &rts})
        command.parser_.addOption(*option);
    Common common;
    int status = Done;
    if (!command.parse(common, status))
        return status;
    const QCommandLineParser &parser = command.parser_;
    RecordLimits limits;
    // --until may repeat; all conditions from all uses end up in one list, and LineRecorder's
    // met() requires every one of them at once.
    for (const QString &text : parser.values(until)) {
        if (!addConditions(text, limits.until))
            return command.wrong(QStringLiteral("--until takes lines and levels such as DSR=1 or DSR=1,CTS=0"));
    }
    if (parser.isSet(timeout)) {
        // A timeout only bounds the wait for --until, so without a condition it is wrong usage.
        if (limits.until.empty())
            return command.wrong(QStringLiteral("--timeout goes with --until"));
        if (!(limits.timeout = seconds(parser.value(timeout))))
            return command.wrong(QStringLiteral("--timeout takes seconds, above 0"));
    }
    if (parser.isSet(duration) && !(limits.duration = seconds(parser.value(duration))))
        return command.wrong(QStringLiteral("--for takes seconds, above 0"));
    // DTR and RTS are driven active unless --dtr or --rts says 0.
    std::optional<bool> dtrLevel = true;
    std::optional<bool> rtsLevel = true;
    if (parser.isSet(dtr) && !(dtrLevel = level(parser.value(dtr))))
        return command.wrong(QStringLiteral("--dtr takes 0 or 1"));
    if (parser.isSet(rts) && !(rtsLevel = level(parser.value(rts))))
        return command.wrong(QStringLiteral("--rts takes 0 or 1"));

    // A port that does not open has told what is wrong itself, so only the status is returned.
    if (!port.open(common.settings.toLatin1().constData()))
        return Failed;
    // As the tool does after its open; what a re-plug drives again.
    port.setDataTerminalReady(*dtrLevel);
    port.setRequestToSend(*rtsLevel);
    // Handlers are installed only after the open, so an interrupt during the argument checks or
    // the open ends the program the usual way.
    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    RecordWriter writer(out, parser.isSet(command.json_));
    LineRecorder recorder(
        port, limits, [&writer](const RecordEvent &event) { writer.write(event); }, interruptRequested);
    const RecordEvent::End end = recorder.run();
    // Met, Duration and Interrupted count as done; a --timeout that passes or a port lost while
    // waiting for --until fails.
    return end == RecordEvent::End::TimedOut || end == RecordEvent::End::Gone ? Failed : Done;
}

// With json, one compact object with the finding, what each input follows and every reading as 0
// and 1; otherwise a table of the readings, a row each, then what each input follows and the
// finding's words.
void writeWiring(const WiringFinding &finding, const QString &label, bool json, QTextStream &out)
{
    if (json) {
        QJsonObject inputs;
        for (const InputLine line : inputLines)
            inputs.insert(QLatin1String(inputLineName(line)), QLatin1String(followsName(finding.inputs[std::size_t(line)])));
        QJsonArray readings;
        for (const WiringReading &reading : finding.readings) {
            QJsonObject row{{QStringLiteral("DTR"), reading.dtr ? 1 : 0}, {QStringLiteral("RTS"), reading.rts ? 1 : 0}};
            for (const InputLine line : inputLines)
                row.insert(QLatin1String(inputLineName(line)), reading.inputs.testFlag(inputLineSignal(line)) ? 1 : 0);
            readings.append(row);
        }
        const QJsonObject object{{QStringLiteral("port"), label},
                                 {QStringLiteral("finding"), QLatin1String(finding.key)},
                                 {QStringLiteral("says"), finding.says},
                                 {QStringLiteral("follows"), inputs},
                                 {QStringLiteral("readings"), readings}};
        out << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
        return;
    }
    out << label << ": DTR and RTS driven in turn\n";
    out << "  DTR RTS | CTS DSR DCD RI\n";
    for (const WiringReading &reading : finding.readings) {
        out << "   " << (reading.dtr ? 1 : 0) << "   " << (reading.rts ? 1 : 0) << "  |";
        for (const InputLine line : inputLines)
            out << "  " << (reading.inputs.testFlag(inputLineSignal(line)) ? 1 : 0) << ' ';
        out << '\n';
    }
    QStringList follows;
    for (const InputLine line : inputLines)
        follows << QStringLiteral("%1 follows %2").arg(QLatin1String(inputLineName(line)),
                                                        QLatin1String(followsName(finding.inputs[std::size_t(line)])));
    out << follows.join(QStringLiteral("; ")) << '\n' << "wiring: " << finding.says << '\n';
}

int wiring(const QStringList &arguments, LinePort &port, QTextStream &out, QTextStream &err)
{
    Command command(arguments, out, err);
    Common common;
    int status = Done;
    if (!command.parse(common, status))
        return status;
    if (!port.open(common.settings.toLatin1().constData()))
        return Failed;
    QString why;
    const std::optional<WiringFinding> finding =
        checkWiring(port, why, port.remote() ? remoteWiringTiming : WiringTiming{});
    if (!finding) {
        err << QStringLiteral("comtest-ports: %1 %2\n").arg(port.label(), why);
        return Failed;
    }
    writeWiring(*finding, port.label(), command.parser_.isSet(command.json_), out);
    return Done;
}

// The command: the first word that is no option.
QString commandWord(const QStringList &arguments)
{
    // Index 0 is the program's name; the first later word not beginning with - is taken, so --json
    // wiring COM1 gives wiring.
    for (int i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-')))
            return arguments[i];
    }
    return QString();
}

} // namespace

bool isLineCommand(const QStringList &arguments)
{
    const QString word = commandWord(arguments);
    // Only record and wiring; any other word goes back to main's own parser.
    return word == recordWord || word == wiringWord;
}

int runLineCommand(const QStringList &arguments, LinePort &port, QTextStream &out, QTextStream &err)
{
    const QString word = commandWord(arguments);
    if (word == recordWord)
        return record(arguments, port, out, err);
    if (word == wiringWord)
        return wiring(arguments, port, out, err);
    // Reached only when called without isLineCommand having agreed first.
    return WrongUsage;
}

QString lineCommandsUsage()
{
    return QStringLiteral(
        "\n"
        "comtest-ports record COMn [--json] [--for SECONDS] [--until LINE=LEVEL[,...] [--timeout SECONDS]]\n"
        "                          [--dtr 0|1] [--rts 0|1]\n"
        "  opens COMn as comtest does and prints every edge of CTS, DSR, DCD and RI with its time, until\n"
        "  interrupted, SECONDS have passed (--for) or the lines are as --until says (exit 0; 1 when\n"
        "  --timeout passes first or the port goes away)\n"
        "comtest-ports wiring COMn [--json]\n"
        "  drives DTR and RTS in turn, watches which inputs follow and names the plug or cable\n");
}
