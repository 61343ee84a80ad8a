// 8-bit texts in the platform's ANSI code page, Windows-1250 (Central
// European), as programs for it carry their texts.
#ifndef VCL_ANSISTRING_H
#define VCL_ANSISTRING_H

#include <QByteArrayView>
#include <QString>

QString AnsiToString(QByteArrayView ansi);

#endif
