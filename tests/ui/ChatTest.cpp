// Two instances in one process chat through the shared folder: conversations, Send, the poll's
// dispatch, and the edges where a line could be lost, forged or shown in the wrong place.
#include "SharedFolder.h"
#include "ConversationView.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/UserDirectory.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <filesystem>

namespace xuma::testing {
namespace {

class Chat : public AliceAndBobTest {
protected:
    // A double-click on the online list's entry for the name.
    static void open(User& user, const QString& name)
    {
        const int row = shownOnlineList(user.form()).indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        doubleClickOnline(user.form(), row);
    }
    // A click on an entry of the conversation list.
    static void choose(User& user, int row) { clickRow(listBox(user.form(), "ListBox1"), row); }
    static void send(User& user, const QString& text)
    {
        field(user.form(), "Edit1")->setText(text);
        click(button(user.form(), "Send"));
    }
    static QString view(User& user) { return control<ConversationView>(user.form(), "Memo1")->wholeText(); }
    static QStringList conversationList(User& user)
    {
        QStringList names;
        for (int i = 0; i < listBox(user.form(), "ListBox1")->count(); ++i)
            names << listBox(user.form(), "ListBox1")->item(i)->text();
        return names;
    }
};

TEST_F(Chat, TwoInstancesChatBothWaysAsTheWorkedExampleShows)
{
    open(*alice, "BOB");
    EXPECT_EQ(view(*alice), "|>-<|");
    EXPECT_EQ(field(alice->form(), "Edit2")->text(), "BOB");
    EXPECT_TRUE(button(alice->form(), "Send")->isEnabled());
    send(*alice, "halo");
    EXPECT_EQ(field(alice->form(), "Edit1")->text(), "");
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\nhalo\r\n");

    // BOB's poll opens a conversation for the new sender, unselected and not shown.
    bob->form().TimerTimer();
    EXPECT_EQ(readBytes(inboxFile(1)), "");
    EXPECT_EQ(conversationList(*bob), QStringList{"ALICE"});
    EXPECT_EQ(listBox(bob->form(), "ListBox1")->currentRow(), -1);
    EXPECT_EQ(view(*bob), "");
    EXPECT_EQ(transcriptOf(*bob, "ALICE"), "|<->|ALICE]\"halo\"");

    open(*bob, "ALICE");
    EXPECT_EQ(view(*bob), "|<->|ALICE]\"halo\"\n");
    send(*bob, "buzz!!!");
    EXPECT_EQ(view(*bob), "|<->|ALICE]\"halo\"\nBOB] \"buzz!!!\"");

    alice->form().TimerTimer();
    EXPECT_EQ(view(*alice), "|>-<|\nALICE] \"halo\"\nBOB] \"buzz!!!\"");
    EXPECT_EQ(transcriptOf(*alice, "BOB"), "|>-<|       |>-<|ALICE]\"halo\"       |<->|BOB]\"buzz!!!\"");
    // Switching away and back shows the transcript, and a line break after it.
    choose(*alice, 0);
    EXPECT_EQ(view(*alice), "|>-<|       |>-<|ALICE]\"halo\"       |<->|BOB]\"buzz!!!\"\n");
    EXPECT_TRUE(alice->takeBoxes().empty());
    EXPECT_TRUE(bob->takeBoxes().empty());
}

// A transcript far longer than one of the view's paragraphs: switching to it shows it whole, as
// one line, and the lines that follow still go on lines of their own.
TEST_F(Chat, ALongConversationIsShownWholeAndTakesNewLines)
{
    open(*alice, "BOB");
    std::string records;
    for (int i = 0; i < 6000; ++i)
        records += "BOB\r\nline " + std::to_string(i) + " of many\r\n";
    writeBytes(inboxFile(0), records);
    alice->form().TimerTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alice->messenger().inbound().busy(); }, 20000));
    const std::string transcript = transcriptOf(*alice, "BOB");
    ASSERT_GT(transcript.size(), static_cast<std::size_t>(2 * limits::kParagraphChars));

    choose(*alice, 0);
    EXPECT_EQ(view(*alice).toStdString(), transcript + "\n");
    EXPECT_GT(control<ConversationView>(alice->form(), "Memo1")->document()->blockCount(), 3);

    writeBytes(inboxFile(0), "BOB\r\nand one more\r\n");
    alice->form().TimerTimer();
    EXPECT_EQ(view(*alice).toStdString(), transcript + "\nBOB] \"and one more\"");
    EXPECT_TRUE(alice->takeBoxes().empty());
}

