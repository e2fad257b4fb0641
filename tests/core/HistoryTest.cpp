// The history on its thread: what the share thread keeps, in the order it happened; the lines
// of this run kept apart from the earlier ones; the switch; a history that fails.
#include "History.h"

#include "../support/TempFolder.h"
#include "SignalCounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <optional>

namespace xuma {
namespace {

using testing::TempFolder;
using Kind = HistoryLine::Kind;

class HistoryTest : public ::testing::Test {
protected:
    QString path() const { return QString::fromStdString(folder.path()) + QStringLiteral("xuma/history.sqlite"); }

    // The earlier lines with the peer, as a window would ask for them.
    std::vector<HistoryLine> earlier(History& history, const char* peer, qint64 before = 0)
    {
        std::optional<std::vector<HistoryLine>> answer;
        history.earlier(&context, QStringLiteral("ANI"), QString::fromLatin1(peer), before, 100,
                        [&](std::vector<HistoryLine> lines) { answer = std::move(lines); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(std::vector<HistoryLine>{});
    }

    TempFolder folder;
    QObject context;
};

// The texts of every line in the file, in the order they were kept, as another program reads them.
QStringList keptTexts(const QString& file)
{
    QStringList texts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT text FROM lines ORDER BY id"))) {
                while (query.next())
                    texts << query.value(0).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return texts;
}

TEST_F(HistoryTest, WhatThisRunKeptIsTheNextRunsEarlierLinesInTheOrderItHappened)
{
    {
        History history(path(), true);
        history.keepInbox("ANI", "BUDI\r\nhalo\r\nBUDI\r\n=A\r\n");
        history.keepSent("ANI", "budi", "apa kabar");
        history.keepSent("ANI", "BUDI", "=R");  // the duel's records are no part of it
        history.keepLocal(QStringLiteral("ANI"), QStringLiteral("BUDI"), QStringLiteral("BUDI left the game"));
        EXPECT_TRUE(earlier(history, "BUDI").empty()) << "lines of this run are not earlier ones";
    }
    History next(path(), true);
    const auto lines = earlier(next, "BUDI");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, QStringLiteral("halo"));
    EXPECT_EQ(lines[0].kind, Kind::Received);
    EXPECT_EQ(lines[1].text, QStringLiteral("apa kabar"));
    EXPECT_EQ(lines[1].kind, Kind::Sent);
    EXPECT_EQ(lines[2].kind, Kind::Local);
    EXPECT_EQ(earlier(next, "BUDI", lines[1].id).size(), 1u) << "a step up from the second line";
}

// The program ends while an inbox it kept is still being made lines, a piece at a time: the end
// leaves the rest to the next run, which finds every line in its place.
TEST_F(HistoryTest, AnEndWhileAKeptInboxIsMadeLinesLeavesTheRestToTheNextRun)
{
    constexpr int kRecords = 4000;  // 4 MB, some eight pieces
    const std::string padding(1000, 'x');
    std::string inbox;
    QStringList expected;
    for (int i = 0; i < kRecords; ++i) {
        const std::string text = "baris " + std::to_string(i) + " " + padding;
        inbox += "BUDI\r\n" + text + "\r\n";
        expected << QString::fromStdString(text);
    }
    {
        History history(path(), true);
        history.keepInbox("ANI", inbox);
    }
    History next(path(), true);
    EXPECT_EQ(earlier(next, "BUDI").size(), 100u);
    EXPECT_EQ(keptTexts(path()), expected);
}

// Two copies of one user share the file: a clear in one must not make the other's lines of this
// run look like earlier ones, which they would if the numbers began anew.
TEST_F(HistoryTest, AClearByAnotherCopyLeavesThisRunsLinesOutOfTheEarlierOnes)
{
    {
        History first(path(), true);
        for (const char* text : {"satu", "dua", "tiga"})
            first.keepSent("ANI", "BUDI", text);
    }
    History history(path(), true);
    ASSERT_EQ(earlier(history, "BUDI").size(), 3u);
    {
        History other(path(), true);
        bool cleared = false;
        other.clear(&context, [&](bool ok) { cleared = ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return cleared; }, 10000));
    }
    history.keepSent("ANI", "BUDI", "empat");
    EXPECT_TRUE(earlier(history, "BUDI").empty()) << "a line of this run";
}

// The search finds lines of this run too; opened at one of them, the conversation shows the
// earlier runs' lines above this run's, never this run's lines a second time among them.
TEST_F(HistoryTest, OpenedAtALineOfThisRunTheEarlierLinesAreTheEarlierRunsOnly)
{
    {
        History first(path(), true);
        first.keepSent("ANI", "BUDI", "lama");
    }
    History history(path(), true);
    history.keepSent("ANI", "BUDI", "baru satu");
    history.keepSent("ANI", "BUDI", "baru dua");
    std::optional<std::vector<HistoryLine>> found;
    history.search(&context, QStringLiteral("ANI"), QStringLiteral("dua"), 10,
                   [&](std::vector<HistoryLine> lines) { found = std::move(lines); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }, 10000));
    ASSERT_EQ(found->size(), 1u);
    std::optional<std::vector<HistoryLine>> around;
    history.around(&context, QStringLiteral("ANI"), QStringLiteral("BUDI"), found->front().id, 10, 100,
                   [&](std::vector<HistoryLine> lines) { around = std::move(lines); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return around.has_value(); }, 10000));
    ASSERT_EQ(around->size(), 1u);
    EXPECT_EQ(around->front().text, QStringLiteral("lama"));
}

