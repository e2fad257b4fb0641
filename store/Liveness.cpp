#include "Liveness.h"

#include "Backoff.h"

#include <algorithm>
#include <mutex>

namespace xuma::store {

namespace {

// The leases of this process, for the test seam alone.
std::mutex leasesMutex;
std::vector<SlotLease*> leases;

}  // namespace

std::uint64_t livenessOffset(int slot)
{
    return kLivenessOffset + static_cast<std::uint64_t>(slot);
}

SlotLease::SlotLease(std::unique_ptr<ByteLocks> locks, int slot)
    : locks_(std::move(locks)), slot_(slot), file_(locks_->identity())
{
    const std::lock_guard<std::mutex> guard(leasesMutex);
    leases.push_back(this);
}

SlotLease::~SlotLease()
{
    {
        const std::lock_guard<std::mutex> guard(leasesMutex);
        leases.erase(std::remove(leases.begin(), leases.end(), this), leases.end());
    }
    locks_->unlock(livenessOffset(slot_));
}

bool SlotLease::isOn(const FileStamp& atPath) const
{
    return !atPath.exists || !atPath.id.known() || !file_.known() || atPath.id == file_;
}

bool SlotLease::stillHeld(Wait wait)
{
    Backoff backoff(wait);
    for (;;) {
        if (locks_->keepLocked(livenessOffset(slot_)))
            return true;
        if (!backoff.pause())
            return false;
    }
}

void forgetEveryLease()
{
    const std::lock_guard<std::mutex> guard(leasesMutex);
    for (SlotLease* lease : leases)
        lease->locks_->unlock(livenessOffset(lease->slot_));
}

std::vector<bool> probeSlots(const std::string& directoryPath, const Lines& lines, const std::vector<int>& slots)
{
    std::vector<bool> alive(slots.size(), false);
    const auto listed = [&](int slot) {
        return slot >= 0 && static_cast<std::size_t>(slot) < lines.size() &&
               !lines[static_cast<std::size_t>(slot)].empty();
    };
    if (std::none_of(slots.begin(), slots.end(), listed))
        return alive;
    // A shared try: two instances probing at once never take each other for running (on Windows,
    // where the try takes the lock for a moment).
    ByteLocks probe(directoryPath, false);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!listed(slots[i]))
            continue;
        alive[i] = !probe.wouldLock(livenessOffset(slots[i]), false);
    }
    return alive;
}

std::vector<bool> probeLiveness(const std::string& directoryPath, const Lines& lines)
{
    std::vector<int> slots(lines.size());
    for (std::size_t slot = 0; slot < lines.size(); ++slot)
        slots[slot] = static_cast<int>(slot);
    return probeSlots(directoryPath, lines, slots);
}

}  // namespace xuma::store
