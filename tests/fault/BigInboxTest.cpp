// Inboxes up to the size limit of arbitrary bytes, as a broken or hostile writer could leave them
// on a share: read by the line rules without a crash, with a new record still arriving whole
// behind what they hold of whole records.
#include "../store/StoreTest.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/Lines.h"
#include "store/LockedFile.h"
#include "StoreReads.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace xuma::store::test {
namespace {

// Room for the record that is appended behind the flood.
constexpr std::size_t kNearTheLimit = kMaxFileBytes - 64;
constexpr std::size_t kTenMegabytes = 10u << 20;

// Every byte value but NUL, CR and LF among them, from a fixed seed.
std::string binaryBytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(1 + (state >> 24) % 255);
    }
    return bytes;
}

std::string withoutBreaks(std::string_view text)
{
    std::string kept(text);
    std::erase_if(kept, [](char c) { return c == '\r' || c == '\n'; });
    return kept;
}

class BigInboxTest : public StoreTest {};

TEST_F(BigInboxTest, HugeInboxesOfBinaryBytesAreDrainedByTheRules)
{
    struct Case {
        const char* what;
        std::string content;
        std::size_t readable;  // bytes before the first NUL
    };
    Case cases[] = {
        {"no NUL, no final break", binaryBytes(kNearTheLimit, 7) + "x", kNearTheLimit + 1},
        {"NUL in the middle", binaryBytes(kTenMegabytes, 11) + '\0' + binaryBytes(kTenMegabytes, 13), kTenMegabytes},
        {"one line without any break", std::string(kTenMegabytes, 'y'), kTenMegabytes},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("0", c.content);
        appendRecord(folder_, 0, "ALICE", "after the flood", Wait::retry());
        const Lines lines = drainInbox(folder_, 0, Wait::retry());
        EXPECT_EQ(contentOf("0"), "");

        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.size() % 2, 0u);
        EXPECT_EQ(lines[lines.size() - 2], "ALICE");
        EXPECT_EQ(lines.back(), "after the flood");
        // The lines before the record are the readable text's, in order, up to a record's end:
        // nothing behind the NUL came back, and a fragment after the last pair was dropped.
        std::string joined;
        joined.reserve(c.readable);
        for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
            ASSERT_EQ(lines[i].find_first_of(std::string_view("\r\n\0", 3)), std::string::npos);
            joined += lines[i];
        }
        const std::string readable = withoutBreaks(std::string_view(c.content).substr(0, c.readable));
        EXPECT_TRUE(readable.starts_with(joined));
        c.content.clear();
        c.content.shrink_to_fit();
    }
}

}  // namespace
}  // namespace xuma::store::test
