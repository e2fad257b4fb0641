/*
 * On Linux, locks the pages mapped from the program's own file into memory, so that running them
 * needs no later read from where the file lies. programMappings finds the address ranges in /proc,
 * and keepProgramInMemory locks them one by one. Other systems report success at once.
 */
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

std::vector<MappedRange> programMappings(const std::string& process)
{
    const std::string folder = "/proc/" + process;
    std::error_code error;
    const std::string program = std::filesystem::read_symlink(folder + "/exe", error).string();
    std::ifstream maps(folder + "/maps");
    std::vector<MappedRange> ranges;
    if (error || !maps)
        return ranges;
    // "start-end perms offset device inode path": the path, which may hold spaces, comes last.
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        MappedRange mapped{};
        // Libraries and anonymous memory have another path or none and are skipped. A range of
        // "1000-3000" is read as hexadecimal, giving 0x2000 bytes, as the end is exclusive.
        if (path == program && std::sscanf(range.c_str(), "%" SCNxPTR "-%" SCNxPTR, &mapped.start, &mapped.end) == 2)
            ranges.push_back(mapped);
    }
    return ranges;
}

bool keepProgramInMemory(std::string& why)
{
    const std::vector<MappedRange> ranges = programMappings("self");
    if (ranges.empty()) {
        why = "the program's own mappings cannot be read";
        return false;
    }
    bool locked = true;
    for (const MappedRange& range : ranges) {
        // A range that fails does not stop the loop: the others are still locked, and `why` keeps
        // the last error.
        if (mlock(reinterpret_cast<void*>(range.start), range.end - range.start) != 0) {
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

}  // namespace xuma
