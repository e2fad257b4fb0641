#include "OnlineListLimit.h"

namespace xuma {

// Reported when the directory becomes too large; once it is back within the limit, a later
// damage is news again.
OnlineListLimit::Shown OnlineListLimit::take(std::size_t lines)
{
    if (lines <= limits::kOnlineListLines) {
        reported_ = false;
        return {lines, 0, false};
    }
    const bool report = !reported_;
    reported_ = true;
    return {limits::kOnlineListLines, lines - limits::kOnlineListLines, report};
}

}  // namespace xuma
