// The stored-layout reader: any text either builds the main window's form
// or gives an error naming one of its lines; never a crash, a hang or
// memory without bound. The text is read as the form reads its layout, as
// UTF-8. Every integer property of the form's components is an int, so a
// layout that builds holds no integer beyond one.
#include "LayoutParser.h"
#include "Unit1.h"

#include <QApplication>
#include <QRegularExpression>

#include <climits>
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

bool integersFit(const LayoutObject &object)
{
    for (const LayoutProperty &property : object.properties) {
        const LayoutValue &value = property.value;
        if (value.kind == LayoutValue::Integer && (value.integer < INT_MIN || value.integer > INT_MAX))
            return false;
    }
    for (const LayoutObject &child : object.children) {
        if (!integersFit(child))
            return false;
    }
    return true;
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
    if (!form.buildFromLayout(*layout, &error))
        checkError(text, error);
    else if (!integersFit(*layout))
        fail(text, "built a form from an integer no property can hold");
    return 0;
}
