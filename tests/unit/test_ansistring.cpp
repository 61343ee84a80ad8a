// 8-bit Windows-1250 texts decoded without any optional part of Qt, against
// ICU's decoder of the same code page as the reference.
#include "AnsiString.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

TEST(AnsiString, EveryByteDecodesAsIcuDecodesIt)
{
    QStringDecoder icu("windows-1250");
    ASSERT_TRUE(icu.isValid()) << "the reference needs a Qt built with ICU";
    for (int code = 0; code <= 0xFF; ++code) {
        const char byte = char(code);
        const QString expected = QStringDecoder("windows-1250").decode(QByteArrayView(&byte, 1));
        const QString decoded = AnsiToString(QByteArrayView(&byte, 1));
        ASSERT_EQ(expected.size(), 1) << "byte " << code;
        EXPECT_EQ(decoded.size(), 1) << "byte " << code;
        EXPECT_EQ(decoded.front().unicode(), expected.front().unicode()) << "byte " << code;
    }
}

TEST(AnsiString, TextsKeepTheirLengthAndOrder)
{
    EXPECT_EQ(AnsiToString(""), QString());
    // "Příliš žluťoučký kůň" and an embedded NUL with bytes around it.
    EXPECT_EQ(AnsiToString("P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2"), QStringLiteral("Příliš žluťoučký kůň"));
    const char withNul[] = {'a', '\0', '\xE8', 'b'};
    EXPECT_EQ(AnsiToString(QByteArrayView(withNul, 4)), QString::fromUtf16(u"a\0čb", 4));
}
