// The rules of the open conversations, without widgets: transcripts, display lines, and the
// current conversation kept apart from the selected one.
#include "Conversations.h"

#include <gtest/gtest.h>

#include <string>

namespace xuma {
namespace {

TEST(Conversations, WorkedExampleOfOneOpenedAndOneReceivedLine)
{
    Conversations c;
    ASSERT_EQ(c.openOrSwitch("BRAVO")->viewText, "|>-<|");
    EXPECT_EQ(c.addOwnLine("BRAVO", "ALPHA", "halo"), "ALPHA] \"halo\"");
    const auto received = c.addReceivedLine("BRAVO", "buzz!!!");
    EXPECT_FALSE(received.opened);
    EXPECT_TRUE(received.shown);
    EXPECT_EQ(Conversations::displayLine<std::string>("BRAVO", "buzz!!!"), "BRAVO] \"buzz!!!\"");
    EXPECT_EQ(c.all()[0].transcript, "|>-<|       |>-<|ALPHA]\"halo\"       |<->|BRAVO]\"buzz!!!\"");

    // Had BRAVO written first, the received line opens the conversation.
    Conversations first;
    EXPECT_TRUE(first.addReceivedLine("BRAVO", "buzz!!!").opened);
    ASSERT_EQ(first.openOrSwitch("bravo")->viewText, "|<->|BRAVO]\"buzz!!!\"\n");
    first.addOwnLine("BRAVO", "ALPHA", "halo");
    EXPECT_EQ(first.all()[0].transcript, "|<->|BRAVO]\"buzz!!!\"       |>-<|ALPHA]\"halo\"");
}

TEST(Conversations, OpeningSwitchingAndTheLetterCaseOfNames)
{
    Conversations c;
    EXPECT_FALSE(c.openOrSwitch(""));  // a free slot of the online list
    c.openOrSwitch("BRAVO");
    c.openOrSwitch("CHARLIE");
    EXPECT_EQ(c.current(), "CHARLIE");
    // Another spelling switches to the open conversation, under the list's spelling.
    ASSERT_EQ(c.openOrSwitch("bravo")->viewText, "|>-<|\n");
    EXPECT_EQ(c.current(), "BRAVO");
    EXPECT_EQ(c.selected(), 0u);
    EXPECT_EQ(c.all().size(), 2u);
    EXPECT_EQ(c.switchTo(1).viewText, "|>-<|\n");
    EXPECT_EQ(c.current(), "CHARLIE");
}

TEST(Conversations, ReceivedLinesMoveTheSelectionButNeverTheCurrentConversation)
{
    Conversations c;
    c.openOrSwitch("BRAVO");
    c.openOrSwitch("CHARLIE");
    struct Case {
        const char* what;
        std::string sender;
        bool opened;
        bool shown;
        std::optional<std::size_t> selected;
    };
    const Case cases[] = {
        {"another open conversation", "BRAVO", false, false, 0},
        {"the current peer", "CHARLIE", false, true, 1},
        {"the current peer in another case", "charlie", false, false, 1},
        {"a new sender", "DELTA", true, false, std::nullopt},
        {"the new sender again", "DELTA", false, false, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const auto received = c.addReceivedLine(k.sender, "x");
        EXPECT_EQ(received.opened, k.opened);
        EXPECT_EQ(received.shown, k.shown);
        EXPECT_EQ(c.selected(), k.selected);
        EXPECT_EQ(c.current(), "CHARLIE");
    }
    EXPECT_EQ(c.all()[1].transcript, "|>-<|       |<->|CHARLIE]\"x\"       |<->|charlie]\"x\"");
    EXPECT_EQ(c.all()[2].transcript, "|<->|DELTA]\"x\"       |<->|DELTA]\"x\"");
}

TEST(Conversations, AnOwnLineJoinsTheConversationItWasSentIn)
{
    Conversations c;
    c.openOrSwitch("BRAVO");
    c.openOrSwitch("CHARLIE");
    c.addReceivedLine("BRAVO", "hi");  // the highlight moves to BRAVO
    // Sent in CHARLIE: shown there, and CHARLIE is selected again.
    EXPECT_EQ(c.addOwnLine("CHARLIE", "ALPHA", ""), "ALPHA] \"\"");
    EXPECT_EQ(c.selected(), 1u);
    // Sent in BRAVO, answered by the share once CHARLIE is current: kept, not shown.
    EXPECT_FALSE(c.addOwnLine("BRAVO", "ALPHA", "late"));
    EXPECT_EQ(c.all()[0].transcript, "|>-<|       |<->|BRAVO]\"hi\"       |>-<|ALPHA]\"late\"");
    EXPECT_EQ(c.all()[1].transcript, "|>-<|       |>-<|ALPHA]\"\"");
    // Closed in the meantime: nowhere to go.
    c.closeSelected();
    EXPECT_FALSE(c.addOwnLine("CHARLIE", "ALPHA", "gone"));
}

TEST(Conversations, CloseTakesTheSelectedOneAndEndsTheCurrentOne)
{
    Conversations c;
    EXPECT_FALSE(c.closeSelected());
    c.openOrSwitch("BRAVO");
    c.openOrSwitch("CHARLIE");
    c.addReceivedLine("BRAVO", "hi");
    EXPECT_EQ(c.menuHeader(), "BRAVO menu:");
    EXPECT_TRUE(c.closeSelected());
    ASSERT_EQ(c.all().size(), 1u);
    EXPECT_EQ(c.all()[0].peer, "CHARLIE");
    EXPECT_EQ(c.current(), "");
    EXPECT_EQ(c.selected(), std::nullopt);
    EXPECT_EQ(c.menuHeader(), "-");
    // Reopened, a conversation starts afresh.
    c.addReceivedLine("BRAVO", "again");
    EXPECT_EQ(c.all()[1].transcript, "|<->|BRAVO]\"again\"");
}

TEST(Conversations, AQuietOpeningChangesNeitherTheCurrentNorTheSelectedConversation)
{
    Conversations c;
    c.openOrSwitch("BRAVO");
    c.openQuietly("CHARLIE");
    c.openQuietly("bravo");  // open already
    ASSERT_EQ(c.all().size(), 2u);
    EXPECT_EQ(c.all()[1].transcript, "|>-<|");
    EXPECT_EQ(c.current(), "BRAVO");
    EXPECT_EQ(c.selected(), 0u);
    // The duel's outcome then joins it, unseen while another conversation is current.
    EXPECT_FALSE(c.addOwnLine("CHARLIE", "ALPHA", "I win"));
    EXPECT_EQ(c.all()[1].transcript, "|>-<|       |>-<|ALPHA]\"I win\"");
}

// A note of this copy's own reads as nobody's line: no name, no quotes, no received marker.
TEST(Conversations, ANoteStandsApartFromTypedLinesAndMovesNothing)
{
    Conversations c;
    c.openOrSwitch("CHARLIE");
    c.openOrSwitch("BRAVO");
    c.addReceivedLine("CHARLIE", "<game invitation>");
    ASSERT_EQ(c.selected(), 0u);
    EXPECT_EQ(c.addNote("bravo", "you left the duel"), "*** you left the duel") << "current: shown";
    EXPECT_FALSE(c.addNote("CHARLIE", "CHARLIE left the duel")) << "not current: transcript only";
    EXPECT_FALSE(c.addNote("DELTA", "DELTA left the duel"));
    ASSERT_EQ(c.all().size(), 3u) << "opened quietly at the end";
    EXPECT_EQ(c.all()[0].transcript, "|>-<|       |<->|CHARLIE]\"<game invitation>\"       *** CHARLIE left the duel");
    EXPECT_EQ(c.all()[1].transcript, "|>-<|       *** you left the duel");
    EXPECT_EQ(c.all()[2].transcript, "|>-<|       *** DELTA left the duel");
    EXPECT_EQ(c.current(), "BRAVO");
    EXPECT_EQ(c.selected(), 0u);
}

// Made-up names by the hundred thousand open no more than the cap; the conversations already
// open, and the user's own, go on as before.
TEST(Conversations, LinesFromNewSendersOpenConversationsOnlyUpToTheCap)
{
    Conversations c;
    c.openOrSwitch("BRAVO");
    for (std::size_t i = 1; i < limits::kMostOpenedByLines; ++i)
        EXPECT_TRUE(c.addReceivedLine("P" + std::to_string(i), "hi").opened);
    ASSERT_EQ(c.all().size(), limits::kMostOpenedByLines);
    c.addReceivedLine("P7", "again");  // selects P7
    const auto dropped = c.addReceivedLine("NEWCOMER", "hi");
    EXPECT_TRUE(dropped.dropped);
    EXPECT_FALSE(dropped.opened);
    EXPECT_EQ(c.all().size(), limits::kMostOpenedByLines);
    EXPECT_FALSE(c.find("NEWCOMER"));
    EXPECT_EQ(c.selected(), 7u) << "a dropped line moves nothing";
    EXPECT_TRUE(c.addReceivedLine("BRAVO", "still here").shown);
    EXPECT_TRUE(c.openOrSwitch("CHARLIE")) << "the user may always open one";
    EXPECT_EQ(c.all().size(), limits::kMostOpenedByLines + 1);
}

TEST(Conversations, TranscriptsKeepLongEntriesWhole)
{
    Conversations c;
    c.openOrSwitch("BRAVO");
    const std::string text(5000, 'q');
    for (int i = 0; i < 3; ++i)
        c.addOwnLine("BRAVO", "ALPHA", text);
    EXPECT_EQ(c.all()[0].transcript.size(), 5 + 3 * (12 + 7 + text.size() + 1));
}

// Under a flood a transcript keeps its newest entries within its bound; the oldest go whole,
// and the cut mark stands in their place.
TEST(Conversations, ATranscriptKeepsItsNewestEntriesWithinItsBound)
{
    Conversations c;
    c.openOrSwitch("BRAVO");
    const std::string text(1000, 'q');
    const std::size_t entries = 2 * limits::kTranscriptBytes / text.size();
    for (std::size_t i = 0; i < entries; ++i)
        c.addReceivedLine("BRAVO", std::to_string(i) + text);
    const std::string& transcript = c.all()[0].transcript;
    EXPECT_LE(transcript.size(), limits::kTranscriptBytes);
    EXPECT_GT(transcript.size(), limits::kTranscriptBytes / 2);
    EXPECT_EQ(transcript.rfind("[\x85]       |<->|BRAVO]\"", 0), 0u);
    const std::string newest = "       |<->|BRAVO]\"" + std::to_string(entries - 1) + text + "\"";
    EXPECT_EQ(transcript.substr(transcript.size() - newest.size()), newest);

    // An entry larger than the bound by itself keeps its newest part.
    c.addReceivedLine("BRAVO", std::string(limits::kTranscriptBytes + 10, 'w') + "end");
    EXPECT_LE(c.all()[0].transcript.size(), limits::kTranscriptBytes);
    EXPECT_EQ(c.all()[0].transcript.substr(c.all()[0].transcript.size() - 5), "wend\"");
}

// Names are found by their key; closing one moves those behind it up, and every name must still
// find its own conversation.
TEST(Conversations, EveryNameFindsItsOwnConversationAfterACloseBeforeIt)
{
    Conversations c;
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"})
        c.addReceivedLine(name, "hi");
    c.addReceivedLine("bravo", "bye");  // selects BRAVO's
    ASSERT_TRUE(c.closeSelected());
    struct Case {
        const char* name;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {{"alpha", 0}, {"BRAVO", std::nullopt}, {"Charlie", 1}, {"DELTA", 2}, {"ECHO", std::nullopt}};
    for (const auto& k : cases)
        EXPECT_EQ(c.find(k.name), k.index) << k.name;
    c.addReceivedLine("DELTA", "still here");
    EXPECT_EQ(c.all()[2].transcript, "|<->|DELTA]\"hi\"       |<->|DELTA]\"still here\"");
    // Reopened, the closed name comes last and is found there.
    c.addReceivedLine("BRAVO", "back");
    EXPECT_EQ(c.find("bravo"), 3u);
}

}  // namespace
}  // namespace xuma
