// Why a device cannot be used, found from the facts the system gives
// (PortFacts): each cause a PortProblem, most fundamental first, so that
// the first is the one to mend first. Each system's own
// (PortDiagnosis_linux.cpp, PortDiagnosis_windows.cpp), since what names a
// device differs; what follows from the causes alone, in PortDiagnosis.cpp.
#ifndef PORT_PORTDIAGNOSIS_H
#define PORT_PORTDIAGNOSIS_H

#include "PortFacts.h"
#include "PortProblem.h"

#include <QList>
#include <QSerialPort>
#include <QString>

#include <optional>

// What an open of the device said, when one was tried.
struct OpenFailure
{
    QSerialPort::SerialPortError error = QSerialPort::UnknownError;
    QString text; // the system's words, for a cause the facts do not tell
};

// Everything that stands in the way of this user opening the device by
// this name now; none when nothing does. Without a failure nothing is
// opened: what only an open would tell is not known.
QList<PortProblem> portProblems(PortFacts &facts, const QString &name,
                                const std::optional<OpenFailure> &failure = std::nullopt);

// Why an open of the device failed: the first cause, or the system's words.
PortProblem openProblem(PortFacts &facts, const QString &name, const OpenFailure &failure);

// Why a device that was open went away: its name leads nowhere now, or
// brltty took it; else the system's words.
PortProblem goneProblem(PortFacts &facts, const QString &name, const QString &text);

#endif
