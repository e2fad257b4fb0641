#pragma once
// How much of the user directory the online list shows (limits::kOnlineListLines). An office lists tens or hundreds of
// names; a directory of many thousand lines has been damaged (lines appended by a tool, a file
// copied over it) and is shown cut, with a mark, and reported once, not at every refresh. The
// file is left as it is: it is everybody's, and the reset is the user's way to empty it.
#include "Limits.h"

#include <cstddef>

namespace xuma {

class OnlineListLimit {
public:
    struct Shown {
        std::size_t rows = 0;       // the first lines shown
        std::size_t hidden = 0;     // the lines after them, left out
        bool reportDamage = false;  // the directory has just become too large: tell the user, once
    };

    // For a directory of `lines` lines, as each reading finds it.
    Shown take(std::size_t lines);

private:
    bool reported_ = false;
};

}  // namespace xuma