TEST_F(Chat, ReceivedLinesMoveTheSelectionAndTheMenuHeaderButNeverTheCurrentConversation)
{
    writeBytes(directoryFile(), "ALICE\r\nBOB\r\nCAROL\r\n");
    writeBytes(inboxFile(2), "");
    click(button(alice->form(), "Button20"));
    open(*alice, "BOB");
    open(*alice, "CAROL");
    alice->form().TimerTimer();
    EXPECT_EQ(menuItem(alice->form(), "hoho1")->text(), "CAROL menu:");
    // A line from another open conversation, then one from a new sender: which lines the view
    // shows and where the selection goes are the rules of Conversations, tested there.
    store::appendRecord(folder, 0, "BOB", "psst", store::Wait::none());
    store::appendRecord(folder, 0, "DAVE", "new", store::Wait::none());
    alice->form().TimerTimer();
    EXPECT_EQ(field(alice->form(), "Edit2")->text(), "CAROL");
    EXPECT_EQ(view(*alice), "|>-<|");
    EXPECT_EQ(conversationList(*alice), (QStringList{"BOB", "CAROL", "DAVE"}));
    EXPECT_EQ(listBox(alice->form(), "ListBox1")->currentRow(), -1);
    alice->form().TimerTimer();
    EXPECT_TRUE(menuItem(alice->form(), "hoho1")->isSeparator());

    // Send still writes to the current peer and selects that conversation again.
    store::appendRecord(folder, 0, "BOB", "again", store::Wait::none());
    alice->form().TimerTimer();
    EXPECT_EQ(listBox(alice->form(), "ListBox1")->currentRow(), 0);
    send(*alice, "to carol");
    EXPECT_EQ(listBox(alice->form(), "ListBox1")->currentRow(), 1);
    EXPECT_EQ(readBytes(inboxFile(2)), "ALICE\r\nto carol\r\n");
}

TEST_F(Chat, CloseTakesTheSelectedConversationAndEndsTheCurrentOne)
{
    menuItem(alice->form(), "Close1")->trigger();
    ASSERT_EQ(alice->dialogs.shown.size(), 1u);
    EXPECT_EQ(alice->dialogs.shown[0].text, "Sellect IM that you want to close");
    EXPECT_EQ(alice->dialogs.shown[0].title, "beuh!");
    alice->takeBoxes();

    open(*alice, "BOB");
    open(*alice, "ALICE");  // a conversation with oneself
    store::appendRecord(folder, 0, "BOB", "psst", store::Wait::none());
    alice->form().TimerTimer();  // selects BOB's
    field(alice->form(), "Edit1")->setText("half typed");
    menuItem(alice->form(), "Close1")->trigger();
    EXPECT_EQ(conversationList(*alice), QStringList{"ALICE"});
    EXPECT_EQ(view(*alice), "");
    EXPECT_EQ(field(alice->form(), "Edit2")->text(), "");
    EXPECT_FALSE(button(alice->form(), "Send")->isEnabled());
    EXPECT_EQ(field(alice->form(), "Edit1")->text(), "half typed");
    EXPECT_TRUE(alice->takeBoxes().empty());
}

