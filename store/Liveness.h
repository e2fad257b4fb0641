#pragma once
// Who is really running. From its sign-in to its sign-out an instance holds an exclusive lock on
// one byte of the user directory per slot, byte 0x40000001 + slot, on a descriptor of its own.
// The system lets go of it when the process dies, and a share when the client's session drops,
// so a listed name whose byte is free belongs to nobody running: a ghost. Every instance of
// every build locks these same bytes: they are part of the file protocol, like the lock byte.
#include "LockedFile.h"
#include "Lines.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xuma::store {

inline constexpr std::uint64_t kLivenessOffset = kLockOffset + 1;

std::uint64_t livenessOffset(int slot);

// The liveness byte of one slot, held for as long as this object lives.
class SlotLease {
public:
    // Takes over a byte already locked through `locks`.
    SlotLease(std::unique_ptr<ByteLocks> locks, int slot) : locks_(std::move(locks)), slot_(slot) {}
    ~SlotLease();
    SlotLease(const SlotLease&) = delete;
    SlotLease& operator=(const SlotLease&) = delete;

    int slot() const { return slot_; }

private:
    std::unique_ptr<ByteLocks> locks_;
    int slot_;
};

// For each line, whether it names a running instance: a name whose byte is held. Blank lines are
// never alive. One try per listed line, through a descriptor of its own on the directory, made
// after the directory's lock is let go: on a share every try is a round trip, and a thousand of
// them under the lock kept every sign-in waiting. A sign-in takes its byte before it writes its
// claim, under the exclusive lock, so a name read from the directory has its byte by the time it
// is tried; one that signs out in between shows as a ghost until the next try, which it then is.
std::vector<bool> probeLiveness(const std::string& directoryPath, const Lines& lines);

} // namespace xuma::store
