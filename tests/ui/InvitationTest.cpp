// Two and three instances in one process agree on a duel through the shared folder: invite,
// accept, reject, and the records that must change nothing because of who sent them or when.
#include "SharedFolder.h"
#include "ConversationView.h"

#include "store/Inbox.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>

#include <filesystem>
#include <map>
#include <ostream>

namespace xuma::testing {
namespace {

const std::string kInvitation = "Hi! I want to play game with u. so, please turn your game invitation on.";
const QString kOffline = QStringLiteral("Hey! Do not trying to send message to an offline user");

class Invitation : public ThreeUsersTest {
protected:
    void SetUp() override
    {
        ThreeUsersTest::SetUp();
        for (User* user : {alice.get(), bob.get(), carol.get()})
            starts.emplace(user, std::make_unique<QSignalSpy>(&user->messenger().duel(), &DuelSession::started));
    }

    // A double-click on the name in the online list, then "Play game".
    static void invite(User& user, const QString& name)
    {
        const int row = shownOnlineList(user.form()).indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        doubleClickOnline(user.form(), row);
        menuItem(user.form(), "Playgame1")->trigger();
    }
    static void switchOn(User& user) { radioButton(user.form(), "gameOn")->setChecked(true); }

    // The handshake's state as the user sees it, and the game peer.
    struct Seen {
        bool on;
        bool switchEnabled;
        bool banner;
        bool mainPanelEnabled;
        QString gamePeer;
        bool operator==(const Seen&) const = default;
        friend void PrintTo(const Seen& s, std::ostream* os)
        {
            *os << (s.on ? "ON" : "OFF") << (s.switchEnabled ? " enabled" : " disabled")
                << (s.banner ? ", banner up" : ", no banner")
                << (s.mainPanelEnabled ? ", main panel enabled" : ", main panel disabled") << ", game peer \""
                << s.gamePeer.toStdString() << '"';
        }
    };
    static Seen seen(User& user)
    {
        TForm1& f = user.form();
        EXPECT_NE(radioButton(f, "gameOn")->isChecked(), radioButton(f, "gameOff")->isChecked());
        // The switch's own flag: a disabled main panel greys it too, and lets go of it again.
        return {radioButton(f, "gameOn")->isChecked(),
                control<QGroupBox>(f, "RadioGroup1")->isEnabledTo(panel(f, "Panel2")), !panel(f, "Panel1")->isHidden(),
                panel(f, "Panel2")->isEnabled(),
                QString::fromStdString(user.messenger().duel().handshake().gamePeer())};
    }
    int duelsStarted(User& user) { return static_cast<int>(starts.at(&user)->count()); }

