#pragma once
// Line text of the shared files: names and payloads are single-byte strings in Windows-1252.
#include <string>
#include <string_view>
#include <vector>

namespace xuma::store {

using Lines = std::vector<std::string>;

// Splits file bytes into lines: CR LF, lone CR and lone LF all end a line, a last line without
// a break still counts, and the first NUL ends the text.
Lines parseLines(std::string_view bytes);

// The line that starts at `start` (before the end of the bytes, which hold no NUL), and where the
// next one starts: behind its CR LF, CR or LF, or at the end. For taking lines a few at a time.
struct LineAt {
    std::string_view text;
    std::size_t next;
};
LineAt lineAt(std::string_view bytes, std::size_t start);

// Every line followed by CR LF; no lines give an empty text.
std::string formatLines(const Lines& lines);

// Makes a typed or pasted text safe to put on one line of a shared file: CR and LF become
// blanks and NUL bytes are dropped, so nobody can forge a second record by typing a break.
std::string cleanLine(std::string_view text);

// True when the text is empty or its last byte is CR or LF.
bool endsWithLineBreak(std::string_view bytes);

}  // namespace xuma::store
