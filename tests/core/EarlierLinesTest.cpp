// The earlier lines of the current conversation: which answers of the history are shown, when
// older lines may be asked for, and how an earlier line reads.
#include "EarlierLines.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace xuma {
namespace {

std::vector<HistoryLine> numbered(std::initializer_list<qint64> ids)
{
    std::vector<HistoryLine> lines;
    for (qint64 id : ids)
        lines.push_back({id, 0, QStringLiteral("ALICE"), QStringLiteral("BOB"), HistoryLine::Kind::Received, {}});
    return lines;
}

TEST(EarlierLines, OnlyTheCurrentShowingsAnswersAreShownAndEachLetsOneStepUpFollow)
{
    EarlierLines earlier;
    EXPECT_FALSE(earlier.nextStep()) << "nothing shown yet";
    const int first = earlier.restart();
    const int second = earlier.restart();  // another conversation before the answer came
    EXPECT_FALSE(earlier.take(first, numbered({5, 6})));
    EXPECT_FALSE(earlier.nextStep());
    EXPECT_FALSE(earlier.take(second, {})) << "no earlier lines: nothing to show, nothing older";
    EXPECT_FALSE(earlier.nextStep());

    EXPECT_TRUE(earlier.take(second, numbered({40, 41, 42})));
    EXPECT_EQ(earlier.nextStep(), 40);
    EXPECT_FALSE(earlier.nextStep()) << "one step at a time: the next once this one is answered";
    EXPECT_TRUE(earlier.take(second, numbered({20, 30})));
    EXPECT_EQ(earlier.nextStep(), 20);
    EXPECT_FALSE(earlier.take(second, {})) << "the oldest was reached";
    EXPECT_FALSE(earlier.nextStep());

    EXPECT_TRUE(earlier.take(earlier.restart(), numbered({7})));
    earlier.restart();  // cleared, turned off, or failed: nothing older of what was shown
    EXPECT_FALSE(earlier.nextStep());
}

// A conversation closed in this run shows, once opened again, the lines kept up to its last close
// (this run's as well) as earlier ones; any other, the lines of earlier runs only.
TEST(EarlierLines, AConversationClosedInThisRunShowsTheLinesKeptUntilItsLastClose)
{
    EarlierLines earlier;
    earlier.closed("BOB", 40);
    earlier.closed("CAROL", 7);
    earlier.closed("bob", 52);  // closed again, its name in another case
    const struct {
        const char* peer;
        qint64 before;
    } cases[] = {{"BOB", 53}, {"Bob", 53}, {"CAROL", 8}, {"DAVE", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(earlier.shownBefore(c.peer), c.before) << c.peer;
    earlier.forgetClosed();  // the history cleared
    EXPECT_EQ(earlier.shownBefore("BOB"), 0);
}

TEST(EarlierLines, ReadLikeThisRunsLinesAfterTheirTime)
{
    const qint64 at = QDateTime(QDate(2026, 3, 4), QTime(9, 5)).toMSecsSinceEpoch();
    const struct {
        HistoryLine::Kind kind;
        const char* shown;
    } cases[] = {
        {HistoryLine::Kind::Sent, "04.03. 09:05 ALICE] \"halo\""},
        {HistoryLine::Kind::Received, "04.03. 09:05 BOB] \"halo\""},
        {HistoryLine::Kind::Local, "04.03. 09:05 *** halo"},
    };
    for (const auto& c : cases) {
        const HistoryLine line{1, at, QStringLiteral("ALICE"), QStringLiteral("BOB"), c.kind, QStringLiteral("halo")};
        EXPECT_EQ(EarlierLines::shown(line), QString::fromLatin1(c.shown));
    }
}

TEST(EarlierLines, TheLineTheSearchFoundIsFoundAmongThoseAroundIt)
{
    const auto lines = numbered({3, 8, 9});
    EXPECT_EQ(EarlierLines::indexOf(lines, 8), 1);
    EXPECT_EQ(EarlierLines::indexOf(lines, 4), -1);
    EXPECT_EQ(EarlierLines::indexOf({}, 4), -1);
}

}  // namespace
}  // namespace xuma
