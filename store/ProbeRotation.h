#pragma once
// Which listed names a refresh tries, and what is known of the others. On a share every try of a
// liveness byte is a round trip: a thousand of them at each refresh held a copy's share thread for
// seconds and made one idle copy a load on the server. A refresh tries a few names, those that
// matter now first, and the rest in turn, so that every listed name is tried again within
// ceil(listed / kProbesPerRefresh) refreshes, or ceil(listed / (kProbesPerRefresh - first)) while `first`
// names take their share; between tries each name shows as it was last found.
#include "Limits.h"
#include "Lines.h"

#include <cstddef>
#include <string>
#include <vector>

namespace xuma::store {

class ProbeRotation {
public:
    // The directory as just read. A line whose bytes changed since the last read forgets what
    // was known of it: it holds another name, or a name signed in anew.
    void read(const Lines& lines);
    const Lines& lines() const { return lines_; }

    // The slots of the names as listed (first line of each, any letter case); missing names skipped.
    std::vector<int> slotsOf(const std::vector<std::string>& names) const;

    // The slots to try now, at most `budget`, each listed line at most once, blank lines never:
    // `first` (the own slot, the partners of open conversations, the game peer; up to three
    // quarters of the budget, so the turn always goes on), then the lines
    // not tried since they changed, then the others in turn from where the last turn stopped.
    std::vector<int> choose(const std::vector<int>& first, std::size_t budget = kProbesPerRefresh);

    // What the tries of the slots found, in the order of `slots`.
    void tried(const std::vector<int>& slots, const std::vector<bool>& alive);

    // One per line: whether it names a running copy as last found. A blank line never does; a line
    // not tried since it changed counts as running, most likely a sign-in.
    std::vector<bool> alive() const;

private:
    enum class Known : unsigned char { Not, Running, Ghost };

    Lines lines_;
    std::vector<Known> known_;
    std::size_t next_ = 0;  // where the turn goes on
};

} // namespace xuma::store
