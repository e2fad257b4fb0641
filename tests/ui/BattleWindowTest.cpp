// The battle window on its own, with a real scope window: the camp choice, the moment the
// shooting phase opens, the shots, and how a duel ends and a new one begins.
#include "Controls.h"
#include "DuelSide.h"
#include "DuelWindowControls.h"
#include "Pictures.h"
#include "RecordingDialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace xuma::testing {
namespace {

class BattleWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        wireDuelWindows(scope, battle);
        side.startDuel();
    }

    QPushButton* position(const char* name) { return button(battle, name); }
    // The own position is chosen and sent; the opponent's is awaited.
    bool waitingForOpponent() const { return duel.duel().phase() == xuma::Duel::Phase::AwaitingPosition; }

    // The pointer moving over a control, as the window system reports it.
    static void pointerOver(QWidget* control)
    {
        const QPointF inside(5, 5);
        QMouseEvent move(QEvent::MouseMove, inside, control->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(control, &move);
    }

    std::string lastMove() const { return side.lastSent(); }

    // The shot just fired is shown, and the opponent's hit decides the duel.
    void decide()
    {
        while (timer(scope, "Timer1")->isActive())
            scope.Timer1Timer();
        duel.receivedShotResult(true);
        while (timer(scope, "Timer2")->isActive())
            scope.Timer2Timer();
        ASSERT_FALSE(duel.duel().underWay());
    }

    // Both positions known and the tick has come: the outside view is uncovered.
    void reachShooting(char opponentPosition)
    {
        click(position("Button14"));
        duel.receivedOpponentPosition(opponentPosition);
        battle.Timer1Timer();
        ASSERT_TRUE(panel(battle, "Panel1")->isHidden());
    }

    RecordingDialogs dialogs;
    DuelSide side{dialogs};
    DuelSession& duel = side.duel;
    TForm2& scope = side.scope;
    TForm3& battle = side.battle;
    QSignalSpy left{&duel, &DuelSession::calledOff};
};

// The inside view is the mirror of the outside one: each position sends the number the
// opponent sees its window by, and the marker stands in that window.
TEST_F(BattleWindow, EachPositionSendsItsWindowAsSeenFromOutside)
{
    const struct {
        const char* button;
        const char* sends;
        QPoint marker;
    } cases[] = {
        {"Button10", "=3", {64, 64}},  {"Button11", "=2", {288, 64}},  {"Button12", "=1", {512, 64}},
        {"Button13", "=6", {64, 216}}, {"Button14", "=5", {288, 216}}, {"Button15", "=4", {512, 216}},
        {"Button16", "=9", {64, 360}}, {"Button17", "=8", {288, 360}}, {"Button18", "=7", {512, 360}},
    };
    for (const auto& c : cases) {
        side.startDuel();
        QPushButton* chosen = position(c.button);
        pointerOver(chosen);
        EXPECT_EQ(label(battle, "Image3")->pos(), c.marker) << c.button;
        click(chosen);
        EXPECT_EQ(lastMove(), c.sends) << c.button;
        EXPECT_TRUE(waitingForOpponent()) << c.button;
    }
}

// The top-left hiding place, sent to the opponent, is hit by the opponent's top-right button.
TEST_F(BattleWindow, TheMirroredPositionIsHitFromOutside)
{
    RecordingDialogs otherDialogs;
    DuelSide other{otherDialogs};
    other.startDuel();

    click(position("Button10"));  // top left, from inside
    other.duel.receivedOpponentPosition(lastMove().at(1));
    hideAtWindow(other.battle, 1);
    other.battle.Timer1Timer();
    shootAtWindow(other.battle, 3);  // top right, from outside
    EXPECT_EQ(other.lastSent(), "=dor!");
}

TEST_F(BattleWindow, AShotIsTestedAgainstTheOpponentsPosition)
{
    const struct {
        char opponentAt;
        int shotAt;
        const char* sends;
    } cases[] = {
        {'7', 7, "=dor!"},
        {'7', 9, "=miss!"},
        {'7', 1, "=miss!"},
        {'x', 5, "=miss!"},  // not a window: stored all the same, and nothing hits it
    };
    for (const auto& c : cases) {
        side.startDuel();
        reachShooting(c.opponentAt);
        QPushButton* shot = shootingButton(battle, c.shotAt);
        click(shot);
        EXPECT_EQ(lastMove(), c.sends) << c.opponentAt << " shot at " << c.shotAt;
        EXPECT_TRUE(shot->isHidden()) << "a window is shot at once per duel";
        EXPECT_TRUE(battle.isHidden()) << "the scope window shows the shot";
        EXPECT_TRUE(timer(scope, "Timer1")->isActive()) << "the shot's animation runs";
        EXPECT_EQ(label(scope, "Image4")->isHidden(), lastMove() == "=miss!") << "opponent in the crosshairs";
        timer(scope, "Timer1")->stop();
    }
}

