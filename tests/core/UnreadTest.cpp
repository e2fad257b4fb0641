// The tray's unread lines: a line stays unread until its conversation is current in the active
// window, and the tooltip that names them.
#include "Unread.h"

#include "store/Payloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace xuma {
namespace {

// Each step is what happened; after it the count and the senders are as given.
TEST(Unread, ALineIsUnreadUntilItsConversationIsViewed)
{
    struct Step {
        const char* what;
        enum {
            Viewing,
            Line,
            Game,
            Close
        } kind;
        std::string peer;
        int count;
        std::vector<std::string> senders;
    };
    const Step steps[] = {
        {"a line while nothing is viewed", Step::Line, "BOB", 1, {"BOB"}},
        {"another from him", Step::Line, "BOB", 2, {"BOB"}},
        {"one from someone else", Step::Line, "CAROL", 3, {"BOB", "CAROL"}},
        {"a game record is no line", Step::Game, "BOB", 3, {"BOB", "CAROL"}},
        {"viewing another conversation sees nothing of theirs", Step::Viewing, "DAVE", 3, {"BOB", "CAROL"}},
        {"a line in the viewed conversation is seen at once", Step::Line, "dave", 3, {"BOB", "CAROL"}},
        {"viewing BOB's conversation, in any spelling", Step::Viewing, "Bob", 1, {"CAROL"}},
        {"his next line is seen at once", Step::Line, "BOB", 1, {"CAROL"}},
        {"the window is left: nothing is viewed", Step::Viewing, "", 1, {"CAROL"}},
        {"so his lines count again", Step::Line, "BOB", 2, {"CAROL", "BOB"}},
        {"CAROL's conversation is closed", Step::Close, "CAROL", 1, {"BOB"}},
        {"his lines still count after that", Step::Line, "bob", 2, {"BOB"}},
        {"viewing BOB again", Step::Viewing, "BOB", 0, {}},
        {"a line from someone new after all that", Step::Line, "CAROL", 1, {"CAROL"}},
    };
    Unread unread;
    std::vector<std::string> open = {"BOB", "CAROL", "DAVE"};
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Viewing:
            unread.setViewing(step.peer);
            break;
        case Step::Line:
            unread.arrived({{{step.peer, "a line"}, {}, {}, store::PayloadKind::Chat, Reading::Line}});
            break;
        case Step::Game:
            unread.arrived(
                {{{step.peer, std::string(store::kShotHit)}, {}, {}, store::PayloadKind::Hit, Reading::Game}});
            break;
        case Step::Close:
            std::erase(open, step.peer);
            unread.keepOnly(
                [&](const std::string& peer) { return std::find(open.begin(), open.end(), peer) != open.end(); });
            break;
        }
        EXPECT_EQ(unread.count(), step.count) << step.what;
        EXPECT_EQ(unread.senders(), step.senders) << step.what;
    }
}

TEST(Unread, ToolTipNamesTheUserAndWhoWrote)
{
    const struct {
        std::string own;
        int count;
        std::vector<std::string> senders;
        const char* expected;
    } cases[] = {
        {"ALICE", 3, {"BOB", "CAROL"}, "xuma: ALICE, 3 unread from BOB, CAROL"},
        {"ALICE", 1, {"BOB"}, "xuma: ALICE, 1 unread from BOB"},
        {"ALICE", 0, {}, "xuma: ALICE"},
        {"", 0, {}, "xuma"},                          // before sign-in
        {"", 2, {"BOB"}, "xuma: 2 unread from BOB"},  // signed out elsewhere, lines still unseen
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unread::toolTip(c.own, c.count, c.senders), QString::fromUtf8(c.expected)) << c.expected;

    // Names are the files' bytes (Windows-1252), shown as the lists show them.
    EXPECT_EQ(Unread::toolTip("J\xC9R\xD4ME", 1, {"\x80URO"}), QString::fromUtf8("xuma: JÉRÔME, 1 unread from €URO"));
}

}  // namespace
}  // namespace xuma
