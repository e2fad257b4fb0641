#pragma once
// The summary line of a run, as a row of a Markdown table.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace xuma::bench {

// One cell of a summary line: its column's heading and its text.
struct Cell {
    const char* heading;
    std::string text;
};

inline std::string cell(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string cell(const char* format, ...)
{
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// The summary line as a row of a Markdown table, after the table's header when asked. Every
// column but the first holds a number, right-aligned.
inline void printRow(bool header, const std::vector<Cell>& cells)
{
    if (header) {
        std::string headings = "|";
        std::string rule = "|";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            headings += std::string(" ") + cells[i].heading + " |";
            rule += i == 0 ? "---|" : "--:|";
        }
        std::printf("%s\n%s\n", headings.c_str(), rule.c_str());
    }
    std::string row = "|";
    for (const Cell& c : cells)
        row += " " + c.text + " |";
    std::printf("%s\n", row.c_str());
}

}  // namespace xuma::bench
