/*
 * Splits shared-file bytes into lines and joins them again; formatLines does not clean its input,
 * so text holding a break must pass through cleanLine first or it reads back as two lines.
 */
#include "Lines.h"

namespace xuma::store {

Lines parseLines(std::string_view bytes)
{
    // Readers must agree on where the text ends: old writers could leave NUL padding behind.
    bytes = bytes.substr(0, bytes.find('\0'));
    Lines lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const LineAt line = lineAt(bytes, start);
        lines.emplace_back(line.text);
        start = line.next;
    }
    return lines;
}

LineAt lineAt(std::string_view bytes, std::size_t start)
{
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos)
        return {bytes.substr(start), bytes.size()};
    // For "a\r\nb" from 0, end is 1 and the next line starts at 3; in "a\n\nb" the second LF
    // yields an empty line, so later lines keep their index.
    const bool crLf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    return {bytes.substr(start, end - start), end + (crLf ? 2 : 1)};
}

std::string formatLines(const Lines& lines)
{
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string cleanLine(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        if (c == '\0')
            continue;
        // Each break byte is replaced on its own, so a CR LF leaves two blanks.
        clean += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return clean;
}

bool endsWithLineBreak(std::string_view bytes)
{
    return bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n';
}

}  // namespace xuma::store
