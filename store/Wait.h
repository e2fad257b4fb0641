#pragma once
#include <chrono>

namespace xuma::store {

// How long an operation keeps trying while another instance holds the file.
struct Wait {
    std::chrono::milliseconds patience;

    // What a user starts: about two seconds with jittered back-off, then the error.
    static Wait retry() { return {std::chrono::milliseconds(2000)}; }
    // Timer work and the work a change notice starts, on the share thread: a quarter second,
    // then the busy error, and the next tick tries again. With a single try, busy senders kept
    // the owner out nearly every time: its inbox grew from tick to tick, and every append, which
    // reads the whole inbox, became slower still. A change notice, for its part, comes while its
    // writer may still hold the file, and no second notice follows.
    static Wait tick() { return {std::chrono::milliseconds(250)}; }
    static Wait none() { return {std::chrono::milliseconds(0)}; }
};

} // namespace xuma::store
