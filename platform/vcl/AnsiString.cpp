/*
 * Decodes 8-bit Windows-1250 text into a QString through Qt's decoder.
 */
#include "AnsiString.h"

#include <QStringDecoder>

QString AnsiToString(QByteArrayView ansi)
{
    QStringDecoder decoder("windows-1250");
    return decoder.decode(ansi);
}
