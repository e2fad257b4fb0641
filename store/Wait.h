#pragma once
#include <chrono>

namespace xuma::store {

// How long an operation keeps trying while another instance holds the file.
// What a user starts waits about two seconds with jittered back-off; timer work never waits,
// it fails at once with a busy error and tries again at its next tick.
struct Wait {
    std::chrono::milliseconds patience;

    static Wait retry() { return {std::chrono::milliseconds(2000)}; }
    static Wait none() { return {std::chrono::milliseconds(0)}; }
};

} // namespace xuma::store
