#include "Liveness.h"

namespace xuma::store {

std::uint64_t livenessOffset(int slot)
{
    return kLivenessOffset + static_cast<std::uint64_t>(slot);
}

SlotLease::~SlotLease()
{
    locks_->unlock(livenessOffset(slot_));
}

std::vector<bool> probeLiveness(const std::string& directoryPath, const Lines& lines)
{
    std::vector<bool> alive(lines.size(), false);
    bool anyListed = false;
    for (const std::string& line : lines)
        anyListed = anyListed || !line.empty();
    if (!anyListed)
        return alive;
    // A shared try: two instances probing at once never take each other for running.
    ByteLocks probe(directoryPath, false);
    for (std::size_t slot = 0; slot < lines.size(); ++slot) {
        if (lines[slot].empty())
            continue;
        const std::uint64_t offset = livenessOffset(static_cast<int>(slot));
        alive[slot] = !probe.tryLock(offset, false);
        if (!alive[slot])
            probe.unlock(offset);
    }
    return alive;
}

} // namespace xuma::store
