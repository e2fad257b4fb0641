#pragma once
// Fuzz targets for what the store reads from a shared folder that anyone can write to. Each
// target takes one input, checks its properties and aborts on the first one that fails, so the
// same functions serve libFuzzer and the corpus replay that runs with the other tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace xuma::fuzz {

// File bytes through the line reader, the writer, line cleaning and name lookup.
void linesTarget(const std::uint8_t* data, std::size_t size);

// Inbox lines through the record pairing and the receiver's payload kinds.
void recordsTarget(const std::uint8_t* data, std::size_t size);

// Any inbox content on a real file, records appended by senders, one drain by the owner.
void roundtripTarget(const std::uint8_t* data, std::size_t size);

// Any user directory on a real file, a sign-in, a sign-out and the start-up rewrite.
void directoryTarget(const std::uint8_t* data, std::size_t size);

struct Target {
    std::string_view name;
    void (*run)(const std::uint8_t*, std::size_t);
};

inline constexpr Target kTargets[] = {
    {"lines", linesTarget},
    {"records", recordsTarget},
    {"roundtrip", roundtripTarget},
    {"directory", directoryTarget},
};

// A data folder of its own for the whole run: a target is called many thousand times.
const std::string& scratchFolder();

// The input cut into fields at 0x1E; fields may hold anything else, line breaks and NULs included.
std::vector<std::string> fieldsOf(std::string_view bytes);

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace xuma::fuzz
