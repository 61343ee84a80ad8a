/*
 * Turns layout text into a tree of LayoutObject values, one trimmed, non-blank line at a time. A
 * Parser holds the split lines, a cursor and the current line. parseObject reads a header, then
 * parseBody reads properties and nested objects until "end". Small matchers take words, spaces or
 * single characters off the front of a QStringView, and parseValue sorts a right-hand side into a
 * string, set, name or integer. The first failure stops the parse with a message naming the
 * current line.
 */
#include "LayoutParser.h"

namespace {

// The lines of a layout are matched by hand: a regular expression costs its
// compilation, and the pages of the engine, at every start of a program.

// Word characters and spaces as a regular expression's \w and \s take them:
// ASCII only.
bool isWordChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Takes the word at the front of text; empty when there is none.
QStringView takeWord(QStringView &text)
{
    qsizetype length = 0;
    while (length < text.size() && isWordChar(text[length]))
        ++length;
    const QStringView word = text.first(length);
    text = text.sliced(length);
    return word;
}

// Takes the spaces at the front of text; false when there are none.
bool skipSpaces(QStringView &text)
{
    qsizetype length = 0;
    while (length < text.size() && isSpace(text[length]))
        ++length;
    text = text.sliced(length);
    return length > 0;
}

bool skipChar(QStringView &text, QChar c)
{
    if (!text.startsWith(c))
        return false;
    text = text.sliced(1);
    return true;
}

// "object Name: Class"
bool matchHeader(QStringView line, QStringView *name, QStringView *className)
{
    // The keyword must be followed by at least one space, so "objectX" is no header. Spaces around
    // the colon are optional, and nothing may follow the class: "object Label1 : TLabel" gives
    // Label1 and TLabel.
    if (!line.startsWith(u"object"))
        return false;
    line = line.sliced(6);
    if (!skipSpaces(line))
        return false;
    *name = takeWord(line);
    skipSpaces(line);
    if (name->isEmpty() || !skipChar(line, u':'))
        return false;
    skipSpaces(line);
    *className = takeWord(line);
    return !className->isEmpty() && line.isEmpty();
}

// "Path = value", the path one word or several joined by dots.
bool matchProperty(QStringView line, QStringView *path, QStringView *value)
{
    QStringView rest = line;
    // Each pass takes one word and then an optional dot. "Font.Style = []" takes Font, the dot and
    // Style, and path covers exactly what was consumed. "Font. = 1" or a leading dot meets an
    // empty word and fails.
    do {
        if (takeWord(rest).isEmpty())
            return false;
    } while (skipChar(rest, u'.'));
    *path = line.first(line.size() - rest.size());
    skipSpaces(rest);
    if (!skipChar(rest, u'='))
        return false;
    skipSpaces(rest);
    *value = rest;
    return true;
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool isName(QStringView text)
{
    // Unlike the ASCII words of paths and headers, a name accepts any Unicode letter or digit, but
    // may not start with a digit.
    if (text.isEmpty() || !isNameStart(text.front()))
        return false;
    for (QChar c : text) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

std::optional<QString> parseString(QStringView text)
{
    // 'text', with '' standing for one quote; nothing may follow.
    QString result;
    // Starts after the opening quote, which the caller has checked. "'It''s'" yields It's. "'a'b"
    // fails because text follows the closing quote, and a text with no closing quote fails after
    // the loop.
    qsizetype i = 1;
    while (i < text.size()) {
        if (text[i] == u'\'') {
            if (i + 1 < text.size() && text[i + 1] == u'\'') {
                result += u'\'';
                i += 2;
                continue;
            }
            if (i + 1 != text.size())
                return std::nullopt;
            return result;
        }
        result += text[i++];
    }
    return std::nullopt;
}

std::optional<LayoutValue> parseValue(QStringView text)
{
    LayoutValue value;
    if (text.startsWith(u'\'')) {
        auto string = parseString(text);
        if (!string)
            return std::nullopt;
        value.kind = LayoutValue::String;
        value.text = *string;
        return value;
    }
    if (text.startsWith(u'[')) {
        if (!text.endsWith(u']'))
            return std::nullopt;
        value.kind = LayoutValue::Set;
        // Items are split on commas and trimmed: "[fsBold, fsItalic]" gives two names, "[ ]" an
        // empty set, and "[a,]" fails on its empty item.
        const QStringView inner = text.mid(1, text.size() - 2).trimmed();
        if (inner.isEmpty())
            return value;
        for (QStringView item : inner.split(u',')) {
            item = item.trimmed();
            if (!isName(item))
                return std::nullopt;
            value.set << item.toString();
        }
        return value;
    }
    // Names are tried before numbers, so True or FormCreate becomes a Name, and only a text that
    // cannot start a name reaches the integer parse.
    if (isName(text)) {
        value.kind = LayoutValue::Name;
        value.text = text.toString();
        return value;
    }
    bool ok = false;
    value.integer = text.toLongLong(&ok);
    // toLongLong fails on non-numeric or overflowing text. A leading plus, which it would accept,
    // is refused as well, so only forms like 192 or -5 pass.
    if (!ok || text.startsWith(u'+'))
        return std::nullopt;
    value.kind = LayoutValue::Integer;
    return value;
}

class Parser
{
public:
    explicit Parser(const QString &text) : lines_(text.split(u'\n')) {}

    std::optional<LayoutObject> parseRoot(QString *error)
    {
        auto root = parseObject(error);
        if (!root)
            return std::nullopt;
        if (nextLine()) {
            *error = message(QStringLiteral("text after the end of the layout"));
            return std::nullopt;
        }
        return root;
    }

private:
    // Advances to the next non-blank line; false at the end of the text.
    bool nextLine()
    {
        while (index_ < lines_.size()) {
            // index_ moves past the line just read, so it holds that line's 1-based number: the
            // first line reports as 1 in messages and in the recorded object and property lines.
            current_ = QStringView(lines_[index_++]).trimmed();
            if (!current_.isEmpty())
                return true;
        }
        current_ = {};
        return false;
    }

    QString message(const QString &what) const
    {
        return layoutLineError(int(index_), what);
    }

    std::optional<LayoutObject> parseObject(QString *error)
    {
        if (!nextLine()) {
            *error = message(QStringLiteral("missing object"));
            return std::nullopt;
        }
        QStringView name, className;
        if (!matchHeader(current_, &name, &className)) {
            *error = message(QStringLiteral("expected 'object Name: Class'"));
            return std::nullopt;
        }
        LayoutObject object;
        object.name = name.toString();
        object.className = className.toString();
        object.line = int(index_);
        return parseBody(std::move(object), error);
    }

    std::optional<LayoutObject> parseBody(LayoutObject object, QString *error)
    {
        for (;;) {
            const qsizetype start = index_;
            if (!nextLine()) {
                *error = message(QStringLiteral("missing 'end' of %1").arg(object.name));
                return std::nullopt;
            }
            if (current_ == u"end")
                return object;
            if (current_.startsWith(u"object ")) {
                // Each level is a call: a bound keeps a text nested without
                // end from running out of stack.
                if (depth_ == maxDepth) {
                    *error = message(QStringLiteral("objects nested deeper than %1").arg(maxDepth));
                    return std::nullopt;
                }
                // Rewinding lets parseObject read the header again through nextLine, skipping the
                // same blank lines, so the child records its header's own line.
                index_ = start;
                // depth_ counts levels below the root. The root's children are parsed at depth 1,
                // and a header met at depth 64 is refused.
                ++depth_;
                auto child = parseObject(error);
                --depth_;
                if (!child)
                    return std::nullopt;
                object.children.push_back(std::move(*child));
                continue;
            }
            QStringView path, text;
            if (!matchProperty(current_, &path, &text)) {
                *error = message(QStringLiteral("expected 'Property = value'"));
                return std::nullopt;
            }
            auto value = parseValue(text);
            if (!value) {
                *error = message(QStringLiteral("malformed value"));
                return std::nullopt;
            }
            object.properties.push_back({path.toString(), std::move(*value), int(index_)});
        }
    }

    static constexpr int maxDepth = 64; // objects within the root

    QStringList lines_;
    qsizetype index_ = 0;
    QStringView current_;
    int depth_ = 0;
};

} // namespace

std::optional<LayoutObject> parseLayout(const QString &text, QString *error)
{
    // A null error gets a local sink, so the parser can always write its message.
    QString ignored;
    return Parser(text).parseRoot(error ? error : &ignored);
}

QString layoutLineError(int line, const QString &what)
{
    return QStringLiteral("layout line %1: %2").arg(line).arg(what);
}
