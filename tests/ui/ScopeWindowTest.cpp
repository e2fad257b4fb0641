// The scope window: each shot animated, the opponent's result awaited, the duel decided.
// Ticks are called directly; the battle window's part is played by the fixture. What decides a
// volley is the duel's rule (DuelRulesTest); here each way the window takes an outcome.
#include "DuelSide.h"
#include "DuelWindowControls.h"
#include "RecordingDialogs.h"

#include <QLabel>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

using xuma::Duel;
using xuma::DuelSession;
using xuma::TForm2;
using xuma::testing::DuelSide;
using xuma::testing::label;
using xuma::testing::RecordingDialogs;
using xuma::testing::timer;

namespace {

const QString Hit = QStringLiteral("You shooted your opponent");

// Boxes that also run something while the box would be open, as the program's other timers do.
class DialogsWithSomethingWhileOpen : public RecordingDialogs {
public:
    void warning(QWidget* parent, const QString& text, const QString& title) override
    {
        RecordingDialogs::warning(parent, text, title);
        if (whileOpen)
            whileOpen();
    }
    std::function<void()> whileOpen;
};

enum class Shot {
    Miss,
    Hit
};
enum class Result {
    None,
    Miss,
    Hit
};

class ScopeWindow : public ::testing::Test {
protected:
    ScopeWindow()
    {
        QObject::connect(&duel, &DuelSession::decided,
                         [this](const std::string& line) { log << QString::fromStdString(line) << "duel ended"; });
        QObject::connect(&duel, &DuelSession::calledOff, [this] { log << "left"; });
        QObject::connect(&form, &TForm2::battleWindowToShowAgain, [this] { log << "show battle window"; });
        newDuel();
    }

    // A duel in its shooting phase, the opponent hiding at window 1.
    void newDuel()
    {
        side.startDuel();
        duel.choosePosition(5);
        duel.receivedOpponentPosition('1');
        side.battle.Timer1Timer();
        ASSERT_EQ(duel.duel().phase(), Duel::Phase::Shooting);
        nextMiss = 2;
    }

    // A shooting button clicked in the battle window: a hit at window 1, a miss at a window not
    // shot at yet.
    void fire(Shot shot)
    {
        form.setAimingVisible(true);
        duel.shoot(shot == Shot::Hit ? 1 : nextMiss++);
        ASSERT_EQ(duel.duel().phase(), Duel::Phase::Animating);
    }

    // Ticks the timer until it stops, five ticks at most; returns how many it took.
    int tickUntilStopped(const char* timerName, void (TForm2::*tick)())
    {
        int ticks = 0;
        while (timer(form, timerName)->isActive() && ticks < 5) {
            (form.*tick)();
            ++ticks;
        }
        return ticks;
    }

    // Ticks Timer1 until the animation hands over to Timer2.
    int animate() { return tickUntilStopped("Timer1", &TForm2::Timer1Timer); }

    void receive(Result result)
    {
        if (result != Result::None)
            duel.receivedShotResult(result == Result::Hit);
    }

    int awaitOutcome() { return tickUntilStopped("Timer2", &TForm2::Timer2Timer); }

    void playVolley(Shot shot, Result result)
    {
        fire(shot);
        animate();
        receive(result);
        awaitOutcome();
    }

    // The topmost picture at a point of the client area, by name.
    QString topAt(int x, int y) const
    {
        const QWidget* child = form.childAt(x, y);
        return child != nullptr ? child->objectName() : QString();
    }

