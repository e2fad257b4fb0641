#include "FuzzTargets.h"

#include "store/Lines.h"
#include "store/Names.h"

#include <algorithm>
#include <string>

namespace xuma::fuzz {

using store::Lines;

namespace {

bool hasBreakOrNul(const std::string& text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

void linesTarget(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = bytesOf(data, size);
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    const Lines lines = store::parseLines(bytes);

    // Nothing after the first NUL counts, and no line can carry a break or a NUL into a record.
    FUZZ_CHECK(lines == store::parseLines(text));
    std::string joined;
    for (const auto& line : lines) {
        FUZZ_CHECK(!hasBreakOrNul(line));
        joined += line;
    }
    // Every byte of the text is either a break or part of exactly one line, in order.
    std::string withoutBreaks(text);
    std::erase_if(withoutBreaks, [](char c) { return c == '\r' || c == '\n'; });
    FUZZ_CHECK(joined == withoutBreaks);
    // No more lines than breaks, plus one for a last line without a break.
    const auto breaks = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }));
    FUZZ_CHECK(lines.size() <= breaks + 1);
    FUZZ_CHECK(text.empty() == lines.empty());

    // What a writer puts back reads as the same lines, and is already in its proper form.
    const std::string written = store::formatLines(lines);
    FUZZ_CHECK(store::endsWithLineBreak(written));
    FUZZ_CHECK(store::parseLines(written) == lines);
    FUZZ_CHECK(store::formatLines(store::parseLines(written)) == written);

    // A cleaned text is one line, whatever was pasted.
    const std::string clean = store::cleanLine(bytes);
    FUZZ_CHECK(!hasBreakOrNul(clean));
    FUZZ_CHECK(clean.size() == bytes.size() - static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0')));
    FUZZ_CHECK(store::parseLines(clean + "\r\n") == Lines{clean});

    // Lookup finds the first equal line, and the same name in another case finds the same slot.
    const std::size_t checked = std::min<std::size_t>(lines.size(), 32);
    for (std::size_t i = 0; i < checked; ++i) {
        const int found = store::findName(lines, lines[i]);
        FUZZ_CHECK(found >= 0 && static_cast<std::size_t>(found) <= i);
        FUZZ_CHECK(store::sameName(lines[static_cast<std::size_t>(found)], lines[i]));
        FUZZ_CHECK(store::sameName(lines[i], lines[static_cast<std::size_t>(found)]));
        std::string upper = lines[i];
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
        FUZZ_CHECK(store::findName(lines, upper) == found);
    }
}

}  // namespace xuma::fuzz
