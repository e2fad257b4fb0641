/*
 * Picks which listed lines a refresh should probe and remembers what the probes found. A refresh
 * passes the listing to read, takes slots from choose and reports the results through tried;
 * choose and alive then work from them. Slots are positions in the listing last read, so results
 * must be reported before another read changes the lines. Two cursors, one for ghosts and one for
 * the turn, carry over between calls.
 */
#include "ProbeRotation.h"

#include "Names.h"

#include <algorithm>

namespace xuma::store {

void ProbeRotation::read(const Lines& lines)
{
    // Knowledge is kept by position: a name that moves to another slot starts as Not again, and so
    // do lines past the old end.
    std::vector<Known> known(lines.size(), Known::Not);
    for (std::size_t i = 0; i < lines.size() && i < lines_.size(); ++i) {
        if (lines[i] == lines_[i])
            known[i] = known_[i];
    }
    lines_ = lines;
    known_ = std::move(known);
    if (next_ >= lines_.size())
        next_ = 0;
    if (nextGhost_ >= lines_.size())
        nextGhost_ = 0;
}

std::vector<int> ProbeRotation::slotsOf(const std::vector<std::string>& names) const
{
    std::vector<int> slots;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        const int slot = findName(lines_, name);
        if (slot >= 0)
            slots.push_back(slot);
    }
    return slots;
}

std::size_t ProbeRotation::turnFor(std::size_t refreshesPerRound) const
{
    const std::size_t rounds = std::max<std::size_t>(refreshesPerRound, 1);
    // Rounded up: 1000 lines over 60 refreshes give (1000 + 59) / 60 = 17, unless kLeastTurn is
    // larger.
    return std::max(kLeastTurn, (lines_.size() + rounds - 1) / rounds);
}

std::vector<int> ProbeRotation::choose(const std::vector<int>& first, std::size_t refreshesPerRound)
{
    std::vector<int> chosen;
    std::vector<bool> taken(lines_.size(), false);
    const auto add = [&](std::size_t slot) {
        if (slot >= lines_.size() || lines_[slot].empty() || taken[slot])
            return false;
        taken[slot] = true;
        chosen.push_back(static_cast<int>(slot));
        return true;
    };
    for (const int slot : first) {
        if (slot >= 0)
            add(static_cast<std::size_t>(slot));
    }
    chooseGhosts(add);
    // The turn: lines not tried since they changed, then the others from where the last turn stopped.
    const std::size_t end = chosen.size() + turnFor(refreshesPerRound);
    // The limit counts from what is already chosen, so `first` and the ghosts take nothing from
    // the turn.
    for (std::size_t slot = 0; slot < lines_.size() && chosen.size() < end; ++slot) {
        if (known_[slot] == Known::Not)
            add(slot);
    }
    const std::size_t count = lines_.size();
    const std::size_t start = next_;
    for (std::size_t step = 0; step < count && chosen.size() < end; ++step) {
        const std::size_t slot = (start + step) % count;
        // Slots that add refuses use up no place in the turn; the cursor ends just past the last
        // slot added here.
        if (add(slot))
            next_ = (slot + 1) % count;
    }
    return chosen;
}

template <typename Add>
void ProbeRotation::chooseGhosts(const Add& add)
{
    const std::size_t count = lines_.size();
    const std::size_t start = nextGhost_;
    std::size_t added = 0;
    for (std::size_t step = 0; step < count && added < kGhostsPerRefresh; ++step) {
        const std::size_t slot = (start + step) % count;
        if (known_[slot] == Known::Ghost && add(slot)) {
            ++added;
            nextGhost_ = (slot + 1) % count;
        }
    }
}

void ProbeRotation::tried(const std::vector<int>& slots, const std::vector<bool>& alive)
{
    for (std::size_t i = 0; i < slots.size() && i < alive.size(); ++i) {
        // A negative slot wraps to a huge value and fails the bound check below.
        const auto slot = static_cast<std::size_t>(slots[i]);
        if (slot < known_.size())
            known_[slot] = alive[i] ? Known::Running : Known::Ghost;
    }
}

std::vector<bool> ProbeRotation::alive() const
{
    std::vector<bool> alive(lines_.size(), false);
    for (std::size_t slot = 0; slot < lines_.size(); ++slot)
        alive[slot] = !lines_[slot].empty() && known_[slot] != Known::Ghost;
    return alive;
}

}  // namespace xuma::store
