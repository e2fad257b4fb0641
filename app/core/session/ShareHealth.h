#pragma once
// Whether the share answers, as the timer work finds it. A share that fails every request (its
// server gone, the network down) or leaves a request unanswered (the share thread stuck inside a
// system call) is one lasting state, shown quietly in the window; a box at every tick would bury
// the window and tell the user nothing new. Boxes stay for what the user starts.
#include "TimeBounds.h"

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace xuma {

class ShareHealth {
public:
    using Clock = std::chrono::steady_clock;
    // The kinds of timer work, each with at most one job with the share.
    enum class Work {
        Refresh,
        Drain
    };

    explicit ShareHealth(std::chrono::milliseconds unansweredAfter = timeBounds::kUnansweredAfter,
                         std::function<Clock::time_point()> now = Clock::now);

    // A job of the kind is with the share, as a tick finds it: it counts from the first time it
    // was found there.
    void sent(Work work);
    // It came back done: the share answers.
    void answered(Work work);
    // It came back failed. True when the failure was the share's not answering: it is then the
    // state's, and nobody else's to report.
    bool failed(Work work, std::exception_ptr error);

    // Since when the share has not answered, as of now; none while it answers. A job that has
    // been with the share for unansweredAfter counts from when it was sent.
    std::optional<Clock::time_point> silentSince() const;

private:
    struct Flight {
        std::optional<Clock::time_point> sentAt;
    };

    Flight& flight(Work work) { return flights_[static_cast<std::size_t>(work)]; }

    std::chrono::milliseconds unansweredAfter_;
    std::function<Clock::time_point()> now_;
    std::array<Flight, 2> flights_;
    std::optional<Clock::time_point> failingSince_;
};

}  // namespace xuma
