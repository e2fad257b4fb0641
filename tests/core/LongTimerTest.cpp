// The re-show timer on its own: periods beyond Qt's int range, and ticks on the real clock.
#include "FakeClock.h"
#include "LongTimer.h"
#include "SignalCounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace xuma::testing {
namespace {

TEST(LongTimer, PeriodBeyondQtsIntRangeTicksOnlyAtItsDeadline)
{
    LongTimer timer;
    FakeClock clock;
    clock.attachTo(timer);
    SignalCounter ticks(&timer, &LongTimer::timeout);
    const std::uint32_t period = 4294966296u;  // HIDE with -1
    timer.setPeriod(period);

    timer.wake();
    EXPECT_EQ(ticks.count(), 0) << "not at once";
    EXPECT_EQ(timer.currentWait(), INT_MAX);
    clock.now += std::chrono::milliseconds(INT_MAX);
    timer.wake();
    EXPECT_EQ(ticks.count(), 0) << "half way";
    EXPECT_EQ(timer.currentWait(), static_cast<int>(period - std::uint32_t(INT_MAX)));
    clock.now += std::chrono::milliseconds(period - std::uint32_t(INT_MAX));
    timer.wake();
    EXPECT_EQ(ticks.count(), 1) << "at the deadline";
    EXPECT_EQ(timer.remaining(), std::chrono::milliseconds(period));
    EXPECT_EQ(timer.currentWait(), INT_MAX);
    EXPECT_TRUE(timer.isActive());

    // A machine that slept through several periods ticks once, then keeps the period.
    clock.now += std::chrono::milliseconds(period) * 3;
    timer.wake();
    EXPECT_EQ(ticks.count(), 2);
    EXPECT_EQ(timer.remaining(), std::chrono::milliseconds(period));
}

// On the real clock and event loop the waits chain into ticks that keep coming until stopped.
TEST(LongTimer, ShortPeriodTicksAgainAndAgainOnTheRealClock)
{
    LongTimer timer;
    SignalCounter ticks(&timer, &LongTimer::timeout);
    timer.setPeriod(30);
    EXPECT_TRUE(ticks.waitFor(3, 10000)) << ticks.count();
    timer.setPeriod(0);
    EXPECT_FALSE(timer.isActive());
}

}  // namespace
}  // namespace xuma::testing
