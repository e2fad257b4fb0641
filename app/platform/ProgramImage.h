#pragma once
// The program may run from the share, beside its data folder. Its code is read from there page by
// page as it runs, and a page the system drops under memory pressure is read again when next
// needed: while the share does not answer, that read fails and the system ends the program on the
// spot (SIGBUS on Linux). So the program's own image is kept in memory from the start: on Linux
// it is locked once read, here; on Windows the loader copies it to the paging file first, as the
// run-from-network flag the build sets in xuma.exe asks.
#include <cstdint>
#include <string>
#include <vector>

namespace xuma {

#if defined(__linux__)
// The address ranges a process (its number, or "self") has mapped from its own program file; none
// when its mappings cannot be read.
struct MappedRange {
    std::uintptr_t start;
    std::uintptr_t end;
};
std::vector<MappedRange> programMappings(const std::string& process);
#endif

// Locks the mappings of the program's own file in memory (Linux; nothing elsewhere). False, with
// the reason in `why`, when the system refuses, for instance under a lock limit too small: the
// program then runs as before, as long as the share answers when a page is wanted.
bool keepProgramInMemory(std::string& why);

}  // namespace xuma
