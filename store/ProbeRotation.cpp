#include "ProbeRotation.h"

#include "Names.h"

namespace xuma::store {

void ProbeRotation::read(const Lines& lines)
{
    std::vector<Known> known(lines.size(), Known::Not);
    for (std::size_t i = 0; i < lines.size() && i < lines_.size(); ++i) {
        if (lines[i] == lines_[i])
            known[i] = known_[i];
    }
    lines_ = lines;
    known_ = std::move(known);
    if (next_ >= lines_.size())
        next_ = 0;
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

std::vector<int> ProbeRotation::choose(const std::vector<int>& first, std::size_t budget)
{
    std::vector<int> chosen;
    std::vector<bool> taken(lines_.size(), false);
    const auto add = [&](std::size_t slot) {
        if (chosen.size() >= budget || slot >= lines_.size() || lines_[slot].empty() || taken[slot])
            return false;
        taken[slot] = true;
        chosen.push_back(static_cast<int>(slot));
        return true;
    };
    // However many conversations are open, the turn keeps a quarter: every ghost is still found.
    const std::size_t firstBudget = budget - budget / 4;
    for (const int slot : first) {
        if (chosen.size() >= firstBudget)
            break;
        if (slot >= 0)
            add(static_cast<std::size_t>(slot));
    }
    for (std::size_t slot = 0; slot < lines_.size(); ++slot) {
        if (known_[slot] == Known::Not)
            add(slot);
    }
    const std::size_t count = lines_.size();
    const std::size_t start = next_;
    for (std::size_t step = 0; step < count && chosen.size() < budget; ++step) {
        const std::size_t slot = (start + step) % count;
        if (add(slot))
            next_ = (slot + 1) % count;
    }
    return chosen;
}

void ProbeRotation::tried(const std::vector<int>& slots, const std::vector<bool>& alive)
{
    for (std::size_t i = 0; i < slots.size() && i < alive.size(); ++i) {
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

} // namespace xuma::store
