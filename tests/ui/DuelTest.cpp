// Two instances in one process play whole duels through the shared folder: the handshake, the
// hiding positions, the shots, the animation and the outcome lines, ticks called by hand.
#include "SharedFolder.h"

#include "Unit2.h"
#include "Unit3.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace xuma::testing {
namespace {

class Duel : public AliceAndBobTest {
protected:
    // ALICE invites BOB, who has his switch on and accepts: both battle windows open.
    void agree()
    {
        TForm1& a = alice->form();
        a.combobox1->setCurrentRow(a.onlineList().indexOf("BOB"));
        a.combobox1DblClick();
        a.Playgame1Click();
        bob->form().gameOn->setChecked(true);
        bob->form().TimerTimer();
        bob->form().Button2Click();
        alice->form().TimerTimer();
        ASSERT_TRUE(alice->instance->form3().isVisible());
        ASSERT_TRUE(bob->instance->form3().isVisible());
    }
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
    aliceBattle.Button14Click();  // hides at window 5
    bobBattle.Button18Click();    // hides at window 7
    poll(*alice);
    poll(*bob);
    openShooting(*alice);
    openShooting(*bob);

    // First volley: both miss.
    aliceBattle.Button1Click();
    bobBattle.Button1Click();
    poll(*alice);
    poll(*bob);
    animate(*alice, 1);  // "nihil"
    animate(*bob, 1);
    decide(*alice, 1);
    decide(*bob, 1);
    EXPECT_TRUE(aliceBattle.isVisible());
    EXPECT_TRUE(bobBattle.isVisible());
    EXPECT_FALSE(aliceBattle.shooting[0]->isVisibleTo(&aliceBattle));

    // Second volley: ALICE hits window 7, BOB misses window 2.
    aliceBattle.Button7Click();
    bobBattle.Button2Click();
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
        EXPECT_TRUE(user->form().RadioGroup1->isEnabledTo(user->form().Panel2));
        EXPECT_TRUE(user->form().gameOff->isChecked());
    }
    // The outcome never touched what the users were typing.
    EXPECT_EQ(alice->form().Edit1->text(), "");
}

TEST_F(Duel, BothHitIsARoundDrawAndASecondDuelStartsFresh)
{
    for (int duel = 0; duel < 2; ++duel) {
        SCOPED_TRACE(duel);
        agree();
        TForm3& aliceBattle = alice->instance->form3();
        TForm3& bobBattle = bob->instance->form3();
        EXPECT_TRUE(aliceBattle.shooting[8]->isVisibleTo(&aliceBattle));  // all shooting buttons back
        aliceBattle.Button10Click();  // hides at window 3
        bobBattle.Button12Click();    // hides at window 1
        poll(*alice);
        poll(*bob);
        openShooting(*alice);
        openShooting(*bob);
        aliceBattle.Button1Click();
        bobBattle.Button3Click();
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

} // namespace
} // namespace xuma::testing
