// The history in the main window: the earlier lines of a conversation above this run's, apart
// and lighter, older ones as the reader scrolls up; the search opens the conversation at the
// line found; what this run shows is in the history by then.
#include "SharedFolder.h"
#include "ConversationView.h"
#include "EarlierLines.h"
#include "History.h"
#include "HistorySearch.h"
#include "HistoryStore.h"
#include "UserSettings.h"
#include "store/Payloads.h"

#include <QAction>
#include <algorithm>
#include <QLabel>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace xuma::testing {
namespace {

// The upper bound in milliseconds for what arrives by way of the event loop, such as lines read
// from the history. QTest::qWaitFor keeps that loop running and returns as soon as its condition
// holds, so only a failing wait takes the whole time.
constexpr int kWait = 10000;

// The conversation view as it is drawn on screen.
class Drawn {
public:
    // The picture is taken once, here, while rowsOf() asks the live view for positions. The two
    // agree only until the view scrolls or its text changes, so a Drawn is made after the lines
    // have arrived and used up before the next action.
    explicit Drawn(ConversationView* view) : view_(view), image_(view->viewport()->grab().toImage()) {}

    int width() const { return image_.width(); }
    int lightness(int x, int y) const { return image_.pixelColor(x, y).lightness(); }
    // The rows a paragraph on screen takes.
    QRect rowsOf(int paragraph) const
    {
        // The cursor stands at the start of the block, so the rectangle covers the paragraph's
        // first line on screen; a wrapped paragraph's further lines are not in it.
        const QRect at = view_->cursorRect(QTextCursor(view_->document()->findBlockByNumber(paragraph)));
        EXPECT_TRUE(image_.rect().contains(at)) << "paragraph " << paragraph << " is not on screen";
        // A cursor's rectangle is only a thin upright strip, so its height is kept and the width
        // becomes the whole image's. Clipping it to the image keeps the pixel loops inside; for a
        // paragraph off screen the rectangle is empty and the loops read nothing.
        return QRect(0, at.top(), image_.width(), at.height()).intersected(image_.rect());
    }
    int darkest(const QRect& rows) const
    {
        // Starts at the lightest value, which is also the answer for an empty rectangle.
        int darkest = 255;
        for (int y = rows.top(); y <= rows.bottom(); ++y)
            for (int x = rows.left(); x <= rows.right(); ++x)
                darkest = std::min(darkest, lightness(x, y));
        return darkest;
    }
    // A row whose right half is drawn on almost all along.
    bool ruleIn(const QRect& rows, int background) const
    {
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            int drawnOn = 0;
            for (int x = width() / 2; x < width(); ++x)
                drawnOn += lightness(x, y) < background - 30 ? 1 : 0;
            // Two fifths of the whole width is four fifths of the right half that was scanned: in
            // a view 500 pixels wide, more than 200 of the 250 pixels must be darker than the
            // background by over 30.
            if (drawnOn > width() * 2 / 5)
                return true;
        }
        return false;
    }

private:
    ConversationView* view_;
    QImage image_;
};

// Only ALICE is given a history. A test first lets earlierRun() fill the database, then attaches a
// History to it with useHistory(), and checks what was kept through a HistoryStore of its own once
// the History has reported itself idle.
class HistoryWindow : public AliceAndBobTest {
protected:
    QString historyPath() const
    {
        return QString::fromStdString(temp.path()) + QStringLiteral("home/xuma/history.sqlite");
    }

    // What earlier runs left: `count` lines with the peer, numbered, every third one sent.
    void earlierRun(const char* peer, int count, const QString& prefix = QStringLiteral("line "))
    {
        HistoryStore store(historyPath());
        std::vector<HistoryLine> lines;
        for (int i = 0; i < count; ++i) {
            lines.push_back({0, 1000 + i, QStringLiteral("ALICE"), QString::fromLatin1(peer),
                             i % 3 == 0 ? HistoryLine::Kind::Sent : HistoryLine::Kind::Received,
                             prefix + QString::number(i)});
        }
        store.append(lines);
    }

    // Call it after earlierRun(). The messenger gets a plain pointer while the fixture keeps
    // ownership, which is why TearDown() has an order to keep. The window gets no settings here;
    // the test of the on and off switch passes its own and does these steps itself.
    void useHistory()
    {
        history = std::make_unique<History>(historyPath(), true);
        alice->messenger().setHistory(history.get());
        alice->form().showHistory(nullptr);
    }

