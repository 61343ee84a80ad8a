#include "PortMapEdit.h"

namespace {

// Where line number (from 1) starts and where its text ends, before its
// line end. The byte-order mark a map may start with is no part of it.
struct LineSpan
{
    std::size_t begin;
    std::size_t end;
};

LineSpan spanOfLine(std::string_view bytes, int number)
{
    std::size_t begin = bytes.substr(0, utf8ByteOrderMark.size()) == utf8ByteOrderMark ? utf8ByteOrderMark.size() : 0;
    for (int line = 1; line < number; ++line)
        begin = bytes.find('\n', begin) + 1;
    std::size_t end = bytes.find('\n', begin);
    if (end == std::string_view::npos)
        end = bytes.size();
    if (end > begin && bytes[end - 1] == '\r')
        --end;
    return {begin, end};
}

} // namespace

std::string withPortMapEntry(std::string_view bytes, const PortMapParse &map, int port, std::string_view device)
{
    const std::string entry = portMapLine(port, device);
    if (const PortMapEntry *old = map.find(port)) {
        const LineSpan span = spanOfLine(bytes, old->line);
        return std::string(bytes.substr(0, span.begin)) + entry + std::string(bytes.substr(span.end));
    }
    // Lines end as the others do. A last line that ends in a CR alone is
    // one of CR-LF lines whose LF is missing: a second CR there would be a
    // control character in it.
    const bool endsInCr = !bytes.empty() && bytes.back() == '\r';
    const char *const lineEnd = endsInCr || bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string text(bytes);
    if (endsInCr)
        text += '\n';
    else if (!text.empty() && text.back() != '\n')
        text += lineEnd;
    return text + entry + lineEnd;
}

std::string withoutPortMapEntry(std::string_view bytes, const PortMapParse &map, int port)
{
    const PortMapEntry *old = map.find(port);
    if (!old)
        return std::string(bytes);
    const LineSpan span = spanOfLine(bytes, old->line);
    // The line goes with its line end, if it has one.
    std::size_t after = bytes.find('\n', span.end);
    after = after == std::string_view::npos ? bytes.size() : after + 1;
    return std::string(bytes.substr(0, span.begin)) + std::string(bytes.substr(after));
}
