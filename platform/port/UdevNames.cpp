/*
 * Reproduces udev's text matching without udev: a recursive glob matcher, extraction of one
 * KEY=="value" from a rules line, and udev's cleaning of strings for names. byIdSerial reads an
 * ID_SERIAL back from a by-id link's file name, udevSerial builds one from a device's strings, and
 * rulesNaming scans rules text, passed in by the caller, line by line.
 */
#include "UdevNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// udev's glob: * and ? and [...] (a leading ! or ^ negates, a-z ranges).
bool globMatches(QStringView pattern, QStringView text)
{
    // Takes one pattern element per call; an empty pattern matches only empty text.
    if (pattern.isEmpty())
        return text.isEmpty();
    const QChar first = pattern.front();
    if (first == u'*') {
        // Tries every split, all of text included: "*c" against "bc" fails at skip 0 and matches
        // at skip 1.
        for (qsizetype skip = 0; skip <= text.size(); ++skip) {
            if (globMatches(pattern.mid(1), text.mid(skip)))
                return true;
        }
        return false;
    }
    if (text.isEmpty())
        return false;
    if (first == u'?')
        return globMatches(pattern.mid(1), text.mid(1));
    if (first == u'[') {
        qsizetype at = 1;
        const bool negated = at < pattern.size() && (pattern[at] == u'!' || pattern[at] == u'^');
        if (negated)
            ++at;
        bool matched = false;
        // firstInSet lets a ] just after [ or [! be a member, as in "[]a]".
        for (bool firstInSet = true; at < pattern.size() && (firstInSet || pattern[at] != u']'); firstInSet = false) {
            // A - before ] is a member, not a range: "[a-]" holds a and -.
            if (at + 2 < pattern.size() && pattern[at + 1] == u'-' && pattern[at + 2] != u']') {
                matched = matched || (text.front() >= pattern[at] && text.front() <= pattern[at + 2]);
                at += 3;
            } else {
                matched = matched || text.front() == pattern[at];
                ++at;
            }
        }
        if (at >= pattern.size())
            return false; // no ]: udev matches nothing with it
        // at is on the ], so the rest of the pattern starts after it.
        return matched != negated && globMatches(pattern.mid(at + 1), text.mid(1));
    }
    return first == text.front() && globMatches(pattern.mid(1), text.mid(1));
}

bool udevMatches(const QString &pattern, const QString &text)
{
    // Hex IDs are written in either case.
    const QString lowered = text.toLower();
    for (const QString &alternative : pattern.split(QLatin1Char('|'))) {
        // Each | alternative is tried as written and with both sides lowercased, so "*FT232*"
        // matches "ft232r".
        if (globMatches(alternative, text) || globMatches(alternative.toLower(), lowered))
            return true;
    }
    return false;
}

// What a line of rules matches KEY against with ==, for each of keys.
std::optional<QString> matchOf(const QString &line, const char *keys)
{
    // keys is a regex alternation set into the pattern; the key must start the line or follow a
    // comma, and only the first such test is taken, its value without the quotes.
    const QRegularExpression test(QStringLiteral("(?:^|,)\\s*(?:%1)\\s*==\\s*\"([^\"]*)\"").arg(QLatin1String(keys)));
    const QRegularExpressionMatch found = test.match(line);
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1);
}

// udev's name of a string: trimmed, each run of blanks one "_", and what is
// no letter, digit or one of #+-.:=@_ also "_" (what is beyond ASCII stays).
QString udevName(const QString &text)
{
    QString name;
    bool blank = false;
    for (const QChar c : text.trimmed()) {
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        // A run of blanks becomes one _ before the next kept character: "USB  UART" gives
        // "USB_UART", and "a/b" gives "a_b".
        if (blank)
            name += QLatin1Char('_');
        blank = false;
        const bool kept = c.unicode() > 0x7f ? c.isPrint()
                                             : (c.isLetterOrNumber() || QStringView(u"#+-.:=@_").contains(c));
        name += kept ? c : QLatin1Char('_');
    }
    return name;
}

} // namespace

std::optional<QString> byIdSerial(const QString &name)
{
    const QFileInfo link(name);
    // Only the name is read: the link must sit in a directory named by-id, whether or not it
    // exists.
    if (link.dir().dirName() != QLatin1String("by-id"))
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^usb-(.+)-if[0-9a-fA-F]+(?:-port[0-9]+)?$"));
    const QRegularExpressionMatch found = pattern.match(link.fileName());
    if (!found.hasMatch())
        return std::nullopt;
    return found.captured(1);
}

QString udevSerial(const QString &manufacturer, const QString &product, const QString &serial, const QString &usbId)
{
    const QStringList ids = usbId.split(QLatin1Char(':'));
    QString vendor = udevName(manufacturer);
    if (vendor.isEmpty())
        vendor = ids.value(0);
    QString model = udevName(product);
    // A missing ID part gives an empty string. With no manufacturer, product "USB Serial", no
    // serial and usbId "1a86:7523", the result is "1a86_USB_Serial".
    if (model.isEmpty())
        model = ids.value(1);
    QString name = vendor + QLatin1Char('_') + model;
    const QString number = udevName(serial);
    if (!number.isEmpty())
        name += QLatin1Char('_') + number;
    return name;
}

QList<int> rulesNaming(const QString &rules, const QString &product, const QString &usbId)
{
    const QStringList ids = usbId.split(QLatin1Char(':'));
    QList<int> found;
    const QStringList lines = rules.split(QLatin1Char('\n'));
    // Numbers count from 1 over every line, blank and comment lines too.
    for (int number = 1; number <= lines.size(); ++number) {
        const QString line = lines[number - 1].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto byProduct = matchOf(line, "ENV\\{PRODUCT\\}");
        const auto vendor = matchOf(line, "ATTRS?\\{idVendor\\}|SYSFS\\{idVendor\\}");
        const auto model = matchOf(line, "ATTRS?\\{idProduct\\}|SYSFS\\{idProduct\\}");
        // A PRODUCT match is enough on its own; matching by IDs needs both vendor and model, and a
        // usbId of exactly two parts.
        if ((byProduct && udevMatches(*byProduct, product))
            || (vendor && model && ids.size() == 2 && udevMatches(*vendor, ids[0]) && udevMatches(*model, ids[1])))
            found << number;
    }
    return found;
}
