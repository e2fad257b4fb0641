#pragma once
#include "Limits.h"

#include <chrono>

namespace xuma::store {

// How long an operation keeps trying while another instance holds the file.
struct Wait {
    std::chrono::milliseconds patience;

    // What a user starts, and timer work: the patience of each is in Limits.h.
    static Wait retry() { return {kUserPatience}; }
    static Wait tick() { return {kTickPatience}; }
    static Wait none() { return {std::chrono::milliseconds(0)}; }
};

}  // namespace xuma::store
