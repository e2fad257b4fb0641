/*
 * Keeps the claim's slot, name and lease in step: take() fills them, both directory checks end in
 * settle(), which swaps the lease or drops the claim, and letGo() clears all but the name.
 */
#include "OwnSlot.h"

#include "TimeBounds.h"
#include "store/DataFolder.h"

#include <utility>

namespace xuma {

OwnSlot::OwnSlot(std::string folder) : folder_(std::move(folder)) {}

OwnSlot::~OwnSlot() = default;

void OwnSlot::take(store::SignInResult& result)
{
    name_ = result.name;
    slot_ = result.slot;
    lease_ = std::move(result.lease);
    // The old look was built on the previous slot's inbox path; inboxLook() makes a new one on
    // demand.
    look_.reset();
    if (hooks_.claimed)
        hooks_.claimed(folder_, slot_, name_);
}

void OwnSlot::letGo()
{
    lease_.reset();
    look_.reset();
    slot_ = -1;
    if (hooks_.released)
        hooks_.released();
}

bool OwnSlot::byteStillHeld()
{
    return lease_->stillHeld(timeBounds::kTickWait);
}

OwnSlot::Check OwnSlot::retakeIfNeeded(const store::FileStamp& now, bool refused, store::Wait wait)
{
    // The default Check reads as Held, with no directory.
    if (lease_->isOn(now) && !refused)
        return {};
    store::OwnSlotCheck check = store::retakeOwnSlot(folder_, slot_, name_, wait);
    return settle(check);
}

OwnSlot::Check OwnSlot::keepLine(store::Wait wait)
{
    store::OwnSlotCheck check = store::keepOwnSlot(folder_, slot_, name_, wait);
    return settle(check);
}

// A retake brings the lease of the byte on the file now at the path.
OwnSlot::Check OwnSlot::settle(store::OwnSlotCheck& check)
{
    if (check.lease)
        lease_ = std::move(check.lease);
    Check result;
    // Tested before `held`: letGo() would set the slot to -1 while the caller still has its inbox
    // to drain.
    if (check.drainFirst) {
        result.standing = Standing::DrainFirst;
    } else if (!check.held) {
        letGo();
        result.standing = Standing::Lost;
    }
    result.directory = std::move(check.directory);
    // A relisted line changed the directory, so an earlier stamp no longer matches it.
    result.unwritten = check.held && !check.relisted;
    return result;
}

store::InboxLook& OwnSlot::inboxLook()
{
    if (!look_)
        look_ = std::make_unique<store::InboxLook>(store::inboxPath(folder_, slot_));
    return *look_;
}

}  // namespace xuma