    std::map<User*, std::unique_ptr<QSignalSpy>> starts;
};

TEST_F(Invitation, AnAcceptedInvitationStartsTheDuelOnBothSides)
{
    switchOn(*bob);
    invite(*alice, "BOB");
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\n" + kInvitation + "\r\n");
    EXPECT_EQ(seen(*alice), (Seen{false, true, false, true, "BOB"}));
    // Nothing of it in the own view.
    EXPECT_EQ(control<ConversationView>(alice->form(), "Memo1")->toPlainText(), "|>-<|");

    bob->form().TimerTimer();
    EXPECT_EQ(seen(*bob), (Seen{false, true, true, false, "ALICE"}));
    EXPECT_EQ(label(bob->form(), "labelinvit")->text(), "ALICE invited you to play game.");
    EXPECT_EQ(transcriptOf(*bob, "ALICE"), "|<->|ALICE]\"<game invitation>\"");
    EXPECT_EQ(duelsStarted(*bob), 0);

    click(button(bob->form(), "Button2"));
    EXPECT_EQ(readBytes(inboxFile(0)), "BOB\r\n=y accept\r\n");
    EXPECT_EQ(seen(*bob), (Seen{false, false, false, true, "ALICE"}));
    EXPECT_EQ(duelsStarted(*bob), 1);
    EXPECT_EQ(duelsStarted(*alice), 0);

    alice->form().TimerTimer();
    EXPECT_EQ(seen(*alice), (Seen{false, false, false, true, "BOB"}));
    EXPECT_EQ(duelsStarted(*alice), 1);
    EXPECT_EQ(transcriptOf(*alice, "BOB"), "|>-<|");  // the acceptance shows nowhere
    EXPECT_EQ(control<ConversationView>(alice->form(), "Memo1")->toPlainText(), "|>-<|");
    EXPECT_EQ(duelsStarted(*bob), 1);
    for (User* user : {alice.get(), bob.get()})
        EXPECT_TRUE(user->takeBoxes().empty());
}

TEST_F(Invitation, AfterADuelTheSwitchIsEnabledAgainStillOffAndASecondDuelStartsAgain)
{
    switchOn(*bob);
    invite(*alice, "BOB");
    bob->form().TimerTimer();
    click(button(bob->form(), "Button2"));
    alice->form().TimerTimer();

    decideADuel(*alice, *bob);
    for (User* user : {alice.get(), bob.get()}) {
        EXPECT_EQ(seen(*user).on, false);
        EXPECT_EQ(seen(*user).switchEnabled, true);
    }
    // The roles the other way round, without a refusal in between.
    switchOn(*alice);
    invite(*bob, "ALICE");
    alice->form().TimerTimer();
    EXPECT_EQ(label(alice->form(), "labelinvit")->text(), "BOB invited you to play game.");
    click(button(alice->form(), "Button2"));
    bob->form().TimerTimer();
    EXPECT_EQ(duelsStarted(*alice), 2);
    EXPECT_EQ(duelsStarted(*bob), 2);
    EXPECT_EQ(seen(*alice), (Seen{false, false, false, true, "BOB"}));
    EXPECT_EQ(seen(*bob), (Seen{false, false, false, true, "ALICE"}));
}

// After an earlier duel between the two, which ALICE left on the camp choice: its end has freed
// both switches, and the refusal leaves the inviter's free and "OFF".
TEST_F(Invitation, ARejectedInvitationReopensTheInviteeAndReachesTheInviterAsAChatLine)
{
    agreeOnADuel(*alice, *bob);
    alice->instance->form3().close();
    bob->form().TimerTimer();
    for (auto& [user, started] : starts)
        started->clear();

    switchOn(*bob);
    invite(*alice, "BOB");
    bob->form().TimerTimer();
    click(button(bob->form(), "Button4"));
    EXPECT_EQ(readBytes(inboxFile(0)), "BOB\r\nI can not play with you\r\n");
    EXPECT_EQ(seen(*bob), (Seen{true, true, false, true, "ALICE"}));

    alice->form().TimerTimer();
    EXPECT_EQ(seen(*alice), (Seen{false, true, false, true, "BOB"}));
    // Switching back to BOB's conversation showed its transcript, with the line of the duel she left.
    EXPECT_EQ(control<ConversationView>(alice->form(), "Memo1")->toPlainText(),
              "|>-<|       *** you left the duel\nBOB] \"I can not play with you\"");
    for (User* user : {alice.get(), bob.get()}) {
        EXPECT_EQ(duelsStarted(*user), 0);
        EXPECT_TRUE(user->takeBoxes().empty());
    }
}

// A refusal from someone who is not the game peer is a chat line as well.
TEST_F(Invitation, AnInvitationWhileTheSwitchIsOffIsOnlyAChatLineAndStaysSo)
{
    invite(*alice, "BOB");
    store::appendRecord(folder, 1, "ALICE", "I can not play with you", store::Wait::none());
    bob->form().TimerTimer();
    EXPECT_EQ(seen(*bob), (Seen{false, true, false, true, ""}));
    EXPECT_EQ(transcriptOf(*bob, "ALICE"),
              "|<->|ALICE]\"" + kInvitation + "\"       |<->|ALICE]\"I can not play with you\"");
    // Turning the switch on afterwards brings no banner; the next invitation does.
    switchOn(*bob);
    bob->form().TimerTimer();
    EXPECT_TRUE(panel(bob->form(), "Panel1")->isHidden());
    invite(*alice, "BOB");
    bob->form().TimerTimer();
    EXPECT_EQ(seen(*bob), (Seen{false, true, true, false, "ALICE"}));
}

TEST_F(Invitation, FurtherInvitationsWhileTheBannerIsUpAreChatLinesAndLeaveItWithTheFirst)
{
    switchOn(*bob);
    invite(*alice, "BOB");
    invite(*carol, "BOB");
    invite(*alice, "BOB");
    bob->form().TimerTimer();  // all three in one drain, in file order
    EXPECT_EQ(seen(*bob), (Seen{false, true, true, false, "ALICE"}));
    EXPECT_EQ(label(bob->form(), "labelinvit")->text(), "ALICE invited you to play game.");
    EXPECT_EQ(transcriptOf(*bob, "ALICE"), "|<->|ALICE]\"<game invitation>\"       |<->|ALICE]\"" + kInvitation + "\"");
    EXPECT_EQ(transcriptOf(*bob, "CAROL"), "|<->|CAROL]\"" + kInvitation + "\"");
}

// Only the game peer's acceptance or refusal counts; a refusal from anyone is still a chat line.
TEST_F(Invitation, AnAnswerFromSomeoneWhoIsNotTheGamePeerChangesNothing)
{
    struct Case {
        const char* what;
        std::string payload;
        std::string transcript;  // of the conversation with CAROL afterwards
    };
    const Case cases[] = {
        {"acceptance", "=y accept", "<no conversation>"},
        {"refusal", "I can not play with you", "|<->|CAROL]\"I can not play with you\""},
    };
    agreeOnADuel(*alice, *bob);  // with BOB as the game peer, and the switch locked meanwhile
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen before = seen(*alice);
        store::appendRecord(folder, 0, "CAROL", c.payload, store::Wait::none());
        alice->form().TimerTimer();
        EXPECT_EQ(seen(*alice), before);
        EXPECT_EQ(duelsStarted(*alice), 1);
        EXPECT_TRUE(alice->messenger().duel().handshake().dueling());
        EXPECT_TRUE(alice->instance->form3().isVisible());
        EXPECT_EQ(transcriptOf(*alice, "CAROL"), c.transcript);
    }
}

TEST_F(Invitation, InvitingAgainRePointsTheGamePeerSoTheFirstInviteesAcceptanceOpensNothing)
{
    switchOn(*bob);
    invite(*alice, "BOB");
    invite(*alice, "CAROL");
    EXPECT_EQ(seen(*alice).gamePeer, "CAROL");
    bob->form().TimerTimer();
    click(button(bob->form(), "Button2"));
    EXPECT_EQ(duelsStarted(*bob), 1);  // BOB's side starts and waits for ALICE
    alice->form().TimerTimer();
    EXPECT_EQ(duelsStarted(*alice), 0);
    EXPECT_EQ(seen(*alice), (Seen{false, true, false, true, "CAROL"}));
    // The game peer's acceptance counts, whatever the letter case of its sender line.
    store::appendRecord(folder, 0, "carol", "=y accept", store::Wait::none());
    alice->form().TimerTimer();
    EXPECT_EQ(duelsStarted(*alice), 1);
}

TEST_F(Invitation, InvitingWithNoCurrentConversationSetsAnEmptyGamePeerAndSendsNothing)
{
    invite(*alice, "BOB");
    listBox(alice->form(), "ListBox1")->setCurrentRow(0);
    menuItem(alice->form(), "Close1")->trigger();
    menuItem(alice->form(), "Playgame1")->trigger();
    EXPECT_EQ(seen(*alice).gamePeer, "");
    const auto boxes = alice->takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kOffline);
    EXPECT_EQ(boxes[0].title, "Beuh!");
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\n" + kInvitation + "\r\n");  // the first one only
}

