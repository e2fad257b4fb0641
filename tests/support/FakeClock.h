#pragma once
// A clock that stands still until a test moves it, for the re-show timer.
#include "LongTimer.h"

#include <chrono>

namespace xuma::testing {

struct FakeClock {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    void attachTo(LongTimer& timer)
    {
        timer.setClock([this] { return now; });
    }
};

}  // namespace xuma::testing
