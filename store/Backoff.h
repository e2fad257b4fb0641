#pragma once
// Pauses between tries on a busy lock. The first pauses are about as long as another instance
// typically holds a file on a local disk (tens of microseconds: one read, perhaps one write), so a
// sender that meets a drain gets in as soon as it is done instead of sleeping through many more
// of them; they grow from there for slow shares and long holds, with jitter so that instances
// that met once do not keep meeting in step.
#include "Wait.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace xuma::store {

class Backoff {
public:
    explicit Backoff(Wait wait) : deadline_(std::chrono::steady_clock::now() + wait.patience) {}

    // Waits before the next try; false when the patience is used up and it is time to give up.
    bool pause()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline_)
            return false;
        std::uniform_int_distribution<long long> jitter(step_.count() / 2, step_.count());
        const auto sleep =
            std::min<std::chrono::steady_clock::duration>(std::chrono::microseconds(jitter(random())), deadline_ - now);
        if (sleep < kShortestSleep)
            yieldUntil(now + sleep);
        else
            std::this_thread::sleep_for(sleep);
        step_ = std::min(step_ * 3 / 2, kLongest);
        return true;
    }

private:
    // A sleep shorter than this lasts far longer than asked: the timer slack on Linux adds about
    // 50 microseconds, a clock tick on Windows a millisecond or more. A wait as short as a hold
    // gives the processor away instead, so that the holder can finish, until the time is up.
    static constexpr std::chrono::microseconds kShortestSleep{100};
    // Short enough that a sender that has waited long still gets its turn among others that try
    // more often: at 50 ms, a few appends in 100,000 lost that race for their whole two seconds
    // with 8 and 32 senders at work. A try is one lock call, on a share one round trip.
    static constexpr std::chrono::microseconds kLongest{15000};

    // One generator per thread, seeded once: a busy append meets contention again and again, and
    // opening the random device for each would cost more than the pauses it spreads. Seeding
    // waits for the first pause, so a thread that never meets a busy file never pays for it.
    static std::minstd_rand& random()
    {
        thread_local std::minstd_rand generator(std::random_device{}());
        return generator;
    }

    static void yieldUntil(std::chrono::steady_clock::time_point until)
    {
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }

    std::chrono::steady_clock::time_point deadline_;
    std::chrono::microseconds step_{20};
};

}  // namespace xuma::store