// An answer to an inviter who has signed out since still closes the banner: the warning, and
// the rest of the command.
TEST_F(Invitation, AnAnswerToAnInviterWhoHasGoneStillClosesTheBanner)
{
    struct Case {
        const char* what;
        const char* answer;  // the banner's button
        Seen after;
        int duels;
    };
    const Case cases[] = {
        {"Reject", "Button4", {true, true, false, true, "ALICE"}, 0},
        {"Accept", "Button2", {false, false, false, true, "ALICE"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        starts.at(bob.get())->clear();
        switchOn(*bob);
        invite(*alice, "BOB");
        bob->form().TimerTimer();
        EXPECT_TRUE(button(bob->form(), "Button2")->isEnabled());  // also on the banner after an answer
        writeBytes(directoryFile(), "\r\nBOB\r\nCAROL\r\n");
        click(button(bob->form(), "Button20"));
        click(button(bob->form(), c.answer));
        const auto boxes = bob->takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kOffline);
        EXPECT_EQ(seen(*bob), c.after);
        EXPECT_EQ(duelsStarted(*bob), c.duels);
        EXPECT_EQ(readBytes(inboxFile(0)), "");
        writeBytes(directoryFile(), "ALICE\r\nBOB\r\nCAROL\r\n");
        click(button(bob->form(), "Button20"));
    }
}

// A record that cannot be written leaves the banner up, so the user can answer again.
TEST_F(Invitation, AnAnswerThatCannotBeWrittenLeavesTheBannerUp)
{
    for (const char* answer : {"Button4", "Button2"}) {  // Accept locks the switch
        switchOn(*bob);
        invite(*alice, "BOB");
        bob->form().TimerTimer();
        std::filesystem::remove(inboxFile(0));
        click(button(bob->form(), answer));
        const auto boxes = bob->takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, cannotOpen(inboxFile(0)));
        EXPECT_EQ(seen(*bob), (Seen{false, true, true, false, "ALICE"}));
        EXPECT_TRUE(button(bob->form(), "Button2")->isEnabled());
        EXPECT_TRUE(button(bob->form(), "Button4")->isEnabled());
        EXPECT_EQ(duelsStarted(*bob), 0);
        // Answered again once the inbox is back: the banner goes.
        writeBytes(inboxFile(0), "");
        click(button(bob->form(), answer));
        EXPECT_TRUE(panel(bob->form(), "Panel1")->isHidden());
        EXPECT_TRUE(bob->takeBoxes().empty());
        starts.at(bob.get())->clear();
        writeBytes(inboxFile(0), "");
    }
}

