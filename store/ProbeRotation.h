#pragma once
// Which listed names a refresh tries, and what is known of the others. On a share every try of a
// liveness byte is a round trip: a thousand of them at each refresh held a copy's share thread for
// seconds and made one idle copy a load on the server. A refresh tries the names that matter now
// (the own one, open conversations, the game peer, the name selected in the online list), a few of
// those shown as ghosts (a ghost's copy may come back under its listed name, which writes nothing
// to the directory), and a turn sized so that every listed name is tried again within a given
// number of refreshes, however many names matter now; between tries each name shows as it was
// last found.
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

    // The slots to try now, each listed line at most once, blank lines never: all of `first`, then
    // up to kGhostsPerRefresh of the lines last found ghosts (in turn when there are more), then the
    // turn: the lines not tried since they changed, then the others from where the last turn
    // stopped, turnFor(refreshesPerRound) of them, so that every line is tried within
    // `refreshesPerRound` refreshes.
    std::vector<int> choose(const std::vector<int>& first, std::size_t refreshesPerRound);

    // How many lines a turn tries: at least kLeastTurn, and enough to go round in that many refreshes.
    std::size_t turnFor(std::size_t refreshesPerRound) const;

    // What the tries of the slots found, in the order of `slots`.
    void tried(const std::vector<int>& slots, const std::vector<bool>& alive);

    // One per line: whether it names a running copy as last found. A blank line never does; a line
    // not tried since it changed counts as running, most likely a sign-in.
    std::vector<bool> alive() const;

private:
    enum class Known : unsigned char {
        Not,
        Running,
        Ghost
    };

    Lines lines_;
    std::vector<Known> known_;
    std::size_t next_ = 0;       // where the turn goes on
    std::size_t nextGhost_ = 0;  // where the tries of ghosts go on

    template <typename Add>
    void chooseGhosts(const Add& add);
};

}  // namespace xuma::store
