// The stored-layout reader: any text either builds the main window's form
// or gives an error naming one of its lines; never a crash, a hang or
// memory without bound. The text is read as the form reads its layout, as
// UTF-8.
#include "LayoutParser.h"
#include "Unit1.h"

#include <QApplication>
#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QApplication *application = nullptr; // for the life of the process, as a program's own

[[noreturn]] void fail(const QString &error, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(error));
    std::abort();
}

void checkError(const QString &text, const QString &error)
{
    static const QRegularExpression form(QStringLiteral("^layout line ([0-9]+): \\S"));
    const auto match = form.match(error);
    if (!match.hasMatch())
        fail(error, "an error that names no line");
    const qsizetype lines = text.count(u'\n') + 1;
    const qlonglong line = match.captured(1).toLongLong();
    if (line < 1 || line > lines)
        fail(error, "an error naming a line the text does not have");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto layout = parseLayout(text, &error);
    if (!layout) {
        checkError(text, error);
        return 0;
    }
    TForm1 form;
    if (!form.applyLayout(*layout, &error))
        checkError(text, error);
    return 0;
}