// The payloads are compared whole, whoever typed them: lines typed as the program's own texts
// act as they do.
TEST_F(Invitation, LinesTypedAsTheHandshakesTextsActAsTheHandshake)
{
    switchOn(*bob);
    const int row = shownOnlineList(alice->form()).indexOf("BOB");
    doubleClickOnline(alice->form(), row);
    auto type = [&](const std::string& text) {
        field(alice->form(), "Edit1")->setText(QString::fromStdString(text));
        click(button(alice->form(), "Send"));
        bob->form().TimerTimer();
    };
    type(kInvitation);
    EXPECT_EQ(seen(*bob), (Seen{false, true, true, false, "ALICE"}));
    EXPECT_EQ(seen(*alice).gamePeer, "");  // a typed invitation is not an invite on this side
    // The game peer's acceptance starts the duel whatever the banner shows; the banner stays.
    type("=y accept");
    EXPECT_EQ(seen(*bob), (Seen{false, false, true, false, "ALICE"}));
    EXPECT_EQ(duelsStarted(*bob), 1);
    type("I can not play with you");
    EXPECT_EQ(seen(*bob), (Seen{false, true, true, false, "ALICE"}));
    EXPECT_EQ(transcriptOf(*bob, "ALICE"),
              "|<->|ALICE]\"<game invitation>\"       |<->|ALICE]\"I can not play with you\"");
}

// The invitation's chat line brings a hidden window back, with the banner up; a long name is cut
// as the lists cut it, and by the banner's one-line label, which keeps its size. The game peer is
// the whole name.
TEST_F(Invitation, AnInvitationBringsAHiddenWindowBackWithTheBanner)
{
    TForm1& form = alice->form();
    form.show();
    form.hide();
    switchOn(*alice);
    const std::string longName(1 << 20, 'Z');
    const QSize labelSize = label(form, "labelinvit")->size();
    store::appendRecord(folder, 0, longName, kInvitation, store::Wait::none());
    form.TimerTimer();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(panel(form, "Panel1")->isVisible());
    EXPECT_EQ(label(form, "labelinvit")->text(), QString::fromStdString(std::string(limits::kShownNameLength, 'Z')) +
                                                     QChar(0x2026) + " invited you to play game.");
    EXPECT_EQ(label(form, "labelinvit")->size(), labelSize);
    EXPECT_FALSE(label(form, "labelinvit")->wordWrap());
    EXPECT_EQ(seen(*alice).gamePeer, QString::fromStdString(longName));
}

// On the real share thread an answer takes a while when the inbox is busy; a second click in the
// meantime must not send a second answer.
TEST_F(Invitation, AClickWhileTheAnswerIsWithTheShareSendsNothingMore)
{
    User dave;
    dave.instance =
        std::make_unique<Instance>(folder, dave.dialogs, QStringLiteral("xuma"), Instance::FileWork::OnShareThread);
    dave.signIn("DAVE");
    QTRY_VERIFY(dave.form().signedIn());
    QSignalSpy started(&dave.messenger().duel(), &DuelSession::started);
    switchOn(dave);
    click(button(alice->form(), "Button20"));
    invite(*alice, "DAVE");
    dave.form().TimerTimer();
    QTRY_VERIFY(!panel(dave.form(), "Panel1")->isHidden());
    click(button(dave.form(), "Button20"));
    QTRY_VERIFY(shownOnlineList(dave.form()).contains("ALICE"));
    // ALICE's own poll would take the answer out of her inbox before it is read here.
    control<QTimer>(alice->form(), "Timer")->stop();
    {
        HeldLock busy(inboxFile(0));  // ALICE's inbox, held as another sender would
        button(dave.form(), "Button2")->click();
        EXPECT_FALSE(button(dave.form(), "Button2")->isEnabled());
        button(dave.form(), "Button2")->click();
        button(dave.form(), "Button4")->click();
    }
    QTRY_VERIFY(panel(dave.form(), "Panel1")->isHidden());
    EXPECT_EQ(readBytes(inboxFile(0)), "DAVE\r\n=y accept\r\n");
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(dave.takeBoxes().empty());
}

}  // namespace
}  // namespace xuma::testing
