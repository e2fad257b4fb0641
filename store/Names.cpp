#include "Names.h"

namespace xuma::store {
namespace {

// Upper case of one Windows-1252 byte; bytes without a case pair come back unchanged.
unsigned char upper(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)  // 0xF7 is the division sign
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A:
        return 0x8A;  // s caron
    case 0x9C:
        return 0x8C;  // oe
    case 0x9E:
        return 0x8E;  // z caron
    case 0xFF:
        return 0x9F;  // y diaeresis
    default:
        return c;
    }
}

}  // namespace

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(static_cast<unsigned char>(a[i])) != upper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string nameKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    return key;
}

int findName(const Lines& lines, std::string_view name)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (sameName(lines[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace xuma::store
