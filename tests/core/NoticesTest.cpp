// What the desktop notifications say about the records that arrive, and how often they go.
#include "Notices.h"

#include "store/Payloads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace xuma {
namespace {

// A record as Inbound has routed it: a line unless a game record or told otherwise.
ReceivedLine arrival(const std::string& sender, const std::string& payload, std::optional<Reading> reading = {})
{
    const bool game = store::isGamePayload(payload);
    return {{sender, payload},
            game ? QString() : QString::fromLatin1(sender),
            game ? QString() : QString::fromLatin1(payload),
            store::kindOf(payload),
            reading.value_or(game ? Reading::Game : Reading::Line)};
}

// The notices that go out, as they go.
struct Sent {
    explicit Sent(NoticeQueue& queue)
    {
        QObject::connect(&queue, &NoticeQueue::due, [this](const Notice& notice) { notices.push_back(notice); });
    }
    // "peer: body" of each, in order.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> shown;
        for (const Notice& n : notices)
            shown.push_back(n.peer + ": " + n.body.toStdString());
        return shown;
    }
    std::vector<Notice> notices;
};

// What a queue that has sent nothing yet sends at once for one slice.
std::vector<Notice> noticesFor(const std::vector<ReceivedLine>& slice, bool showText)
{
    NoticeQueue queue;
    Sent sent(queue);
    queue.add(slice, showText);
    return sent.notices;
}

TEST(Notices, OneNoticePerSenderForHisLastLineAndNoneForGameRecords)
{
    const std::vector<ReceivedLine> slice = {
        arrival("BOB", "hi"),         arrival("CAROL", "hello"), arrival("BOB", "=a"),
        arrival("bob", "you there?"), arrival("DAVE", "=dor!"),  arrival("ERIN", "no room", Reading::Dropped),
    };
    const auto notices = noticesFor(slice, true);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].peer, "CAROL");
    EXPECT_EQ(notices[0].body, "hello");
    EXPECT_EQ(notices[1].peer, "bob");
    EXPECT_EQ(notices[1].title, "bob");
    EXPECT_EQ(notices[1].body, "you there?");
}

TEST(Notices, WhatTheBodySays)
{
    const QString longLine(500, QLatin1Char('x'));
    const QString cutLine = QString(limits::kNoticeTextLength, QLatin1Char('x')) + QChar(0x2026);
    // A character outside the basic plane right at the cut is left out whole.
    const QString astral =
        QString(limits::kNoticeTextLength - 1, QLatin1Char('x')) + QString::fromUtf8("😀") + QStringLiteral("yy");
    const struct {
        const char* what;
        ReceivedLine arrived;
        bool showText;
        QString body;
    } cases[] = {
        {"a line", arrival("BOB", "lunch?"), true, QStringLiteral("lunch?")},
        {"a buzz", arrival("BOB", "buzz!!!"), true, QStringLiteral("buzz!!!")},
        {"only who wrote", arrival("BOB", "lunch?"), false, QStringLiteral("wrote to you.")},
        {"an invitation that raised the banner", arrival("BOB", "<game invitation>", Reading::Invitation), true,
         QStringLiteral("invited you to play game.")},
        {"an invitation, text hidden", arrival("BOB", "<game invitation>", Reading::Invitation), false,
         QStringLiteral("invited you to play game.")},
        {"an invitation shown as a line", arrival("BOB", std::string(store::kInvitation)), true,
         QString::fromLatin1(store::kInvitation)},
        {"a long line is cut", arrival("BOB", longLine.toStdString()), true, cutLine},
        {"never half a character",
         {{"BOB", "x"}, QStringLiteral("BOB"), astral, store::PayloadKind::Chat, Reading::Line},
         true,
         QString(limits::kNoticeTextLength - 1, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        const auto notices = noticesFor({c.arrived}, c.showText);
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0].title, "BOB") << c.what;
        EXPECT_EQ(notices[0].body, c.body) << c.what;
    }
}

// Each step is what happened; after it, the notices sent by then and whether a spacing runs.
TEST(Notices, AFloodRaisesOneNoticePerSenderEverySoOften)
{
    struct Step {
        const char* what;
        std::vector<ReceivedLine> slice;  // added, or the spacing ticks when empty
        std::vector<std::string> sent;
        bool spacing;
    };
    const Step steps[] = {
        {"the first line goes at once", {arrival("BOB", "1")}, {"BOB: 1"}, true},
        {"the next waits", {arrival("BOB", "2"), arrival("CAROL", "a")}, {"BOB: 1"}, true},
        {"a newer line takes the waiting one's place", {arrival("BOB", "3")}, {"BOB: 1"}, true},
        {"the spacing is over: the newest of each", {}, {"BOB: 1", "CAROL: a", "BOB: 3"}, true},
        {"nothing waited: the spacing ends", {}, {"BOB: 1", "CAROL: a", "BOB: 3"}, false},
        {"so the next line goes at once", {arrival("CAROL", "b")}, {"BOB: 1", "CAROL: a", "BOB: 3", "CAROL: b"}, true},
        {"game records wait for nothing", {arrival("DAVE", "=a")}, {"BOB: 1", "CAROL: a", "BOB: 3", "CAROL: b"}, true},
        {"and raise none", {}, {"BOB: 1", "CAROL: a", "BOB: 3", "CAROL: b"}, false},
    };
    NoticeQueue queue;
    Sent sent(queue);
    for (const Step& step : steps) {
        if (step.slice.empty())
            queue.spacingTick();
        else
            queue.add(step.slice, true);
        EXPECT_EQ(sent.lines(), step.sent) << step.what;
        EXPECT_EQ(queue.spacing.isActive(), step.spacing) << step.what;
    }
}

}  // namespace
}  // namespace xuma
