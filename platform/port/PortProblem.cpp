#include "PortProblem.h"

PortProblem PortProblem::system(QString text)
{
    return PortProblem{Kind::System, std::move(text)};
}

QString PortProblem::cause() const
{
    switch (kind) {
    case Kind::System:
    case Kind::NetworkPortName:
    case Kind::HostUnreachable:
    case Kind::ConnectionLost:
    case Kind::NetworkSystem:
        return detail;
    case Kind::HostNotKnown:
        return QStringLiteral("%1: name not known").arg(detail);
    case Kind::ConnectionRefused:
        return QStringLiteral("connection refused");
    case Kind::NoAnswer:
        return QStringLiteral("no answer within %1").arg(detail);
    case Kind::ServerClosed:
        return QStringLiteral("the server closed the connection");
    case Kind::ServerSilent:
        return QStringLiteral("no answer for %1").arg(detail);
    case Kind::NotRfc2217:
        return QStringLiteral("the server does not speak RFC 2217");
    case Kind::ComPortOptionOff:
        return QStringLiteral("the server turned the COM-port option off");
    case Kind::SettingsNotAcknowledged:
        return QStringLiteral("the server did not acknowledge the line settings");
    case Kind::OtherSettings:
        return QStringLiteral("the server set %1").arg(detail);
    case Kind::ServerSays:
    case Kind::ServerBusy:
        return QStringLiteral("the server says %1").arg(detail);
    }
    return detail;
}

QString PortProblem::fix() const
{
    return QString();
}
