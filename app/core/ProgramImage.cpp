#include "ProgramImage.h"

#if defined(__linux__)
#include <sys/mman.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#endif

namespace xuma {

#if defined(__linux__)

bool keepProgramInMemory(std::string& why)
{
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::ifstream maps("/proc/self/maps");
    if (error || !maps) {
        why = "the program's own mappings cannot be read";
        return false;
    }
    // "start-end perms offset device inode path": the path, which may hold spaces, comes last.
    std::string line;
    bool locked = true;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        std::uintptr_t start = 0, end = 0;
        if (path != program || std::sscanf(range.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2)
            continue;
        if (mlock(reinterpret_cast<void*>(start), end - start) != 0) {
            why = std::strerror(errno);
            locked = false;
        }
    }
    return locked;
}

#else

// The loader keeps the image of xuma.exe in the paging file (its run-from-network flag).
bool keepProgramInMemory(std::string&)
{
    return true;
}

#endif

} // namespace xuma
