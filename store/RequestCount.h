#pragma once
// How many requests this process has made of the file system, by kind: on a share each one is a
// round trip to the server. Counted where the system calls are made (Linux); the bench reads them.
#include <array>
#include <atomic>
#include <cstdint>

namespace xuma::store::requests {

enum Kind : unsigned {
    Open,
    Stat,
    Lock,
    Unlock,
    Read,
    Write,
    Close,
    Flush,
    kKinds
};

inline std::array<std::atomic<std::uint64_t>, kKinds> counts{};

inline void count(Kind kind)
{
    counts[kind].fetch_add(1, std::memory_order_relaxed);
}

inline std::uint64_t total()
{
    std::uint64_t sum = 0;
    for (const auto& c : counts)
        sum += c.load(std::memory_order_relaxed);
    return sum;
}

}  // namespace xuma::store::requests
