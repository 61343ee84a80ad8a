// comtest-ports record and comtest-ports wiring: their command lines, run
// on a port (DevicePort in comtest-ports).
#ifndef LINES_LINECOMMANDS_H
#define LINES_LINECOMMANDS_H

#include "LinePort.h"

#include <QStringList>
#include <QTextStream>

// Whether the arguments (the program's name first) are one of these
// commands.
bool isLineCommand(const QStringList &arguments);

// Runs it: 0 when done (a record's time is up, its condition met, or it
// was interrupted; the wiring check drove and read the lines), 1 when the
// port did not open or went away, or a condition timed out, 2 for a wrong
// command line.
int runLineCommand(const QStringList &arguments, LinePort &port, QTextStream &out, QTextStream &err);

// The commands' part of comtest-ports' usage.
QString lineCommandsUsage();

#endif
