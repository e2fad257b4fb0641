#pragma once
// Who is really running. From its sign-in to its sign-out an instance holds an exclusive lock on
// one byte of the user directory per slot, byte 0x40000001 + slot, on a descriptor of its own.
// The system lets go of it when the process dies, and a share when the client's session drops,
// so a listed name whose byte is free belongs to nobody running: a ghost. Every instance of
// every build locks these same bytes: they are part of the file protocol, like the lock byte.
#include "LockedFile.h"
#include "Lines.h"
#include "Wait.h"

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
    SlotLease(std::unique_ptr<ByteLocks> locks, int slot);
    ~SlotLease();
    SlotLease(const SlotLease&) = delete;
    SlotLease& operator=(const SlotLease&) = delete;

    int slot() const { return slot_; }
    // Whether the byte is held on the file that the stamp shows at the directory's path. A file
    // put in its place (saved by rename, restored, deleted and made anew by a reset) has other
    // bytes, and nobody would find this one held. A missing file, or one whose identity the system
    // does not tell, is taken to be the same: there is nothing else to hold the byte on.
    bool isOn(const FileStamp& atPath) const;
    // Whether this lease still holds its byte, tried on its own descriptor: a byte the server
    // forgot is taken again there, and false means another descriptor holds it, a copy that
    // signed in under this name while the lock was gone: the slot is lost. Another copy's brief
    // try of a byte that was free meanwhile is waited out for as long as `wait` allows.
    bool stillHeld(Wait wait);

private:
    friend void forgetEveryLease();
    std::unique_ptr<ByteLocks> locks_;
    int slot_;
    FileId file_;
};

// A test seam: every lease of this process lets go of its byte and keeps its descriptor, as when
// the server of a share restarts and forgets every lock while its clients keep their handles.
void forgetEveryLease();

// For each line, whether it names a running instance: a name whose byte is held. Blank lines are
// never alive. One try per listed line, through a descriptor of its own on the directory, made
// after the directory's lock is let go: on a share every try is a round trip, and a thousand of
// them under the lock kept every sign-in waiting. A sign-in takes its byte before it writes its
// claim, under the exclusive lock, so a name read from the directory has its byte by the time it
// is tried; one that signs out in between shows as a ghost until the next try, which it then is.
std::vector<bool> probeLiveness(const std::string& directoryPath, const Lines& lines);

// The same for the given slots only, in their order: a refresh tries a few names at a time. A try
// asks whether the byte could be locked, one request. Not for the byte this copy holds: a network
// client answers the question from its own list of locks when one of them conflicts, and would
// tell the copy its byte is held after the server forgot it (SlotLease::stillHeld asks that).
std::vector<bool> probeSlots(const std::string& directoryPath, const Lines& lines, const std::vector<int>& slots);

// A refresh's look at the directory through one descriptor opened for it: the directory's stamp
// as the server has it (an open asks the server, as NFS and SMB clients keep close-to-open, where
// a look by name is answered from the client's cache of attributes for up to a minute), then the
// tries of probeSlots on the same descriptor. On a local disk, where a look by name tells the
// truth, the stamp is that look. A directory that cannot be opened is looked at by name, and
// tried as probeSlots tries it.
class DirectoryProbe {
public:
    explicit DirectoryProbe(const std::string& directoryPath);

    const FileStamp& stamp() const { return stamp_; }
    std::vector<bool> trySlots(const Lines& lines, const std::vector<int>& slots);
    // The directory read under its shared lock, as readDirectory reads it: through the same
    // descriptor where one was opened, with no open of its own.
    Lines read(Wait wait);

private:
    std::string path_;
    std::unique_ptr<ByteLocks> opened_;
    FileStamp stamp_;
};

}  // namespace xuma::store
