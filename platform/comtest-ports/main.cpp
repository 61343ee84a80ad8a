// comtest-ports: which device each COM port of comtest stands for.
//   comtest-ports                          lists the ports and the serial devices
//   comtest-ports [--system] set COMn DEVICE
//   comtest-ports [--system] unset COMn
//   comtest-ports check COMn               whether COMn opens, and why not
//   comtest-ports record COMn [OPTIONS]  every edge of the inputs, with its time
//   comtest-ports wiring COMn [--json]   which inputs follow DTR and RTS
#include "DeviceMap.h"
#include "DevicePort.h"
#include "LineCommands.h"
#include "MapCommands.h"
#include "PortCheck.h"
#include "PortListing.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// The usage text with both port map paths filled in, followed by the record and wiring part, so
// every wrong-usage message and --help show the same whole text.
QString usage(const PortMapPlaces &places)
{
    return QStringLiteral(
               "Usage: comtest-ports [--system] [set COMn DEVICE | unset COMn]\n"
               "       comtest-ports check COMn\n"
               "\n"
               "Which device each COM port of comtest stands for.\n"
               "\n"
               "  comtest-ports                  list every COM port that has a device and every\n"
               "                                 serial device that no COM port names\n"
               "  comtest-ports set COM1 DEVICE  make COM1 the DEVICE, in your port map; DEVICE may\n"
               "                                 be a port on another machine, rfc2217://HOST:PORT\n"
               "  comtest-ports unset COM1       take COM1 out of your port map\n"
               "  comtest-ports check COM1       whether COM1 opens for you now, and if not, why\n"
               "                                 not and what to do; it opens nothing\n"
               "  comtest-ports record COM1      every edge of CTS, DSR, DCD and RI, with its time\n"
               "  comtest-ports wiring COM1      which inputs follow DTR and RTS: the plug or cable\n"
               "  --system                       set or unset in the system's port map instead\n"
               "  --help                         show this text\n"
               "\n"
               "Your port map:         %1\n"
               "The system's port map: %2\n"
               "Which of them comes first, and what else names a port's device: comtest-ports(1).\n")
               .arg(places.user, places.system)
        + lineCommandsUsage();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const PortMapPlaces places = PortMapPlaces::standard();
    // record and wiring are taken first, before this parser, which knows only --help and --system
    // and would refuse their own options such as --until or --json as unknown.
    if (isLineCommand(application.arguments())) {
        DevicePort port;
        return runLineCommand(application.arguments(), port, out, err);
    }

    QCommandLineParser parser;
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption system(QStringLiteral("system"));
    parser.addOption(help);
    parser.addOption(system);
    // Each wrong command line says why on stderr, then prints the usage, and exits with
    // WrongUsage.
    const auto wrongUsage = [&](const QString &why) {
        err << QStringLiteral("comtest-ports: %1\n").arg(why) << usage(places);
        return WrongUsage;
    };
    if (!parser.parse(application.arguments()))
        return wrongUsage(parser.errorText());
    if (parser.isSet(help)) {
        out << usage(places);
        return Done;
    }
    const QStringList words = parser.positionalArguments();
    // The map that set and unset write to: the system's with --system, the user's otherwise; the
    // flag travels with the path.
    const MapTarget target{parser.isSet(system) ? places.system : places.user, parser.isSet(system)};
    // No words and no --system means the listing: the table of ports, a blank line, then the port
    // maps, a line each.
    if (words.isEmpty() && !parser.isSet(system)) {
        DeviceMap map(places);
        const PortListing listing = listPorts(map);
        out << portTable(listing.rows) << '\n' << listing.maps.join(QLatin1Char('\n')) << '\n';
        // Flushed before the problems go to stderr, so the table appears ahead of them when both
        // streams reach one terminal.
        out.flush();
        for (const QString &problem : listing.problems)
            err << QStringLiteral("comtest-ports: %1\n").arg(problem)
                << QStringLiteral("comtest-ports: until it is mended, no COM port that nothing before it names has "
                                  "a device\n");
        // A problem still lets the listing print, but the exit status is Refused.
        return listing.problems.isEmpty() ? Done : Refused;
    }
    // Reached only with --system and no words, since the case without --system was the listing
    // above.
    if (words.isEmpty())
        return wrongUsage(QStringLiteral("--system goes with set or unset"));
    // set needs exactly three words: set COM1 /dev/ttyUSB0; any other count is wrong usage.
    if (words[0] == QStringLiteral("set"))
        return words.size() == 3 ? setPort(target, words[1], words[2], out, err)
                                 : wrongUsage(QStringLiteral("set takes a port and a device: set COMn DEVICE"));
    if (words[0] == QStringLiteral("unset"))
        return words.size() == 2 ? unsetPort(target, words[1], out, err)
                                 : wrongUsage(QStringLiteral("unset takes a port: unset COMn"));
    if (words[0] == QStringLiteral("check")) {
        // check reads the maps in their own order, so --system means nothing to it and is refused
        // along with a wrong word count.
        if (words.size() != 2 || parser.isSet(system))
            return wrongUsage(QStringLiteral("check takes a port and no --system: check COMn"));
        DeviceMap map(places);
        return checkPort(map, words[1], out, err);
    }
    // Any other first word; record and wiring never reach here, as they were taken before the
    // parser.
    return wrongUsage(QStringLiteral("\"%1\" is no command: set or unset").arg(words[0]));
}
