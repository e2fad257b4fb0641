#include "Liveness.h"

#include "Backoff.h"
#include "LineFile.h"
#include "StoreError.h"
#include "SystemFile.h"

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

namespace {

bool isListed(const Lines& lines, int slot)
{
    return slot >= 0 && static_cast<std::size_t>(slot) < lines.size() && !lines[static_cast<std::size_t>(slot)].empty();
}

// A shared try: two instances probing at once never take each other for running (on Windows,
// where the try takes the lock for a moment).
std::vector<bool> tryThrough(ByteLocks& probe, const Lines& lines, const std::vector<int>& slots)
{
    std::vector<bool> alive(slots.size(), false);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (isListed(lines, slots[i]))
            alive[i] = !probe.wouldLock(livenessOffset(slots[i]), false);
    }
    return alive;
}

}  // namespace

std::vector<bool> probeSlots(const std::string& directoryPath, const Lines& lines, const std::vector<int>& slots)
{
    if (std::none_of(slots.begin(), slots.end(), [&](int slot) { return isListed(lines, slot); }))
        return std::vector<bool>(slots.size(), false);
    ByteLocks probe(directoryPath, false);
    return tryThrough(probe, lines, slots);
}

namespace {

// Where a look by name tells the truth: a local disk. On Windows every look at a stamp opens the
// file (fileStamp), so the probe's own open is the cheaper one there.
bool stampByName(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    return false;
#else
    return !systemFile::folderOnNetwork(path.substr(0, path.find_last_of('/') + 1));
#endif
}

}  // namespace

// On a local disk the stamp is a stat, and the descriptor is opened only for tries, as
// probeSlots opens it: a drain per change notice costs no open there.
DirectoryProbe::DirectoryProbe(const std::string& directoryPath) : path_(directoryPath)
{
    if (stampByName(path_)) {
        stamp_ = fileStamp(path_);
        return;
    }
    try {
        opened_ = std::make_unique<ByteLocks>(path_, false);
        stamp_ = opened_->stamp();
    } catch (const StoreError&) {
        stamp_ = fileStamp(path_);
    }
}

std::vector<bool> DirectoryProbe::trySlots(const Lines& lines, const std::vector<int>& slots)
{
    if (opened_ == nullptr)
        return probeSlots(path_, lines, slots);
    return tryThrough(*opened_, lines, slots);
}

Lines DirectoryProbe::read(Wait wait)
{
    if (opened_ == nullptr)
        return readLines(path_, wait);
    return parseLines(opened_->readLocked(wait, stamp_.size));
}

std::vector<bool> probeLiveness(const std::string& directoryPath, const Lines& lines)
{
    std::vector<int> slots(lines.size());
    for (std::size_t slot = 0; slot < lines.size(); ++slot)
        slots[slot] = static_cast<int>(slot);
    return probeSlots(directoryPath, lines, slots);
}

}  // namespace xuma::store