    DialogsWithSomethingWhileOpen dialogs;
    DuelSide side{dialogs};
    DuelSession& duel = side.duel;
    TForm2& form = side.scope;
    QStringList log;
    int nextMiss = 2;
};

TEST_F(ScopeWindow, StartsHiddenAsASmallToolWindowShowingOnlyTheCrouchingSniper)
{
    EXPECT_TRUE(form.isHidden());
    EXPECT_EQ(form.windowTitle(), "Sniping");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(form.size(), QSize(198, 196));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    // The background picture covers the whole client area, corners included.
    for (const QPoint corner : {QPoint(0, 0), QPoint(197, 0), QPoint(0, 195), QPoint(197, 195)})
        EXPECT_EQ(topAt(corner.x(), corner.y()), "Image2");
    EXPECT_FALSE(timer(form, "Timer1")->isActive());
    EXPECT_FALSE(timer(form, "Timer2")->isActive());
    EXPECT_EQ(timer(form, "Timer1")->interval(), 1000);
    EXPECT_EQ(timer(form, "Timer2")->interval(), 1000);
    EXPECT_EQ(duel.duel().opponentResult(), Duel::Shot::None);
}

TEST_F(ScopeWindow, PicturesLieWhereTheyCoverWhatTheyMust)
{
    EXPECT_EQ(label(form, "Image1")->geometry(), QRect(0, 0, 200, 200));
    EXPECT_EQ(label(form, "Image2")->geometry(), QRect(-2, -4, 200, 200));
    EXPECT_EQ(label(form, "Image3")->geometry(), QRect(63, 96, 83, 100));
    EXPECT_EQ(label(form, "Image4")->geometry(), QRect(48, 54, 103, 146));
    EXPECT_EQ(label(form, "Image5")->geometry(), label(form, "Image4")->geometry());
    EXPECT_EQ(label(form, "Image6")->geometry(), QRect(47, 40, 121, 156));
}

TEST_F(ScopeWindow, AHitShowsTheOpponentThenTheHitThenHandsOverWithTheCaptionChanged)
{
    fire(Shot::Hit);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(topAt(100, 100), "Image4");  // the opponent in the crosshairs, over the scope view
    EXPECT_EQ(topAt(5, 5), "Image1");      // the scope view covers all the rest

    form.Timer1Timer();
    EXPECT_EQ(topAt(100, 100), "Image5");
    EXPECT_TRUE(timer(form, "Timer1")->isActive());
    EXPECT_FALSE(timer(form, "Timer2")->isActive());
    EXPECT_EQ(form.windowTitle(), "Sniping");

    form.Timer1Timer();
    EXPECT_FALSE(timer(form, "Timer1")->isActive());
    EXPECT_TRUE(timer(form, "Timer2")->isActive());
    EXPECT_EQ(form.windowTitle(), Hit);
    EXPECT_EQ(topAt(100, 150), "Image3");  // back to the sniper aiming at his window
    EXPECT_EQ(topAt(5, 5), "Image2");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ScopeWindow, AMissShowsNihilOnceWithTheAnimationOffAndTheScopeViewUntilItCloses)
{
    bool timer1OnWhileOpen = true;
    QString topWhileOpen;
    dialogs.whileOpen = [&] {
        timer1OnWhileOpen = timer(form, "Timer1")->isActive();
        topWhileOpen = topAt(100, 100);
    };

    fire(Shot::Miss);
    EXPECT_EQ(animate(), 1);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, xuma::testing::ShownBox::Kind::Warning);
    EXPECT_EQ(dialogs.shown[0].text, "nihil");
    EXPECT_EQ(dialogs.shown[0].title, "nihil");
    EXPECT_FALSE(timer1OnWhileOpen);
    EXPECT_EQ(topWhileOpen, "Image1");
    EXPECT_EQ(topAt(100, 100), "Image3");
    EXPECT_TRUE(timer(form, "Timer2")->isActive());
    EXPECT_EQ(form.windowTitle(), "Sniping");

