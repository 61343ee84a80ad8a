#include "DeviceMap.h"

#include <QtGlobal>

QString deviceForComPort(int number)
{
#if defined(Q_OS_WIN)
    return QStringLiteral("COM%1").arg(number);
#else
    const QByteArray variable = QByteArrayLiteral("PORT_COM") + QByteArray::number(number);
    if (qEnvironmentVariableIsSet(variable.constData()))
        return qEnvironmentVariable(variable.constData());
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}
