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
        Network, // a port on another machine that could not be used: how
    };

    Kind kind = Kind::System;
    QString detail; // the system's or the server's own words, printable

    static PortProblem system(QString text);
    static PortProblem network(QString text);

    // What stands in the way, in a few words.
    QString cause() const;
    // What to do about it, in one line; empty where nothing sure can be said.
    QString fix() const;
};

#endif
