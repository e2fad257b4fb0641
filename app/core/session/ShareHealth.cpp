#include "ShareHealth.h"

#include "store/StoreError.h"

#include <algorithm>
#include <utility>

namespace xuma {

ShareHealth::ShareHealth(std::chrono::milliseconds unansweredAfter, std::function<Clock::time_point()> now)
    : unansweredAfter_(unansweredAfter), now_(std::move(now))
{}

void ShareHealth::sent(Work work)
{
    if (!flight(work).sentAt)
        flight(work).sentAt = now_();
}

// Any answer at all is the share's: one kind of work that gets through is enough.
void ShareHealth::answered(Work work)
{
    flight(work).sentAt.reset();
    failingSince_.reset();
}

bool ShareHealth::failed(Work work, std::exception_ptr error)
{
    const auto sentAt = std::exchange(flight(work).sentAt, std::nullopt);
    if (!store::storeErrorIs(error, &store::StoreError::noAnswer)) {
        // The share answered, with a fault of its own that is reported as ever.
        failingSince_.reset();
        return false;
    }
    if (!failingSince_)
        failingSince_ = sentAt.value_or(now_());
    return true;
}

std::optional<ShareHealth::Clock::time_point> ShareHealth::silentSince() const
{
    std::optional<Clock::time_point> since = failingSince_;
    const Clock::time_point now = now_();
    for (const Flight& f : flights_) {
        if (f.sentAt && now - *f.sentAt >= unansweredAfter_)
            since = since ? std::min(*since, *f.sentAt) : *f.sentAt;
    }
    return since;
}

}  // namespace xuma
