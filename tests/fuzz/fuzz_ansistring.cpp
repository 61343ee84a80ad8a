// The Windows-1250 decoder: any bytes decode to valid UTF-16, one unit for
// each byte, and each unit is what the code page's table gives for its
// byte, as ICU's decoder of the same code page has it.
#include "AnsiString.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!QStringDecoder("windows-1250").isValid()) {
        std::fprintf(stderr, "the reference needs a Qt built with ICU\n");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const QString decoded = AnsiToString(bytes);
    if (decoded.size() != qsizetype(size) || !QStringView(decoded).isValidUtf16())
        std::abort();
    const QString reference = QStringDecoder("windows-1250").decode(bytes);
    if (decoded != reference) {
        for (qsizetype i = 0; i < decoded.size(); ++i) {
            if (i >= reference.size() || decoded[i] != reference[i]) {
                std::fprintf(stderr, "byte 0x%02X at %lld decodes to U+%04X, not U+%04X\n", data[i], (long long)i,
                             decoded[i].unicode(), i < reference.size() ? reference[i].unicode() : 0);
                break;
            }
        }
        std::abort();
    }
    return 0;
}