    void TearDown() override
    {
        // The windows go before the history they write to.
        alice.reset();
        bob.reset();
        history.reset();
    }

    static void open(User& user, const QString& name)
    {
        doubleClickOnline(user.form(), shownOnlineList(user.form()).indexOf(name));
    }

    // The whole document, earlier lines and separator included, whereas wholeText() gives this
    // run's transcript alone. Index 0 is the oldest line loaded, and the separator stands at index
    // earlierCount().
    static QStringList paragraphs(ConversationView* view) { return view->document()->toPlainText().split(u'\n'); }

    std::unique_ptr<History> history;
};

TEST_F(HistoryWindow, EarlierLinesStandAboveThisRunsApartAndLighterAndOlderOnesFollowUpwards)
{
    // Two whole steps of a hundred and a half one: the view holds 100 lines at first, then 200,
    // then 250, so the last load is one that comes back short.
    earlierRun("BOB", 250);
    useHistory();
    open(*alice, "BOB");
    ConversationView* view = control<ConversationView>(alice->form(), "Memo1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->earlierCount() == limits::kEarlierStep; }, kWait));
    EXPECT_EQ(view->wholeText(), "|>-<|") << "this run's transcript is as it was";
    const QStringList shown = paragraphs(view);
    // With 250 lines and the newest hundred loaded, the first one shown is 250 - 100 = 150.
    EXPECT_TRUE(shown[0].endsWith("ALICE] \"line 150\"")) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].endsWith("BOB] \"line 151\"")) << shown[1].toStdString();
    EXPECT_TRUE(shown[99].endsWith("\"line 249\""));
    EXPECT_EQ(shown[100], ConversationView::kEarlierSeparator);
    EXPECT_EQ(shown[101], "|>-<|");
    // What is drawn: the darkest pixel of an earlier line is far lighter than that of this run's,
    // and the separator is a rule across the view beside its word.
    const Drawn drawn(view);
    // This run's paragraph is only a few characters long, so the pixel at its right edge is bare
    // background.
    const int background = drawn.lightness(drawn.width() - 1, drawn.rowsOf(101).bottom());
    // The two bounds hold the earlier lines between the extremes: with black text at 0 on white at
    // 255, their darkest pixel has to lie from 61 to 194.
    EXPECT_GT(drawn.darkest(drawn.rowsOf(99)), drawn.darkest(drawn.rowsOf(101)) + 60) << "earlier lines are lighter";
    EXPECT_LT(drawn.darkest(drawn.rowsOf(99)), background - 60) << "and still there to read";
    EXPECT_TRUE(drawn.ruleIn(drawn.rowsOf(100), background)) << "the separator is a rule";

    // A line of this run goes below, as this run shows it.
    field(alice->form(), "Edit1")->setText("baru");
    click(button(alice->form(), "Send"));
    EXPECT_EQ(view->wholeText(), "|>-<|\nALICE] \"baru\"");
    EXPECT_EQ(view->earlierCount(), limits::kEarlierStep);

    // Up to the top: the next older lines, a step at a time, until there are none.
    for (int expected : {200, 250}) {
        // Reaching the top is what asks for older lines. The check at the end of each round, that
        // the bar has left the top, also makes the next round's move a real one; setting a scroll
        // bar to the value it already has signals nothing.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->earlierCount() == expected; }, kWait)) << view->earlierCount();
        EXPECT_GT(view->verticalScrollBar()->value(), 0) << "the reader stays on the lines read";
    }
    EXPECT_TRUE(paragraphs(view)[0].endsWith("\"line 0\""));
    EXPECT_EQ(view->wholeText(), "|>-<|\nALICE] \"baru\"");
}

