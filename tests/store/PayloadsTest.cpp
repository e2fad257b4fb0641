// What a payload means, and what is cut of one no copy sends.
#include "store/Payloads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xuma::store::test {
namespace {

// Exactly these texts mean something; everything else without a leading "=" is a chat line, and
// a game record nobody knows is one of its own kind, so that it is never shown.
TEST(KindOf, ExactTextsOnlyAndEveryGameRecordApart)
{
    const std::string invitation(kInvitation);
    struct Case {
        std::string payload;
        PayloadKind kind;
    };
    const Case cases[] = {
        {"hello", PayloadKind::Chat},
        {"", PayloadKind::Chat},
        {std::string(kRefusal), PayloadKind::Refusal},
        {"i can not play with you", PayloadKind::Chat},
        {std::string(kRefusal) + " ", PayloadKind::Chat},
        {invitation, PayloadKind::Invitation},
        {invitation.substr(1), PayloadKind::Chat},
        {" =dor!", PayloadKind::Chat},
        {"=y accept", PayloadKind::Acceptance},
        {"=x", PayloadKind::Position},
        {"==", PayloadKind::Position},
        {"=dor!", PayloadKind::Hit},
        {"=miss!", PayloadKind::Miss},
        {"=hello", PayloadKind::OtherGame},
        {"=", PayloadKind::OtherGame},
        {"=Dor!", PayloadKind::OtherGame},
        {"=y accept ", PayloadKind::OtherGame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(kindOf(c.payload), c.kind);
        EXPECT_EQ(isGamePayload(c.payload), !c.payload.empty() && c.payload[0] == '=');
    }
}

// No copy sends more than its message field takes; a longer payload is cut there, and the
// mark says so.
TEST(CutOverlongPayload, CutsOnlyWhatNoCopySends)
{
    struct Case {
        std::size_t size;
        std::size_t cutTo;  // 0: left whole
    };
    const Case cases[] = {
        {0, 0}, {kLongestPayload, 0}, {kLongestPayload + 1, kLongestPayload}, {1 << 20, kLongestPayload}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string payload(c.size, 'p');
        if (c.size > 0)
            payload.back() = 'z';
        cutOverlongPayload(payload);
        if (c.cutTo == 0) {
            EXPECT_EQ(payload.size(), c.size);
            continue;
        }
        EXPECT_EQ(payload, std::string(c.cutTo, 'p') + "[\x85]");
    }
}

}  // namespace
}  // namespace xuma::store::test
