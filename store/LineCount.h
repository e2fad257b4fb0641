#pragma once
// Counting line breaks in bulk, for the inbox rules: a sender counts the lines of a whole inbox
// at every append, to find a record that a dead sender left cut.
#include <cstddef>
#include <string_view>

namespace xuma::store {

inline bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Lines ended in the text: every LF, and every CR that is not the first half of a CR LF (a CR
// that ends the text counts).
std::size_t endedLines(std::string_view text);

}  // namespace xuma::store