    form.Timer2Timer();
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

// Both shots of one volley, with the opponent's result arriving after the own animation: one case
// for each way the window goes on, the next volley or the end.
struct Volley {
    const char* name;
    Shot own;
    Result opponent;
    QStringList outcome;
    int outcomeTicks;  // Timer2 ticks after the result arrived
};

class Volleys : public ScopeWindow, public ::testing::WithParamInterface<Volley> {};

TEST_P(Volleys, AreDecidedOnlyOnceTheOpponentsResultIsIn)
{
    const Volley& v = GetParam();
    fire(v.own);
    animate();

    // No result yet: the outcome waits, without end.
    for (int i = 0; i < 3; ++i)
        form.Timer2Timer();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(timer(form, "Timer2")->isActive());

    receive(v.opponent);
    EXPECT_EQ(awaitOutcome(), v.outcomeTicks);
    EXPECT_EQ(log, v.outcome);
    EXPECT_FALSE(timer(form, "Timer1")->isActive());
}

const Volley AllVolleys[] = {
    {"BothMiss", Shot::Miss, Result::Miss, {"show battle window"}, 1},
    {"OnlyTheOwnShotHits", Shot::Hit, Result::Miss, {"I win", "duel ended"}, 1},
};
INSTANTIATE_TEST_SUITE_P(ScopeWindow, Volleys, ::testing::ValuesIn(AllVolleys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScopeWindow, AfterBeingHitTheLineGoesOutOneTickAfterTheOwnHitPicture)
{
    fire(Shot::Hit);
    animate();
    receive(Result::Hit);

    form.Timer2Timer();
    EXPECT_EQ(topAt(100, 100), "Image6");
    EXPECT_TRUE(log.isEmpty());
    form.Timer2Timer();
    EXPECT_EQ(log, QStringList({"round draw", "duel ended"}));
}

TEST_F(ScopeWindow, AResultThatArrivesBeforeTheOwnShotWaitsForTheAnimation)
{
    receive(Result::Miss);
    fire(Shot::Hit);
    form.Timer1Timer();
    EXPECT_EQ(duel.duel().opponentResult(), Duel::Shot::Miss);
    EXPECT_TRUE(log.isEmpty());

    form.Timer1Timer();
    form.Timer2Timer();
    EXPECT_EQ(log, QStringList({"I win", "duel ended"}));
    EXPECT_EQ(duel.duel().opponentResult(), Duel::Shot::None);
}

TEST_F(ScopeWindow, AHitThatArrivesWhileNihilIsOpenIsShownAtTheNextTick)
{
    dialogs.whileOpen = [this] { receive(Result::Hit); };
    fire(Shot::Miss);
    animate();
    form.Timer2Timer();
    EXPECT_TRUE(log.isEmpty());
    form.Timer2Timer();
    EXPECT_EQ(log, QStringList({"I lose", "duel ended"}));
}

// Each way a duel can end leaves something behind that a new duel must not inherit.
struct EarlierDuel {
    const char* name;
    Shot own;
    Result opponent;
};

class AfterAnEarlierDuel : public ScopeWindow, public ::testing::WithParamInterface<EarlierDuel> {};

TEST_P(AfterAnEarlierDuel, ANewDuelStartsFresh)
{
    const EarlierDuel& d = GetParam();
    playVolley(d.own, d.opponent);
    ASSERT_FALSE(log.isEmpty());
    log.clear();

    newDuel();
    EXPECT_EQ(form.windowTitle(), "Sniping");
    EXPECT_EQ(duel.duel().opponentResult(), Duel::Shot::None);
    EXPECT_FALSE(timer(form, "Timer1")->isActive());
    EXPECT_FALSE(timer(form, "Timer2")->isActive());
    for (const char* image : {"Image1", "Image3", "Image4", "Image5", "Image6"})
        EXPECT_TRUE(label(form, image)->isHidden()) << image;
    EXPECT_FALSE(label(form, "Image2")->isHidden());

    // The first shot of the new duel, a miss: nothing is decided before the opponent's result,
    // and a missed result shows the battle window again instead of an old outcome.
    fire(Shot::Miss);
    animate();
    form.Timer2Timer();
    EXPECT_TRUE(log.isEmpty());
    receive(Result::Miss);
    form.Timer2Timer();
    EXPECT_EQ(log, QStringList({"show battle window"}));
}

const EarlierDuel AllEarlierDuels[] = {
    {"Lost", Shot::Miss, Result::Hit},
    {"Won", Shot::Hit, Result::Miss},
    {"Drawn", Shot::Hit, Result::Hit},
};
INSTANTIATE_TEST_SUITE_P(ScopeWindow, AfterAnEarlierDuel, ::testing::ValuesIn(AllEarlierDuels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScopeWindow, ANewDuelMidShotStopsTheAnimationAndLeavesNoResultBehind)
{
    fire(Shot::Hit);
    form.Timer1Timer();
    receive(Result::Hit);
    newDuel();
    EXPECT_FALSE(timer(form, "Timer1")->isActive());
    EXPECT_EQ(topAt(100, 100), "Image2");
    EXPECT_EQ(duel.duel().opponentResult(), Duel::Shot::None);
}

TEST_F(ScopeWindow, ANewDuelWhileNihilIsOpenIsNotTakenOverByTheOldShot)
{
    dialogs.whileOpen = [this] { newDuel(); };
    fire(Shot::Miss);
    form.Timer1Timer();
    EXPECT_FALSE(timer(form, "Timer2")->isActive());
    EXPECT_TRUE(log.isEmpty());
}

// While the shot is out the battle window is away, and this window's close box is the way
// out of the duel; while the battle window is up it only hides this one.
TEST_F(ScopeWindow, ItsCloseBoxLeavesTheDuelOnlyWhileTheShotIsOut)
{
    form.showWindow();
    form.close();
    EXPECT_TRUE(form.isHidden());
    EXPECT_TRUE(duel.duel().underWay());
    EXPECT_TRUE(log.isEmpty());

    const struct {
        const char* when;
        int animationTicks;
    } cases[] = {{"animating", 0}, {"waiting for the result", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        log.clear();
        fire(Shot::Miss);
        for (int i = 0; i < c.animationTicks; ++i)
            form.Timer1Timer();
        form.close();
        EXPECT_TRUE(form.isHidden());
        EXPECT_EQ(log, QStringList({"left"}));
        EXPECT_FALSE(duel.duel().underWay());
        EXPECT_FALSE(timer(form, "Timer1")->isActive());
        EXPECT_FALSE(timer(form, "Timer2")->isActive());
        receive(Result::Hit);
        form.Timer2Timer();
        EXPECT_EQ(log, QStringList({"left"})) << "nothing of the duel goes on";
        newDuel();
    }
}

}  // namespace
