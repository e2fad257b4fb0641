#include "Lines.h"

namespace xuma::store {

Lines parseLines(std::string_view bytes)
{
    // Readers must agree on where the text ends: old writers could leave NUL padding behind.
    bytes = bytes.substr(0, bytes.find('\0'));
    Lines lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.emplace_back(bytes.substr(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.emplace_back(bytes.substr(start));
    return lines;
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
        clean += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return clean;
}

bool endsWithLineBreak(std::string_view bytes)
{
    return bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n';
}

} // namespace xuma::store
