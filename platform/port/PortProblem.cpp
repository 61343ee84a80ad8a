#include "PortProblem.h"

PortProblem PortProblem::system(QString text)
{
    return PortProblem{Kind::System, std::move(text)};
}

PortProblem PortProblem::network(QString text)
{
    return PortProblem{Kind::Network, std::move(text)};
}

QString PortProblem::cause() const
{
    return detail;
}

QString PortProblem::fix() const
{
    return QString();
}
