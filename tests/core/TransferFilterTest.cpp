// What a conversation's strip of files shows, against the transfers list that shows everything.
#include "FileTransfers.h"
#include "TransferFilter.h"

#include <gtest/gtest.h>

using namespace xuma;

namespace {
using State = TransferRow::State;
using Way = TransferRow::Way;

TransferRow rowOf(const char* peer, Way way, State state)
{
    TransferRow row;
    row.peer = peer;
    row.way = way;
    row.state = state;
    return row;
}
}  // namespace

TEST(TransferFilter, TheConversationShowsItsPeersFilesThatStillNeedTheUserOrAreUnderWay)
{
    const struct {
        const char* why;
        const char* peer;
        Way way;
        State state;
        bool shownNow;
        bool shown;
    } cases[] = {
        {"an offer waits for Save or Decline", "BOB", Way::Receiving, State::Offered, false, true},
        {"the peer's name in other letter case", "bob", Way::Receiving, State::Offered, false, true},
        {"another peer's offer", "CAROL", Way::Receiving, State::Offered, false, false},
        {"a save under way", "BOB", Way::Receiving, State::Copying, false, true},
        {"a send under way", "BOB", Way::Sending, State::Copying, false, true},
        {"a send waiting its turn", "BOB", Way::Sending, State::Waiting, false, true},
        {"a file just saved here stays", "BOB", Way::Receiving, State::Done, true, true},
        {"a file saved before the conversation came back", "BOB", Way::Receiving, State::Done, false, false},
        {"a send offered is over", "BOB", Way::Sending, State::Done, true, false},
        {"declined", "BOB", Way::Receiving, State::Declined, true, false},
        {"cancelled", "BOB", Way::Sending, State::Cancelled, true, false},
        {"failed", "BOB", Way::Receiving, State::Failed, true, false},
    };
    const TransferFilter withBob = TransferFilter::conversationWith("BOB");
    const TransferFilter none = TransferFilter::conversationWith("");
    const TransferFilter all = TransferFilter::everything();
    for (const auto& c : cases) {
        const TransferRow row = rowOf(c.peer, c.way, c.state);
        EXPECT_EQ(withBob.shows(row, c.shownNow), c.shown) << c.why;
        EXPECT_FALSE(none.shows(row, c.shownNow)) << "no conversation: " << c.why;
        EXPECT_TRUE(all.shows(row, c.shownNow)) << "the transfers list: " << c.why;
    }
}
