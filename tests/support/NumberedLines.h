#pragma once
// Numbered records from two senders, and the numbers read back from a transcript or a view: a
// drain's order and completeness at a glance.
#include <cstddef>
#include <string>
#include <vector>

namespace xuma::testing {

// Records "line <n>" from BOB and, every third one, from CAROL, numbered in file order.
inline std::string numberedRecords(std::size_t first, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = first; i < first + count; ++i)
        bytes += std::string(i % 3 ? "BOB" : "CAROL") + "\r\nline " + std::to_string(i) + "\r\n";
    return bytes;
}

// The numbers of the lines in a transcript or a view, in the order it holds them.
inline std::vector<std::size_t> numbersIn(const std::string& text)
{
    std::vector<std::size_t> numbers;
    for (std::size_t at = text.find("\"line "); at != std::string::npos; at = text.find("\"line ", at + 1))
        numbers.push_back(std::stoul(text.substr(at + 6)));
    return numbers;
}

}  // namespace xuma::testing
