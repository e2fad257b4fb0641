#pragma once
// The slot this copy claimed, as the share thread keeps it: the name and slot of the claim, the
// lease of the slot's liveness byte (store/Liveness.h), and the checks that keep both true. The
// byte is held on the user directory now at the path: one put in place of the file it was held
// on, or a server that forgot its locks, has it taken again under the directory's lock. A copy
// that signed in under the name meanwhile holds it then, and the slot is lost. The own line is
// kept under that lock too: a blank line gets the name back, another name in it loses the slot.
// The sign-out, a reset or a lost slot lets the claim go.
//
// Touched only on the share thread, by the session's jobs, in their order: it has no lock of its
// own, and a job sees what the jobs before it left.
#include "store/InboxLook.h"
#include "store/LockedFile.h"
#include "store/Liveness.h"
#include "store/UserDirectory.h"
#include "store/Wait.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace xuma {

class OwnSlot {
public:
    // What a check of the slot found. DrainFirst: the slot is to be given up, but it is still
    // provably this copy's (its line blank, its byte held), so what waits in its inbox is taken
    // first; the caller lets go once that drain has succeeded.
    enum class Standing {
        Held,
        Lost,
        DrainFirst
    };

    // Told when a slot has been claimed and when it is let go, in the order of the file work.
    struct Hooks {
        std::function<void(const std::string& folder, int slot, const std::string& name)> claimed;
        std::function<void()> released;
    };

    // What a check found, with the directory as it read it under the lock; none when there was
    // nothing to check.
    struct Check {
        Standing standing = Standing::Held;
        std::optional<store::Lines> directory;
        // The slot is held and its line was not written: a stamp of the directory taken before the
        // check still tells this directory.
        bool unwritten = false;
    };

    explicit OwnSlot(std::string folder);
    ~OwnSlot();
    OwnSlot(const OwnSlot&) = delete;
    OwnSlot& operator=(const OwnSlot&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    bool held() const { return lease_ != nullptr; }
    int slot() const { return slot_; }  // -1 while none is held
    // The name of the last claim, kept after it is let go: the close still signs out under it.
    const std::string& name() const { return name_; }

    // A sign-in's claim moves in, with the lease of its byte; the hooks are told.
    void take(store::SignInResult& result);
    void letGo();

    // The checks below are for a held slot.

    // Whether the own byte is still this copy's, tried on the lease's own descriptor. Tried from any
    // other, it reads as held whoever holds it: after a server's restart, a copy that signed in
    // under this name meanwhile would pass for this one. On the own descriptor a byte the server
    // forgot is taken again, and one that another holds is refused.
    bool byteStillHeld();
    // The own byte is held on the file at the path, as `now` shows it, and by this copy (`refused`
    // when byteStillHeld said no); otherwise it is taken again there, under the directory's lock,
    // with the own line kept, or the slot is lost to whoever holds it.
    Check retakeIfNeeded(const store::FileStamp& now, bool refused, store::Wait wait);
    // The own line under the directory's lock: written back when a reset blanked it, lost when it
    // holds another name, to be given up when the name is listed elsewhere.
    Check keepLine(store::Wait wait);

    // The idle poll's look at the own inbox. It keeps a descriptor on the slot's inbox, so it lasts
    // no longer than the claim.
    store::InboxLook& inboxLook();

private:
    Check settle(store::OwnSlotCheck& check);

    std::string folder_;
    std::string name_;
    int slot_ = -1;
    std::unique_ptr<store::SlotLease> lease_;
    std::unique_ptr<store::InboxLook> look_;
    Hooks hooks_;
};

}  // namespace xuma