// Closed and opened again in the same run: the lines of before the close, this run's too, stand
// above the new ones as earlier lines.
TEST_F(HistoryWindow, AConversationOpenedAgainShowsThisRunsLinesBeforeItsClose)
{
    earlierRun("BOB", 3);
    useHistory();
    open(*alice, "BOB");
    ConversationView* view = control<ConversationView>(alice->form(), "Memo1");
    // Waiting for the three stored lines before anything is sent keeps them apart from the two
    // lines of this run, which are to be counted later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->earlierCount() == 3; }, kWait));
    field(alice->form(), "Edit1")->setText("before the close");
    click(button(alice->form(), "Send"));
    // BOB's answer is written straight into ALICE's inbox, slot 0, as a line with the sender and a
    // line with the text; the timer's handler then polls without waiting for the timer.
    writeBytes(inboxFile(0), "BOB\r\nanswered before it\r\n");
    alice->form().TimerTimer();

    menuItem(alice->form(), "Close1")->trigger();
    // The history reports through a callback, so a flag turns its answer into something qWaitFor
    // can watch.
    bool idle = false;
    history->whenIdle(&alice->form(), [&idle] { idle = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle; }, kWait));  // the close's answer came before
    open(*alice, "BOB");
    // Three lines from the earlier run and two from before the close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->earlierCount() == 5; }, kWait)) << view->earlierCount();
    const QStringList shown = paragraphs(view);
    EXPECT_TRUE(shown[2].endsWith("\"line 2\""));
    EXPECT_TRUE(shown[3].endsWith("ALICE] \"before the close\"")) << shown[3].toStdString();
    EXPECT_TRUE(shown[4].endsWith("BOB] \"answered before it\"")) << shown[4].toStdString();
    EXPECT_EQ(view->wholeText(), "|>-<|") << "this opening's transcript is new";
}

// Escape closes the search wherever the keyboard is in it (the results list takes other keys as
// letters to look for).
TEST_F(HistoryWindow, EscapeClosesTheSearch)
{
    earlierRun("BOB", 5);
    useHistory();
    // Each round opens the search anew, as the Escape of the round before has closed it.
    for (const char* where : {"words", "results"}) {
        menuItem(alice->form(), "SearchHistory1")->trigger();
        HistorySearch* search = alice->form().historySearch();
        ASSERT_TRUE(search->isVisible());
        search->setWords("line");
        ASSERT_TRUE(QTest::qWaitFor([&] { return search->results()->count() == 5; }, kWait));
        QWidget* focused = search->findChild<QWidget*>(QString::fromLatin1(where));
        ASSERT_NE(focused, nullptr);
        search->activateWindow();
        // A widget gets the keyboard focus only in an active window, so setFocus() has to come
        // after this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(search));
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Escape);
        EXPECT_FALSE(search->isVisible()) << where;
    }
}

TEST_F(HistoryWindow, TheSearchOpensTheConversationAtTheLineFound)
{
    earlierRun("BOB", 30);
    earlierRun("CAROL", 300, QStringLiteral("kata "));
    {
        // The line to be found lies between two runs of 300 lines. Its time, 5000, is later than
        // that of the "lagi" lines appended after it, which end at 1299, yet they are expected
        // below it: the conversation follows the order of appending, not the times.
        HistoryStore store(historyPath());
        std::vector<HistoryLine> lines{{0, 5000, QStringLiteral("ALICE"), QStringLiteral("CAROL"),
                                        HistoryLine::Kind::Received, QStringLiteral("rapat besok pagi")}};
        store.append(lines);
    }
    earlierRun("CAROL", 300, QStringLiteral("lagi "));
    useHistory();
    menuItem(alice->form(), "SearchHistory1")->trigger();
    HistorySearch* search = alice->form().historySearch();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    // The second word is cut short on purpose: "bes" has to find "besok".
    search->setWords("rapat bes");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->results()->count() == 1; }, kWait));
    EXPECT_TRUE(search->results()->item(0)->text().endsWith("CAROL: rapat besok pagi"));

    // Emitting the list's own signal stands in for the user activating the result.
    emit search->results()->itemActivated(search->results()->item(0));
    EXPECT_FALSE(search->isVisible()) << "the search goes, the conversation is read";
    EXPECT_EQ(field(alice->form(), "Edit2")->text(), "CAROL");
    ConversationView* view = control<ConversationView>(alice->form(), "Memo1");
    // The conversation is loaded around the line after the search has closed, so the selection is
    // waited for. It ends with the quotation mark because the view puts the text in quotes.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->textCursor().selectedText().endsWith("rapat besok pagi\""); }, kWait))
        << view->textCursor().selectedText().toStdString();
    const QStringList shown = paragraphs(view);
    // Fifty lines of context come before the one found, "kata 250" to "kata 299".
    EXPECT_TRUE(shown[0].endsWith("\"kata 250\"")) << "lines before the one found, to read it in its place";
    EXPECT_TRUE(shown[view->earlierCount() - 1].endsWith("\"lagi 299\"")) << "and the ones after it";
}

