#include "MapCommandsSystem.h"

#include "ComPortName.h"

std::optional<QString> deviceName(const QString &given, QTextStream &err)
{
    const auto number = portNumber(given, err);
    if (!number)
        return std::nullopt;
    return QString::fromStdString(comPortName(*number));
}

void adviseOnFailedWrite(const MapTarget &, QTextStream &)
{
    // The system's reason says it all: there is no one command to suggest.
}