// A line break pasted into the message field, in any of its forms, shows and goes out as one blank.
TEST_F(Chat, APastedLineBreakGoesOutAsOneBlank)
{
    open(*alice, "BOB");
    for (const char* pasted : {"one\r\ntwo", "one\ntwo", "one\rtwo"}) {
        QApplication::clipboard()->setText(QString::fromLatin1(pasted));
        field(alice->form(), "Edit1")->clear();
        field(alice->form(), "Edit1")->paste();
        EXPECT_EQ(field(alice->form(), "Edit1")->text(), "one two") << "the field shows what goes out";
        click(button(alice->form(), "Send"));
        EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\none two\r\n") << pasted;
        writeBytes(inboxFile(1), "");
    }
}

// Whether the field draws any text in the red of the marks.
bool showsRed(QWidget* field)
{
    const QImage image = field->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    }
    return false;
}

// Characters the files cannot hold are marked in the field and named below it before anything
// is sent; the sign-in name field does the same.
TEST_F(Chat, CharactersThatWouldArriveAsQuestionMarksAreMarkedBeforeSending)
{
    alice->form().show();
    for (auto [field, note] : {std::pair{field(alice->form(), "Edit1"), label(alice->form(), "edit1Note")},
                               std::pair{field(alice->form(), "nama1"), label(alice->form(), "nama1Note")}}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setText(QString::fromUtf8("\u0416\u0416 ok \U0001F600"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !note->isHidden(); }));
        EXPECT_EQ(note->text(), QString::fromUtf8("\u0416 \U0001F600 would arrive as \"?\""));
        EXPECT_TRUE(showsRed(field));
        field->setText(QStringLiteral("JOS\u00c9 is fine"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return note->isHidden(); }));
        EXPECT_FALSE(showsRed(field));
    }
}

// A long line is marked where the field shows it: at its end as pasted, and at its start once the
// cursor goes there.
TEST_F(Chat, TheMarksFollowTheCursorThroughALongLine)
{
    alice->form().show();
    QLineEdit* message = field(alice->form(), "Edit1");
    const QString lacking = QString::fromUtf8("\u0416");
    message->setText(lacking + QString(30000, QLatin1Char('a')) + lacking);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label(alice->form(), "edit1Note")->isHidden(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsRed(message); })) << "at the end";
    message->setCursorPosition(15000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsRed(message); })) << "in the middle, nothing to mark";
    message->home(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsRed(message); })) << "at the start";
}

TEST_F(Chat, ALineToOneselfComesBackAsAReceivedLine)
{
    open(*alice, "ALICE");
    send(*alice, "note");
    alice->form().TimerTimer();
    EXPECT_EQ(view(*alice), "|>-<|\nALICE] \"note\"\nALICE] \"note\"");
    EXPECT_EQ(transcriptOf(*alice, "ALICE"), "|>-<|       |>-<|ALICE]\"note\"       |<->|ALICE]\"note\"");
}

