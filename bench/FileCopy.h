#pragma once
// A large file into the hand-over folder and out of it, beside a plain cp of the same file.
#include <string>

namespace xuma::bench {

struct FileCopyOptions {
    int megabytes = 1024;
    bool header = false;
    // Negative: the folder as it is; otherwise through a simulated share whose every request
    // costs this long.
    int shareDelayUs = -1;
};

// Returns the exit code: 1 when a copy failed or the saved file differs.
int runFileCopy(const FileCopyOptions& options, const std::string& folder);

}  // namespace xuma::bench