TEST_F(HistoryTest, TurnedOffItWritesAndShowsNothing)
{
    {
        History history(path(), true);
        history.keepSent("ANI", "BUDI", "satu");
    }
    History history(path(), false);
    history.keepSent("ANI", "BUDI", "dua");
    history.keepInbox("ANI", "BUDI\r\ntiga\r\n");
    EXPECT_TRUE(earlier(history, "BUDI").empty());
    history.setOn(true);
    const auto lines = earlier(history, "BUDI");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("satu"));
}

TEST_F(HistoryTest, AHistoryThatCannotBeOpenedSaysSoOnceAndAnswersWithNothing)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    testing::writeBytes(path().toStdString(), std::string(4096, 'x'));
    History history(path(), true);
    testing::SignalCounter failed(&history, &History::failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history.hasFailed(); }, 10000));
    EXPECT_FALSE(history.failure().isEmpty());
    history.keepSent("ANI", "BUDI", "satu");
    history.keepInbox("ANI", "BUDI\r\ndua\r\n");
    EXPECT_TRUE(earlier(history, "BUDI").empty());
    bool cleared = true;
    bool answered = false;
    history.clear(&context, [&](bool ok) {
        cleared = ok;
        answered = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_FALSE(cleared);
    EXPECT_LE(failed.count(), 1);
}

// Another program holds the file (a backup tool, the user's other copy) for longer than a write
// waits: what met it waits in memory, in order, and is written once the file is let go; the
// history stays on, and nobody is told. A drain may cut its inbox as soon as keepInbox returns.
TEST_F(HistoryTest, AFileHeldByAnotherProgramIsWrittenOnceLetGoAndTheHistoryStaysOn)
{
    {
        const QString file = path();
        History history(file, true);
        testing::SignalCounter failed(&history, &History::failed);
        earlier(history, "BUDI");  // open
        const QString holder = QStringLiteral("holder");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            history.keepSent("ANI", "BUDI", "satu");
            history.keepInbox("ANI", "BUDI\r\ndua\r\nBUDI\r\ntiga\r\n");
            history.keepLocal(QStringLiteral("ANI"), QStringLiteral("BUDI"), QStringLiteral("empat"));
            history.keepSent("ANI", "BUDI", "lima");
            EXPECT_TRUE(history.active());
            ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("COMMIT")));
            db.close();
        }
        QSqlDatabase::removeDatabase(holder);
        const QStringList all{"satu", "dua", "tiga", "empat", "lima"};
        QStringList texts;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                texts = keptTexts(file);
                return texts == all;
            },
            20000))
            << texts.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(history.active());
        EXPECT_FALSE(history.hasFailed());
        QCoreApplication::processEvents();
        EXPECT_EQ(failed.count(), 0);
    }
}

TEST_F(HistoryTest, AFailureWhileWritingEndsTheHistoryForThisRun)
{
    History history(path(), true);
    testing::SignalCounter failed(&history, &History::failed);
    history.keepSent("ANI", "BUDI", "satu");
    // The file goes from under it: the next write finds no table to write to.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vandal"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE lines"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("vandal"));
    history.keepSent("ANI", "BUDI", "dua");
    history.keepSent("ANI", "BUDI", "tiga");
    ASSERT_TRUE(failed.waitFor(1, 10000));
    EXPECT_TRUE(history.hasFailed());
    EXPECT_FALSE(history.active());
    EXPECT_TRUE(earlier(history, "BUDI").empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
}

}  // namespace
}  // namespace xuma