TEST_F(Chat, SendToSomeoneOfflineWarnsAndWritesNothing)
{
    open(*alice, "BOB");
    bob->form().close();  // BOB signs out; ALICE's list is refreshed
    click(button(alice->form(), "Button20"));
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> send;
    };
    // With no current conversation Send is greyed: only another command sends then, to the
    // current conversation's peer as Send would.
    const Case cases[] = {
        {"peer signed out", [] {}, [&] { send(*alice, "anyone?"); }},
        {"no current conversation",
         [&] {
             listBox(alice->form(), "ListBox1")->setCurrentRow(0);
             menuItem(alice->form(), "Close1")->trigger();
             EXPECT_FALSE(button(alice->form(), "Send")->isEnabled());
         },
         [&] {
             field(alice->form(), "Edit1")->setText("anyone?");
             Messenger& messenger = alice->messenger();
             messenger.sendLine(messenger.conversations().current(), "anyone?", {});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        c.send();
        ASSERT_EQ(alice->dialogs.shown.size(), 1u);
        EXPECT_EQ(alice->dialogs.shown[0].text, "Hey! Do not trying to send message to an offline user");
        EXPECT_EQ(alice->dialogs.shown[0].title, "Beuh!");
        EXPECT_EQ(field(alice->form(), "Edit1")->text(), "anyone?");
        EXPECT_EQ(control<OnlineListView>(alice->form(), "combobox1")->currentRow(), -1);
        EXPECT_EQ(readBytes(inboxFile(1)), "");
        alice->takeBoxes();
    }
}

// The list is seconds old when BOB leaves and CAROL signs in on his slot: the line is not CAROL's
// to read, and ALICE is told BOB is offline as if her list had shown it.
TEST_F(Chat, ALineForSomeoneGoneSinceTheListWasReadReachesNobody)
{
    open(*alice, "BOB");
    bob->form().close();
    const auto carol = store::signIn(folder, "CAROL", store::Wait::none());
    ASSERT_EQ(carol.slot, 1);
    send(*alice, "for bob only");
    ASSERT_EQ(alice->dialogs.shown.size(), 1u);
    EXPECT_EQ(alice->dialogs.shown[0].text, "Hey! Do not trying to send message to an offline user");
    EXPECT_EQ(field(alice->form(), "Edit1")->text(), "for bob only");
    EXPECT_EQ(transcriptOf(*alice, "BOB"), "|>-<|");
    EXPECT_EQ(readBytes(inboxFile(1)), "");
}

TEST_F(Chat, ASendThatCannotBeWrittenLeavesEverythingAsItWas)
{
    open(*alice, "BOB");
    std::filesystem::remove(inboxFile(1));
    send(*alice, "lost?");
    ASSERT_EQ(alice->dialogs.shown.size(), 1u);
    EXPECT_EQ(alice->dialogs.shown[0].text, cannotOpen(inboxFile(1)));
    EXPECT_EQ(field(alice->form(), "Edit1")->text(), "lost?");
    EXPECT_EQ(view(*alice), "|>-<|");
    EXPECT_EQ(transcriptOf(*alice, "BOB"), "|>-<|");
    EXPECT_FALSE(std::filesystem::exists(inboxFile(1)));
}

TEST_F(Chat, WhatIsTypedOrReceivedNeverForgesARecordOrAppearsCut)
{
    open(*alice, "BOB");
    // Pasted line breaks: one record, on one line.
    send(*alice, "line one\nBOB\r\n=y accept");
    send(*alice, "");
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\nline one BOB =y accept\r\nALICE\r\n\r\n");
    bob->form().TimerTimer();
    open(*bob, "ALICE");
    EXPECT_EQ(transcriptOf(*bob, "ALICE"), "|<->|ALICE]\"line one BOB =y accept\"       |<->|ALICE]\"\"");

    // A record cut short by a sender that died, and game records: none of it is shown.
    writeBytes(inboxFile(1), "ALICE\r\n=5\r\nALICE\r\n=dor!\r\nALICE\r\nhalf a li");
    bob->form().TimerTimer();
    EXPECT_EQ(view(*bob), "|<->|ALICE]\"line one BOB =y accept\"       |<->|ALICE]\"\"\n");
    EXPECT_EQ(conversationList(*bob), QStringList{"ALICE"});
    EXPECT_EQ(readBytes(inboxFile(1)), "");

    // An unpaired last line is a sender cut off before its line: dropped, not shown as empty.
    writeBytes(inboxFile(1), "ALICE\r\nwhole\r\nCAROL\r\n");
    bob->form().TimerTimer();
    EXPECT_EQ(conversationList(*bob), QStringList{"ALICE"});
    EXPECT_EQ(view(*bob), "|<->|ALICE]\"line one BOB =y accept\"       |<->|ALICE]\"\"\nALICE] \"whole\"");
}

}  // namespace
}  // namespace xuma::testing
