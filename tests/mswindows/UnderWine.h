#pragma once
// What the mixed runs share: where the Windows build is, and how a program of it runs under wine
// beside the Linux one.
#include <cstdlib>
#include <string>
#include <vector>

namespace xuma::testing {

inline std::string environmentOr(const char* name, const std::string& otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

// A file of the Windows build folder that XUMA_WINDOWS_BUILD names; empty without one.
inline std::string windowsBuildFile(const std::string& relative)
{
    const std::string build = environmentOr("XUMA_WINDOWS_BUILD", "");
    return build.empty() ? build : build + "/" + relative;
}

// A Linux path as the Windows build under wine names it: on wine's drive Z:, the Linux root.
inline std::string windowsPath(const std::string& path)
{
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

// Wine keeps its prefix where ./test made it once: a new one takes many seconds to set up.
inline std::vector<std::string> wineEnvironment()
{
    const std::string home = environmentOr("HOME", "/root");
    return {"HOME=" + home, "PATH=/usr/bin:/bin",
            "WINEPREFIX=" + environmentOr("WINEPREFIX", home + "/.cache/xuma/wine"), "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml="};
}

}  // namespace xuma::testing
