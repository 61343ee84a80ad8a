// Why a COM port of this Windows machine cannot be used: Windows has not
// assigned it, or another program has it open, which Windows tells as
// access denied (a COM port is one program's at a time).
#include "PortDiagnosis.h"

#include <algorithm>

namespace {

using Kind = PortProblem::Kind;

bool assigned(const QList<PortProblem::Adapter> &ports, const QString &name)
{
    return std::any_of(ports.cbegin(), ports.cend(), [&](const PortProblem::Adapter &port) {
        return port.tty.compare(name, Qt::CaseInsensitive) == 0;
    });
}

PortProblem problemOf(Kind kind, const QString &name)
{
    PortProblem problem;
    problem.kind = kind;
    problem.device = name;
    problem.location = name;
    return problem;
}

} // namespace

QList<PortProblem> portProblems(PortFacts &facts, const QString &name, const std::optional<OpenFailure> &failure)
{
    const QList<PortProblem::Adapter> ports = facts.pluggedPorts();
    if (!assigned(ports, name) && (!failure || failure->error == QSerialPort::DeviceNotFoundError)) {
        PortProblem problem = problemOf(Kind::NoSuchComPort, name);
        problem.plugged = ports;
        return {problem};
    }
    if (!failure)
        return {};
    if (failure->error == QSerialPort::PermissionError)
        return {problemOf(Kind::ComPortInUse, name)};
    PortProblem problem = PortProblem::system(failure->text);
    problem.device = name;
    return {problem};
}

PortProblem goneProblem(PortFacts &facts, const QString &name, const QString &text)
{
    if (assigned(facts.pluggedPorts(), name))
        return PortProblem::system(text);
    return problemOf(Kind::Gone, name);
}
