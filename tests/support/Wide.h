#pragma once
// A path in UTF-8, as the store and the tests hold it, in the wide characters of the Windows calls.
#include <windows.h>

#include <string>

namespace xuma::testing {

inline std::wstring wide(const std::string& utf8)
{
    std::wstring out(utf8.size(), L'\0');
    out.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                            out.data(), static_cast<int>(out.size()))));
    return out;
}

}  // namespace xuma::testing