TEST_F(HistoryWindow, WhatTheWindowShowsAsSentOrReceivedIsInTheHistory)
{
    useHistory();
    open(*alice, "BOB");
    field(alice->form(), "Edit1")->setText("halo bob");
    click(button(alice->form(), "Send"));
    menuItem(alice->form(), "Playgame1")->trigger();  // the own conversation shows nothing of an invitation
    field(bob->form(), "Edit2")->setText("ALICE");
    doubleClickOnline(bob->form(), shownOnlineList(bob->form()).indexOf("ALICE"));
    field(bob->form(), "Edit1")->setText("halo alice");
    click(button(bob->form(), "Send"));
    alice->form().TimerTimer();
    // The poll's lines may still be in work when the handler returns. Only when the inbound side
    // is done has the history been given them, so whenIdle() is asked after this; asked earlier,
    // it could answer before BOB's line was there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alice->messenger().inbound().busy(); }, kWait));
    ASSERT_TRUE(control<ConversationView>(alice->form(), "Memo1")->wholeText().endsWith("BOB] \"halo alice\""));
    bool idle = false;
    history->whenIdle(&alice->form(), [&] { idle = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle; }, kWait));

    HistoryStore store(historyPath());
    const auto lines = store.between("ALICE", "BOB", 0, store.lastId(), 10);
    // The limit of ten leaves room for more, so the count also shows that the invitation ALICE
    // sent was not kept.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "halo bob");
    EXPECT_EQ(lines[0].kind, HistoryLine::Kind::Sent);
    EXPECT_EQ(lines[1].text, "halo alice");
    EXPECT_EQ(lines[1].kind, HistoryLine::Kind::Received);
    // The first name is the one whose history it is, so swapping the two asks for BOB's own record
    // of the conversation.
    EXPECT_TRUE(store.between("BOB", "ALICE", 0, store.lastId(), 10).empty()) << "BOB keeps no history here";
}

// The history keeps a received line as the conversation shows it: an invitation that raised
// the banner as "<game invitation>", one that came while the banner was up as its sentence, a
// file offered as the file it carries.
TEST_F(HistoryWindow, ReceivedLinesAreKeptAsTheConversationShowsThem)
{
    useHistory();
    radioButton(alice->form(), "gameOn")->setChecked(true);
    const std::string invitation(store::kInvitation);
    // The words say 1 KB but the tag says 2202009 bytes, and the line kept reads 2.1 MB (2202009 /
    // 1048576 is about 2.1). The size shown is thus made from the tag, not copied from the
    // sender's words.
    const std::string offer = "sent you a file: a.txt, 1 KB [xuma-file 0123456789abcdef0123456789abcdef 2202009 " +
                              std::string(64, 'a') + "]";
    // All four messages go in with one write, so a single poll meets the second invitation while
    // the banner raised by the first is still up.
    writeBytes(inboxFile(0),
               "BOB\r\n" + invitation + "\r\nBOB\r\n" + invitation + "\r\nBOB\r\nhalo\r\nBOB\r\n" + offer + "\r\n");
    alice->form().TimerTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alice->messenger().inbound().busy(); }, kWait));
    ASSERT_TRUE(alice->messenger().duel().handshake().bannerShown());
    bool idle = false;
    history->whenIdle(&alice->form(), [&] { idle = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle; }, kWait));

    HistoryStore store(historyPath());
    const auto lines = store.between("ALICE", "BOB", 0, store.lastId(), 10);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "<game invitation>");
    EXPECT_EQ(lines[1].text, QString::fromLatin1(invitation.data(), qsizetype(invitation.size())));
    EXPECT_EQ(lines[2].text, "halo");
    EXPECT_EQ(lines[3].text, "sent you a file: a.txt, 2.1 MB");
    const std::string transcript = transcriptOf(*alice, "BOB");
    EXPECT_NE(transcript.find("<game invitation>"), std::string::npos) << transcript;
}

