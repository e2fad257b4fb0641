#include "LongTimer.h"

#include <algorithm>

namespace xuma {

LongTimer::LongTimer(QObject* parent) : QObject(parent)
{
    wait_.setSingleShot(true);
    // A coarse timer may wake a little early; a precise one keeps a short period to its length.
    wait_.setTimerType(Qt::PreciseTimer);
    connect(&wait_, &QTimer::timeout, this, &LongTimer::wake);
}

void LongTimer::setPeriod(std::uint32_t milliseconds)
{
    if (milliseconds == period_)
        return;
    period_ = milliseconds;
    wait_.stop();
    if (period_ == 0)
        return;
    deadline_ = clock_() + std::chrono::milliseconds(period_);
    waitTowardsDeadline();
}

std::chrono::milliseconds LongTimer::remaining() const
{
    if (!isActive())
        return std::chrono::milliseconds(0);
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_()));
}

void LongTimer::wake()
{
    if (period_ == 0)
        return;
    const auto now = clock_();
    if (std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count() > 0) {
        waitTowardsDeadline();
        return;
    }
    // The next deadline keeps the rhythm; after a long stall (a suspended machine) it counts
    // from now, so missed ticks do not come all at once.
    deadline_ += std::chrono::milliseconds(period_);
    if (deadline_ <= now)
        deadline_ = now + std::chrono::milliseconds(period_);
    waitTowardsDeadline();
    emit timeout();
}

void LongTimer::waitTowardsDeadline()
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - clock_()).count();
    wait_.start(static_cast<int>(std::clamp<long long>(left, 1, kLongestWait)));
}

}  // namespace xuma
