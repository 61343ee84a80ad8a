/*
 * Escapes text for a one-line message: printableText and quotedText both run appendPrintable,
 * which walks UTF-8 sequences, copies well-formed ones and writes every control character or stray
 * byte as a backslash escape.
 */
#include "OutsideText.h"

#include "Utf8.h"

#include <cstdio>

namespace {

void appendCode(std::string &out, unsigned code)
{
    char escape[8];
    // Two lowercase hex digits, so 0x1B is written \x1b.
    std::snprintf(escape, sizeof escape, "\\x%02x", code);
    out += escape;
}

void appendPrintable(std::string &out, std::string_view text, bool quoting)
{
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8SequenceLength(text.substr(at));
        if (length == 0) {
            appendCode(out, c); // no UTF-8
        } else if (length > 1) {
            // C2 80 to C2 9F are the C1 controls, U+0080 to U+009F.
            const unsigned char next = static_cast<unsigned char>(text[at + 1]);
            // The second byte of such a sequence equals the code point, so U+0085 is written \x85.
            if (c == 0xC2 && next < 0xA0)
                appendCode(out, next);
            else
                out.append(text, at, length);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            appendCode(out, c);
        } else {
            // Quote and backslash are escaped only inside quotedText's quotes.
            if (quoting && (c == '"' || c == '\\'))
                out += '\\';
            out += char(c);
        }
        at += length == 0 ? 1 : length;
    }
}

} // namespace

std::string printableText(std::string_view text)
{
    std::string shown;
    appendPrintable(shown, text, false);
    return shown;
}

std::string quotedText(std::string_view text, std::size_t limit)
{
    std::string shown = "\"";
    appendPrintable(shown, text.substr(0, limit), true);
    // quotedText("abcd", 2) gives "ab..." in quotes.
    shown += text.size() > limit ? "...\"" : "\"";
    return shown;
}
