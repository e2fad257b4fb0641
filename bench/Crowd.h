#pragma once
// The crowd: many idle copies of the program on one data folder, in one process.
#include <string>

namespace xuma::bench {

struct CrowdOptions {
    int copies = 10;
    int names = 10;
    int seconds = 30;
    bool header = false;
    // Negative: the folder as it is. Otherwise the crowd reaches it through a simulated share
    // whose every request costs this long, and the newcomer through a mount of its own.
    int shareDelayUs = -1;
};

// Returns the exit code: 1 when a sign-in or sign-out failed, or a copy reported an error.
int runCrowd(const CrowdOptions& options, const std::string& folder);

}  // namespace xuma::bench
