#pragma once
// A line to everyone over a crowd of listed names, as the program sends it.
#include <string>

namespace xuma::bench {

struct EveryoneOptions {
    int names = 1000;
    bool header = false;
    // Negative: the folder as it is; otherwise through a simulated share whose every request
    // costs this long.
    int shareDelayUs = -1;
};

// Returns the exit code: 1 when an inbox lacks the line or holds it twice, or the sender's own
// sends failed.
int runEveryone(const EveryoneOptions& options, const std::string& folder);

}  // namespace xuma::bench
