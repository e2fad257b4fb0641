// What a desktop notification says about the records of one slice.
#include "Notices.h"

#include "store/Payloads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xuma {
namespace {

Arrival arrival(const std::string& sender, const std::string& payload)
{
    const bool game = store::isGamePayload(payload);
    return {{sender, payload}, game ? QString() : QString::fromLatin1(sender), game ? QString() : QString::fromLatin1(payload)};
}

TEST(Notices, OneNoticePerSenderForHisLastLineAndNoneForGameRecords)
{
    const std::vector<Arrival> slice = {
        arrival("BOB", "hi"),        arrival("CAROL", "hello"), arrival("BOB", "=a"),
        arrival("bob", "you there?"), arrival("DAVE", "=dor!"),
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
    const QString cutLine = QString(kNoticeTextLength, QLatin1Char('x')) + QChar(0x2026);
    // A character outside the basic plane right at the cut is left out whole.
    const QString astral = QString(kNoticeTextLength - 1, QLatin1Char('x')) + QString::fromUtf8("😀") + QStringLiteral("yy");
    const struct {
        const char* what;
        Arrival arrived;
        bool showText;
        QString body;
    } cases[] = {
        {"a line", arrival("BOB", "lunch?"), true, QStringLiteral("lunch?")},
        {"a buzz", arrival("BOB", "buzz!!!"), true, QStringLiteral("buzz!!!")},
        {"only who wrote", arrival("BOB", "lunch?"), false, QStringLiteral("wrote to you.")},
        {"an invitation", arrival("BOB", std::string(store::kInvitation)), true, QStringLiteral("invited you to play game.")},
        {"an invitation, text hidden", arrival("BOB", std::string(store::kInvitation)), false,
         QStringLiteral("invited you to play game.")},
        {"a long line is cut", {{"BOB", "x"}, QStringLiteral("BOB"), longLine}, true, cutLine},
        {"never half a character", {{"BOB", "x"}, QStringLiteral("BOB"), astral}, true,
         QString(kNoticeTextLength - 1, QLatin1Char('x')) + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        const auto notices = noticesFor({c.arrived}, c.showText);
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0].title, "BOB") << c.what;
        EXPECT_EQ(notices[0].body, c.body) << c.what;
    }
}

} // namespace
} // namespace xuma
