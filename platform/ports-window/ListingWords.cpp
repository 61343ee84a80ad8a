/*
 * Puts the listing's English words into the user's language by matching each whole text against a
 * table marked for lupdate. The two states that carry a name are matched by pattern, and the name
 * is put back into the translated text. Any other text comes back just as given.
 */
#include "ListingWords.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Has to equal the context given to QT_TRANSLATE_NOOP in the table below, or translate finds none
// of them.
const char *const context = "ListingWords";

// Marked for lupdate; each is translated as a whole text.
const char *const words[] = {
    QT_TRANSLATE_NOOP("ListingWords", "environment"),
    QT_TRANSLATE_NOOP("ListingWords", "user map"),
    QT_TRANSLATE_NOOP("ListingWords", "system map"),
    QT_TRANSLATE_NOOP("ListingWords", "default"),
    QT_TRANSLATE_NOOP("ListingWords", "free"),
    QT_TRANSLATE_NOOP("ListingWords", "present"),
    QT_TRANSLATE_NOOP("ListingWords", "missing"),
    QT_TRANSLATE_NOOP("ListingWords", "no UART"),
    QT_TRANSLATE_NOOP("ListingWords", "not a serial device"),
    QT_TRANSLATE_NOOP("ListingWords", "network"),
    QT_TRANSLATE_NOOP("ListingWords", "pseudo-terminal, no modem lines"),
};

// An exact, case-sensitive match of the whole text: "free" is translated, but "Free" or "free " is
// returned unchanged.
QString word(const QString &text)
{
    for (const char *known : words) {
        if (text == QLatin1String(known))
            return QCoreApplication::translate(context, known);
    }
    return text;
}

} // namespace

namespace ListingWords {

QString source(const QString &source)
{
    return word(source);
}

QString state(const QString &state)
{
    // Static, so each pattern is compiled once. Both are anchored, so a state that merely contains
    // these words falls through to word().
    static const QRegularExpression inUse(QStringLiteral("^in use by (.+)$"));
    static const QRegularExpression noDevice(QStringLiteral("^no device \\((\\S+) is empty\\)$"));
    // Only the fixed words are translated; the captured part, such as the X of "in use by X", is
    // put into the translated text as it is.
    if (const auto match = inUse.match(state); match.hasMatch())
        return QCoreApplication::translate("ListingWords", "in use by %1").arg(match.captured(1));
    if (const auto match = noDevice.match(state); match.hasMatch())
        return QCoreApplication::translate("ListingWords", "no device (%1 is empty)").arg(match.captured(1));
    return word(state);
}

QString description(const QString &description)
{
    return word(description);
}

} // namespace ListingWords
