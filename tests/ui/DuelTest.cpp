// Two instances in one process play whole duels through the shared folder: the handshake, the
// hiding positions, the shots, the animation and the outcome lines, and how a duel ends when one
// side leaves it; ticks called by hand.
#include "SharedFolder.h"

#include "DuelWindowControls.h"
#include "Unit2.h"
#include "Unit3.h"
#include "DuelSession.h"

#include <functional>

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace xuma::testing {
namespace {

class Duel : public AliceAndBobTest {
protected:
    // ALICE invites BOB, who has his switch on and accepts: both battle windows open.
    void agree() { agreeOnADuel(*alice, *bob); }
    static void poll(User& user) { user.form().TimerTimer(); }
    // The battle window's tick until the shooting phase opens.
    static void openShooting(User& user) { user.instance->form3().Timer1Timer(); }
    // The scope window's ticks: the animation, then the outcome ticks.
    static void animate(User& user, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            user.instance->form2().Timer1Timer();
    }
    static void decide(User& user, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            user.instance->form2().Timer2Timer();
    }
    static bool endsWith(const std::string& text, const std::string& tail)
    {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }
};

TEST_F(Duel, BothMissThenAliceHitsAndTheOutcomeLinesReachBothConversations)
{
    agree();
    TForm3& aliceBattle = alice->instance->form3();
    TForm3& bobBattle = bob->instance->form3();
    hideAtWindow(aliceBattle, 5);
    hideAtWindow(bobBattle, 7);
    poll(*alice);
    poll(*bob);
    openShooting(*alice);
    openShooting(*bob);

    // First volley: both miss.
    shootAtWindow(aliceBattle, 1);
    shootAtWindow(bobBattle, 1);
    poll(*alice);
    poll(*bob);
    animate(*alice, 1);  // "nihil"
    animate(*bob, 1);
    decide(*alice, 1);
    decide(*bob, 1);
    EXPECT_TRUE(aliceBattle.isVisible());
    EXPECT_TRUE(bobBattle.isVisible());
    EXPECT_FALSE(shootingButton(aliceBattle, 1)->isVisibleTo(&aliceBattle));

    // Second volley: ALICE hits window 7, BOB misses window 2.
    shootAtWindow(aliceBattle, 7);
    shootAtWindow(bobBattle, 2);
    poll(*alice);
    poll(*bob);
    animate(*alice, 2);
    animate(*bob, 1);
    decide(*alice, 1);
    decide(*bob, 2);
    poll(*alice);
    poll(*bob);

    EXPECT_TRUE(endsWith(transcriptOf(*alice, "BOB"), "|>-<|ALICE]\"I win\"       |<->|BOB]\"I lose\""))
        << transcriptOf(*alice, "BOB");
    EXPECT_TRUE(endsWith(transcriptOf(*bob, "ALICE"), "|>-<|BOB]\"I lose\"       |<->|ALICE]\"I win\""))
        << transcriptOf(*bob, "ALICE");
    for (User* user : {alice.get(), bob.get()}) {
        EXPECT_FALSE(user->instance->form3().isVisible());
        EXPECT_FALSE(user->instance->form2().isVisible());
        // The switch is open again, still "OFF".
        EXPECT_TRUE(control<QGroupBox>(user->form(), "RadioGroup1")->isEnabledTo(panel(user->form(), "Panel2")));
        EXPECT_TRUE(radioButton(user->form(), "gameOff")->isChecked());
    }
    // The outcome never touched what the users were typing.
    EXPECT_EQ(field(alice->form(), "Edit1")->text(), "");
}

TEST_F(Duel, BothHitIsARoundDrawAndASecondDuelStartsFresh)
{
    for (int duel = 0; duel < 2; ++duel) {
        SCOPED_TRACE(duel);
        agree();
        TForm3& aliceBattle = alice->instance->form3();
        TForm3& bobBattle = bob->instance->form3();
        EXPECT_TRUE(shootingButton(aliceBattle, 9)->isVisibleTo(&aliceBattle));  // all shooting buttons back
        hideAtWindow(aliceBattle, 3);
        hideAtWindow(bobBattle, 1);
        poll(*alice);
        poll(*bob);
        openShooting(*alice);
        openShooting(*bob);
        shootAtWindow(aliceBattle, 1);
        shootAtWindow(bobBattle, 3);
        poll(*alice);
        poll(*bob);
        animate(*alice, 2);
        animate(*bob, 2);
        decide(*alice, 2);
        decide(*bob, 2);
        poll(*alice);
        poll(*bob);
        EXPECT_TRUE(endsWith(transcriptOf(*alice, "BOB"), "|>-<|ALICE]\"round draw\"       |<->|BOB]\"round draw\""))
            << transcriptOf(*alice, "BOB");
        EXPECT_FALSE(aliceBattle.isVisible());
    }
}

const std::string kRefusalRecord = "I can not play with you\r\n";

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ALICE, BOB and CAROL on one folder; a duel is left half-way, and the other side must be freed.
class LeavingADuel : public ThreeUsersTest {
protected:
    // Both hide and the shooting phase opens on both sides.
    static void reachShooting(User& one, User& other)
    {
        click(button(one.instance->form3(), "Button14"));
        click(button(other.instance->form3(), "Button18"));
        for (User* user : {&one, &other})
            user->form().TimerTimer();
        for (User* user : {&one, &other}) {
            user->instance->form3().Timer1Timer();
            ASSERT_EQ(user->instance->messenger().duel().duel().phase(), xuma::Duel::Phase::Shooting);
        }
    }

    // Nothing of a duel shows or ticks, and the switch may be turned again.
    static void expectFreed(User& user)
    {
        TForm1& f = user.form();
        TForm2& scope = user.instance->form2();
        TForm3& battle = user.instance->form3();
        EXPECT_FALSE(user.instance->messenger().duel().duel().underWay());
        EXPECT_TRUE(battle.isHidden());
        EXPECT_TRUE(scope.isHidden());
        for (const QTimer* ticking : {timer(battle, "Timer1"), timer(scope, "Timer1"), timer(scope, "Timer2")})
            EXPECT_FALSE(ticking->isActive())
                << ticking->parent()->objectName().toStdString() << "." << ticking->objectName().toStdString();
        EXPECT_TRUE(control<QGroupBox>(f, "RadioGroup1")->isEnabledTo(panel(f, "Panel2")));
        EXPECT_FALSE(user.messenger().duel().handshake().dueling());
    }
};

// The one who leaves sends the refusal, which every copy takes from its game peer; the other is
// freed at its next poll and can accept the next invitation at once.
TEST_F(LeavingADuel, WhoeverLeavesTellsTheOtherWhoIsFreedAndCanPlayAgain)
{
    const struct {
        const char* way;
        User* leaver;
        User* other;
        std::function<void(User&)> leave;
        User* nextInviter;  // of the other, once freed
    } cases[] = {
        {"closing the battle window", alice.get(), bob.get(), [](User& u) { u.instance->form3().close(); },
         alice.get()},
        {"closing the scope window while the shot is out", bob.get(), alice.get(),
         [](User& u) {
             click(button(u.instance->form3(), "Button1"));
             u.instance->form2().Timer1Timer();
             u.instance->form2().close();
         },
         bob.get()},
        {"inviting someone else", alice.get(), bob.get(),
         [](User& u) {
             TForm1& f = u.form();
             doubleClickOnline(f, shownOnlineList(f).indexOf("CAROL"));
             menuItem(f, "Playgame1")->trigger();
         },
         alice.get()},
        {"ending the program", alice.get(), bob.get(), [](User& u) { u.form().close(); }, carol.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        agreeOnADuel(*c.leaver, *c.other);
        reachShooting(*c.leaver, *c.other);

        c.leave(*c.leaver);
        expectFreed(*c.leaver);
        const std::string leaverName = c.leaver->form().ownNameBytes();
        EXPECT_TRUE(endsWith(transcriptOf(*c.leaver, c.other->form().ownNameBytes()), "       *** you left the duel"))
            << "the one who leaves sees it too: " << transcriptOf(*c.leaver, c.other->form().ownNameBytes());
        const std::string otherInbox = inboxFile(c.other->form().ownSlot());
        EXPECT_TRUE(endsWith(readBytes(otherInbox), leaverName + "\r\n" + kRefusalRecord)) << readBytes(otherInbox);

        c.other->form().TimerTimer();
        expectFreed(*c.other);
        EXPECT_TRUE(
            endsWith(transcriptOf(*c.other, leaverName), "|<->|" + leaverName + "]\"I can not play with you\""));
        for (User* user : {c.leaver, c.other}) {
            for (const ShownBox& box : user->takeBoxes())
                EXPECT_EQ(box.text, "nihil") << "no warning, no error";
        }

        agreeOnADuel(*c.nextInviter, *c.other);
        c.nextInviter->instance->form3().close();
        c.other->form().TimerTimer();
    }
    EXPECT_TRUE(alice->ended);
}

// A game peer who vanished from the online list, by a crash and a reset, or whose copy is gone
// without a word, ends the duel at the next refresh: one line says so on this side, and nothing
// is written anywhere.
TEST_F(LeavingADuel, AGamePeerWhoIsNoLongerListedEndsTheDuelAtTheNextRefresh)
{
    agreeOnADuel(*alice, *bob);
    reachShooting(*alice, *bob);
    click(button(bob->instance->form3(), "Button1"));  // BOB's shot is out, waiting for ALICE's
    bob->form().TimerTimer();
    writeBytes(directoryFile(), "\r\nBOB\r\nCAROL\r\n");
    const std::string aliceInbox = readBytes(inboxFile(0));

    click(button(bob->form(), "Button20"));
    expectFreed(*bob);
    const std::string left = "       *** ALICE left the duel";
    EXPECT_TRUE(endsWith(transcriptOf(*bob, "ALICE"), left)) << transcriptOf(*bob, "ALICE");
    click(button(bob->form(), "Button20"));
    const std::string transcript = transcriptOf(*bob, "ALICE");
    EXPECT_EQ(transcript.find(left), transcript.rfind(left)) << "said once";
    EXPECT_EQ(readBytes(inboxFile(0)), aliceInbox);
    EXPECT_TRUE(bob->takeBoxes().empty());
}

// A game peer whose copy died (killed, a lost computer) says nothing and stays listed; its
// liveness byte is free, and the refresh that finds it so ends the duel here.
TEST_F(LeavingADuel, AGamePeerWhoseCopyDiedEndsTheDuelAtTheNextRefresh)
{
    agreeOnADuel(*alice, *bob);
    reachShooting(*alice, *bob);
    alice.reset();  // no sign-out, no refusal
    ASSERT_EQ(readBytes(directoryFile()), "ALICE\r\nBOB\r\nCAROL\r\n");
    bob->form().Timer1Timer();
    expectFreed(*bob);
    EXPECT_FALSE(shownRunning(bob->form(), 0));
    EXPECT_TRUE(endsWith(transcriptOf(*bob, "ALICE"), "       *** ALICE left the duel")) << transcriptOf(*bob, "ALICE");
    EXPECT_TRUE(bob->takeBoxes().empty());
}

}  // namespace
}  // namespace xuma::testing