TEST_F(HistoryWindow, ClearingAsksFirstThenForgetsEverything)
{
    earlierRun("BOB", 10);
    useHistory();
    // The first question is answered with no, and the ten lines that load afterwards show that
    // nothing was cleared.
    alice->dialogs.answer = false;
    menuItem(alice->form(), "ClearHistory1")->trigger();
    open(*alice, "BOB");
    ConversationView* view = control<ConversationView>(alice->form(), "Memo1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->earlierCount() == 10; }, kWait));
    alice->dialogs.answer = true;
    menuItem(alice->form(), "ClearHistory1")->trigger();
    // Checked without a wait: the view drops its lines at once, while the database is looked at
    // only after the history is idle.
    EXPECT_EQ(view->earlierCount(), 0);
    const auto boxes = alice->takeBoxes();
    // One question for each use of the menu item, the refused one included.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, ShownBox::Kind::Question);
    bool idle = false;
    history->whenIdle(&alice->form(), [&] { idle = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle; }, kWait));
    EXPECT_EQ(HistoryStore(historyPath()).lastId(), 0);
}

// The user's settings, in the test run's own place (tests/ui/main.cpp); put back as found.
class SettingsInTestPlace {
public:
    // A destructor, so that the history is switched on again even when a failed ASSERT leaves the
    // test early; the setting would otherwise stay off for the tests that follow.
    ~SettingsInTestPlace() { settings.setHistoryOn(true); }
    UserSettings settings;
};

TEST_F(HistoryWindow, TurnedOffNothingIsShownOrKeptUntilItIsOnAgain)
{
    earlierRun("BOB", 10);
    SettingsInTestPlace place;
    place.settings.setHistoryOn(true);
    history = std::make_unique<History>(historyPath(), true);
    alice->messenger().setHistory(history.get());
    // Given the settings, the window follows the switch while it runs, which the changes below
    // depend on.
    alice->form().showHistory(&place.settings);
    open(*alice, "BOB");
    ConversationView* view = control<ConversationView>(alice->form(), "Memo1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->earlierCount() == 10; }, kWait));

    place.settings.setHistoryOn(false);
    EXPECT_EQ(view->earlierCount(), 0);
    field(alice->form(), "Edit1")->setText("tidak disimpan");
    click(button(alice->form(), "Send"));
    EXPECT_EQ(view->wholeText(), "|>-<|\nALICE] \"tidak disimpan\"");

    place.settings.setHistoryOn(true);
    // Turning it on loads the conversation again from the database: ten lines, not eleven, as the
    // one sent in between was never stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->earlierCount() == 10; }, kWait));
    HistoryStore store(historyPath());
    // The ten lines of the earlier run have the ids 1 to 10; a kept line would have made this 11.
    EXPECT_EQ(store.lastId(), 10) << "the line sent while off is not kept";
}

TEST_F(HistoryWindow, AHistoryThatCannotBeUsedIsSaidOnceAndTheChatGoesOn)
{
    // No store has been opened yet, so the folder has to be made before a file that is no database
    // can be put in its place.
    QDir().mkpath(QFileInfo(historyPath()).absolutePath());
    writeBytes(historyPath().toStdString(), std::string(4096, 'x'));
    useHistory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alice->dialogs.shown.empty(); }, kWait));
    // Lets events already waiting run once more, so that a second box, if there were one, would be
    // among those counted next.
    QTest::qWait(0);
    const auto boxes = alice->takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("The history cannot be used")) << boxes[0].text.toStdString();
    EXPECT_TRUE(label(alice->form(), "historyNote")->isVisibleTo(&alice->form()));
    open(*alice, "BOB");
    field(alice->form(), "Edit1")->setText("masih bisa");
    click(button(alice->form(), "Send"));
    EXPECT_EQ(control<ConversationView>(alice->form(), "Memo1")->wholeText(), "|>-<|\nALICE] \"masih bisa\"");
    // Slot 1 is BOB's inbox: the message has really gone out and is not merely shown in ALICE's
    // view.
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\nmasih bisa\r\n");
    // Opening a conversation and sending in it both touch the history, and neither brings the
    // complaint up again.
    EXPECT_TRUE(alice->takeBoxes().empty());
}

}  // namespace
}  // namespace xuma::testing
