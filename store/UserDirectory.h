#pragma once
// The user directory "-1": line i is slot i, a name holds the slot, an empty line is free.
// Every read-modify-write here holds the exclusive lock from its read to its write, so no
// change of another instance is overwritten and no slot is claimed twice.
#include "Lines.h"
#include "Liveness.h"
#include "Wait.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xuma::store {

Lines readDirectory(const std::string& folder, Wait wait);

// Start-up: reads the directory and writes it back in its proper form. `seen` receives the
// lines as soon as they are read, so a caller keeps them when only the write fails.
void writeBackDirectory(const std::string& folder, Lines& seen, Wait wait);

// The same, then returns which of the lines belong to running instances, every one tried once
// the lock is let go.
std::vector<bool> rewriteDirectory(const std::string& folder, Lines& seen, Wait wait);

struct SignInResult {
    bool refused = false;              // the name is listed by a running instance already, or empty
    bool tookOver = false;             // the name was a ghost's: its line and inbox are kept as they were
    int slot = -1;                     // the claimed slot
    std::string name;                  // the name as the line holds it: a ghost's line keeps its spelling
    Lines directory;                   // the directory as read, with the name in place when claimed
    std::unique_ptr<SlotLease> lease;  // the slot's liveness byte, held from now on
};

// Under one lock of the directory: a name listed only by a ghost takes the ghost's slot over;
// any other name claims the first free line whose liveness byte nobody holds (a copy still
// running after a reset holds its own), or a new line past the end, and gets that slot's inbox
// created empty before the claim is written. The liveness byte is taken with the claim; no other
// name's byte is tried (the caller tries those it wants once the lock is let go, see probeSlots).
// The name is cleaned of line breaks first.
SignInResult signIn(const std::string& folder, const std::string& name, Wait wait);

// Where a running instance stands in a directory it has read.
enum class OwnLine {
    Held,   // the line holds the own name
    Blank,  // blank, or gone: a reset elsewhere
    Taken,  // another name: the slot is somebody else's now
};
OwnLine ownLine(const Lines& lines, int slot, const std::string& name);

struct OwnSlotCheck {
    bool held = false;      // the slot is still this instance's
    bool relisted = false;  // its line was blank and holds the own name again
    // Not held because the name is listed elsewhere, while the own line is blank: nobody can claim
    // the slot while this instance holds its byte, so what waits in its inbox is still its own to
    // take before it lets go.
    bool drainFirst = false;
    Lines directory;  // as read, or as written back
    // From retakeOwnSlot: the byte on the file now at the path, while held or drainFirst.
    std::unique_ptr<SlotLease> lease;
};

// Under the directory's lock: a blank own line gets the name back, unless the name is listed
// elsewhere by now; a line that holds another name is left alone. Writes only to relist. The
// caller holds the slot's byte on the file at the path.
OwnSlotCheck keepOwnSlot(const std::string& folder, int slot, const std::string& name, Wait wait);

// For an instance whose byte is no longer held on the file at the path: that file was replaced,
// or the share's server forgot its locks. Under the directory's lock, takes the slot's byte on the
// file now at the path, then keeps the line as keepOwnSlot does. When another running instance
// holds that byte, or the line holds another name, nothing is kept: the slot is lost.
OwnSlotCheck retakeOwnSlot(const std::string& folder, int slot, const std::string& name, Wait wait);

// Blanks the slot's line if it still holds the name; a slot past the end or below 0 leaves
// the directory as it is. The directory is written back in every case and returned.
Lines signOut(const std::string& folder, int slot, const std::string& name, Wait wait);

// Told the whole records that the own inbox still holds at a sign-out, while it is locked and
// whole; returns whether they were kept, and when not, the inbox and the own line stay as they are.
using KeepLeftovers = std::function<bool(std::string_view records)>;

struct SignOutResult {
    Lines directory;            // as written back, or as read when the name stayed listed
    bool stayedListed = false;  // the inbox could not be taken: the name stays with its records
};

// signOut that takes along what the own inbox still holds. Under the directory's exclusive lock
// no sender that found the name listed is still appending (senders hold the shared lock until
// their record is in), so once the inbox's records are kept and cut and the line is blanked,
// nothing more lands there for the name. An inbox that stays busy through the wait leaves the
// name listed with it, as does `keep` failing; one that cannot be read at all (gone, above the
// size limit) is left as signOut leaves it.
SignOutResult signOut(const std::string& folder, int slot, const std::string& name, Wait wait,
                      const KeepLeftovers& keep);

// Empties the whole directory, creating the file when it is missing.
void resetDirectory(const std::string& folder, Wait wait);

}  // namespace xuma::store
