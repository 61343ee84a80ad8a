// Why a port cannot be used: a cause of a known kind, with the facts that
// name it, and what to do about it. Everything that tells a user why a
// port did not open or went away phrases it here, so that the library's
// line and comtest-ports say the same of the same cause.
#ifndef PORT_PORTPROBLEM_H
#define PORT_PORTPROBLEM_H

#include <QString>

struct PortProblem
{
    enum class Kind {
        System,  // no cause known: what the system said, as it said it
        // A port on another machine (rfc2217://HOST:PORT), in the network
        // room's kinds (network/Failure.h); detail holds what the comment
        // names.
        NetworkPortName,         // what is wrong with the name
        HostNotKnown,            // the host
        ConnectionRefused,
        HostUnreachable,         // the system's words
        NoAnswer,                // how long it was waited for, "5 s"
        ServerClosed,
        ConnectionLost,          // the system's words
        ServerSilent,            // for how long, "8 s"
        NotRfc2217,
        ComPortOptionOff,
        SettingsNotAcknowledged,
        OtherSettings,           // what the server set, and what was asked
        ServerSays,              // its words, quoted
        ServerBusy,              // its words, quoted
        NetworkSystem,           // the system's words
    };

    Kind kind = Kind::System;
    QString detail; // the system's or the server's own words, printable

    static PortProblem system(QString text);

    // What stands in the way, in a few words.
    QString cause() const;
    // What to do about it, in one line; empty where nothing sure can be said.
    QString fix() const;
};

#endif