// Whichever comes first, the own choice or the opponent's position, the shooting phase opens
// only at the first tick once both are known.
TEST_F(BattleWindow, ShootingOpensOnceBothPositionsAreKnown)
{
    for (const bool ownFirst : {true, false}) {
        side.startDuel();
        if (ownFirst)
            hideAtWindow(battle, 9);
        else
            duel.receivedOpponentPosition('2');
        battle.Timer1Timer();
        EXPECT_FALSE(panel(battle, "Panel1")->isHidden()) << "own first: " << ownFirst;

        if (ownFirst)
            duel.receivedOpponentPosition('2');
        else
            hideAtWindow(battle, 9);
        EXPECT_FALSE(panel(battle, "Panel1")->isHidden()) << "the record never opens it, only the tick";
        EXPECT_TRUE(timer(battle, "Timer1")->isActive());
        battle.Timer1Timer();
        EXPECT_TRUE(panel(battle, "Panel1")->isHidden()) << "own first: " << ownFirst;
        EXPECT_FALSE(waitingForOpponent());
        EXPECT_FALSE(timer(battle, "Timer1")->isActive());
    }
}

// The opponent may never answer: the user can still leave, and nothing of the duel ticks on.
TEST_F(BattleWindow, ClosingWhileWaitingEndsTheDuelOnThisSide)
{
    hideAtWindow(battle, 3);
    ASSERT_TRUE(waitingForOpponent());
    ASSERT_TRUE(battle.isEnabled()) << "the close box must answer";
    duel.receivedOpponentPosition('4');  // arrived, not yet ticked
    timer(scope, "Timer1")->start();
    timer(scope, "Timer2")->start();

    EXPECT_TRUE(battle.close());

    EXPECT_EQ(left.count(), 1);
    EXPECT_TRUE(battle.isHidden());
    EXPECT_TRUE(scope.isHidden());
    EXPECT_FALSE(timer(battle, "Timer1")->isActive());
    EXPECT_FALSE(timer(scope, "Timer1")->isActive());
    EXPECT_FALSE(timer(scope, "Timer2")->isActive());
    EXPECT_FALSE(duel.duel().underWay());
    EXPECT_EQ(lastMove(), "I can not play with you") << "the game peer is told";

    battle.showWindow();
    battle.close();
    EXPECT_EQ(left.count(), 1) << "no duel to leave any more";
}

// After a volley without a hit the scope window brings the battle back as it was; a decided duel
// closes it.
TEST_F(BattleWindow, TheScopeWindowBringsItBackOrADecidedDuelClosesIt)
{
    reachShooting('1');
    shootAtWindow(battle, 2);
    ASSERT_TRUE(battle.isHidden());

    emit scope.battleWindowToShowAgain();
    EXPECT_TRUE(battle.isVisible());
    EXPECT_TRUE(panel(battle, "Panel1")->isHidden()) << "still shooting";
    EXPECT_TRUE(shootingButton(battle, 2)->isHidden());

    shootAtWindow(battle, 1);
    decide();
    EXPECT_TRUE(battle.isHidden());
    EXPECT_TRUE(scope.isHidden());
    EXPECT_FALSE(duel.duel().underWay());
    EXPECT_EQ(left.count(), 0) << "a duel that was decided is not left";
}

// A second duel in one run knows nothing of the first: camp choice again, every window to shoot
// at, and no stale position that could open the shooting phase before this opponent's arrives.
TEST_F(BattleWindow, ANewDuelStartsFromTheCampChoice)
{
    reachShooting('6');
    shootAtWindow(battle, 6);
    emit scope.battleWindowToShowAgain();
    shootAtWindow(battle, 9);
    decide();
    duel.receivedOpponentPosition('3');  // a late record of the old duel

    side.startDuel();

    EXPECT_TRUE(battle.isVisible());
    EXPECT_FALSE(panel(battle, "Panel1")->isHidden());
    EXPECT_FALSE(waitingForOpponent());
    for (int window = 1; window <= 9; ++window)
        EXPECT_FALSE(shootingButton(battle, window)->isHidden()) << window;
    EXPECT_FALSE(duel.duel().opponentPosition().has_value());
    EXPECT_FALSE(timer(battle, "Timer1")->isActive());
    EXPECT_GT(label(battle, "Image3")->y(), battle.height()) << "the marker waits below the window again";

    hideAtWindow(battle, 1);
    battle.Timer1Timer();
    EXPECT_FALSE(panel(battle, "Panel1")->isHidden()) << "the old position must not open this duel";
}

// Input is off while the opponent's position is awaited; the inside view and the marker look
// as they did.
TEST_F(BattleWindow, TheInsideViewKeepsItsPicturesWhileWaiting)
{
    QPushButton* chosen = position("Button14");
    pointerOver(chosen);
    const QImage inside = label(battle, "Image2")->grab().toImage();
    const QImage marker = label(battle, "Image3")->grab().toImage();
    EXPECT_EQ(inside, picture(Picture::InsideView).toImage().convertToFormat(inside.format()));
    click(chosen);
    ASSERT_TRUE(waitingForOpponent());
    ASSERT_FALSE(label(battle, "Image2")->isEnabled());
    EXPECT_EQ(label(battle, "Image2")->grab().toImage(), inside);
    EXPECT_EQ(label(battle, "Image3")->grab().toImage(), marker);
}

// The own sniper rises to aim while the pointer rests on a shooting button.
TEST_F(BattleWindow, PointerOnAShootingButtonRaisesTheSniper)
{
    reachShooting('5');
    QLabel* aiming = label(scope, "Image3");
    pointerOver(shootingButton(battle, 5));
    EXPECT_FALSE(aiming->isHidden());
    pointerOver(label(battle, "Image1"));
    EXPECT_TRUE(aiming->isHidden());
}

}  // namespace
}  // namespace xuma::testing
