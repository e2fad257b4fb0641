// The duel's rules without a window: the volleys and their outcomes tick by tick, and what a
// duel that ended leaves for the next one.
#include "Duel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using xuma::Duel;

namespace {

// A duel in the shooting phase: this side hides at window 5, the opponent at window 7.
Duel shooting()
{
    // The order matters: start, the own choice, the opponent's position, then a positionTick that
    // finds both in. The tick in between must return false, or the phase would move on with one
    // position missing.
    Duel duel;
    duel.start();
    EXPECT_EQ(duel.choosePosition(5), "=5");
    EXPECT_FALSE(duel.positionTick()) << "the opponent's position is not in yet";
    duel.opponentPositionReceived('7');
    EXPECT_TRUE(duel.positionTick());
    EXPECT_EQ(duel.phase(), Duel::Phase::Shooting);
    return duel;
}

// What the scope window's ticks show, in order, until nothing is under way any more.
std::vector<std::string> animate(Duel& duel)
{
    std::vector<std::string> shown;
    // Five ticks are a cap against a duel that never goes quiet; the longest sequence expected
    // here is two, and the None after it ends the loop.
    for (int tick = 0; tick < 5; ++tick) {
        switch (duel.animationTick()) {
        case Duel::Animation::None:
            return shown;
        case Duel::Animation::OpponentHit:
            shown.push_back("opponent hit");
            break;
        case Duel::Animation::HitShown:
            shown.push_back("hit shown");
            break;
        case Duel::Animation::Nihil:
            shown.push_back("nihil");
            // The tick just reports the nihil; closing it is a separate call, made here in place
            // of the window.
            duel.nihilClosed();
            break;
        }
    }
    return shown;
}

std::vector<std::string> awaitOutcome(Duel& duel)
{
    std::vector<std::string> decided;
    for (int tick = 0; tick < 5; ++tick) {
        const Duel::Outcome outcome = duel.outcomeTick();
        switch (outcome.kind) {
        case Duel::Outcome::Kind::Wait:
            decided.push_back("wait");
            break;
        case Duel::Outcome::Kind::OwnSniperHit:
            decided.push_back("own sniper hit");
            break;
        case Duel::Outcome::Kind::NextVolley:
            decided.push_back("next volley");
            return decided;
        case Duel::Outcome::Kind::Ended:
            decided.push_back(outcome.line);
            return decided;
        }
    }
    return decided;
}

enum class Arrives {
    BeforeTheOwnShot,
    AfterTheAnimation
};

// The animation follows from shotAt alone, the outcome from shotAt and opponentHit together.
struct Volley {
    const char* name;
    int shotAt;  // the opponent hides at 7
    bool opponentHit;
    Arrives arrives;
    std::vector<std::string> animation;
    std::vector<std::string> outcome;  // tick by tick, once the result is in
};

class DuelVolleys : public ::testing::TestWithParam<Volley> {};

TEST_P(DuelVolleys, AreDecidedByBothShotsOnceTheOwnIsShown)
{
    const Volley& v = GetParam();
    Duel duel = shooting();
    // An early result has to be kept through the own shot and its animation: it is not delivered
    // again, and the outcome must then come without a wait.
    if (v.arrives == Arrives::BeforeTheOwnShot)
        duel.shotResultReceived(v.opponentHit);
    const auto shot = duel.shoot(v.shotAt);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(duel.payloadOf(*shot), v.shotAt == 7 ? "=dor!" : "=miss!");
    EXPECT_TRUE(duel.shotUnderWay());
    EXPECT_EQ(animate(duel), v.animation);
    if (v.arrives == Arrives::AfterTheAnimation) {
        // Five waits because awaitOutcome gives up after five ticks. Ticking without a result must
        // use nothing up, since the real outcome is still expected below.
        EXPECT_EQ(awaitOutcome(duel), std::vector<std::string>(5, "wait")) << "no result, no end";
        duel.shotResultReceived(v.opponentHit);
    }
    EXPECT_EQ(awaitOutcome(duel), v.outcome);
    EXPECT_EQ(duel.underWay(), v.outcome.back() == "next volley");
}

const Volley kVolleys[] = {
    {"BothMiss", 1, false, Arrives::AfterTheAnimation, {"nihil"}, {"next volley"}},
    {"OnlyTheOwnShotHits", 7, false, Arrives::AfterTheAnimation, {"opponent hit", "hit shown"}, {"I win"}},
    {"OnlyTheOpponentsShotHits", 1, true, Arrives::AfterTheAnimation, {"nihil"}, {"own sniper hit", "I lose"}},
    {"BothHit", 7, true, Arrives::AfterTheAnimation, {"opponent hit", "hit shown"}, {"own sniper hit", "round draw"}},
    {"AMissThatCameFirstWaitsForTheOwnShot",
     7,
     false,
     Arrives::BeforeTheOwnShot,
     {"opponent hit", "hit shown"},
     {"I win"}},
    {"AHitThatCameFirstWaitsForTheOwnShot",
     2,
     true,
     Arrives::BeforeTheOwnShot,
     {"nihil"},
     {"own sniper hit", "I lose"}},
};
// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(DuelRules, DuelVolleys, ::testing::ValuesIn(kVolleys),
                         [](const auto& info) { return std::string(info.param.name); });

// Two results of one volley before the first is taken: the later decides.
TEST(DuelRules, OnlyTheLatestResultCounts)
{
    const struct {
        const char* what;
        bool first, later;
        std::vector<std::string> outcome;
    } cases[] = {
        {"hit, then miss", true, false, {"next volley"}},
        {"miss, then hit", false, true, {"own sniper hit", "I lose"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Duel duel = shooting();
        // Window 1 is a miss, so the opponent's result alone decides between the next volley and a
        // loss.
        duel.shoot(1);
        animate(duel);
        duel.shotResultReceived(c.first);
        duel.shotResultReceived(c.later);
        EXPECT_EQ(awaitOutcome(duel), c.outcome);
    }
}

TEST(DuelRules, EachWindowIsShotAtOnce)
{
    Duel duel = shooting();
    duel.shoot(1);
    animate(duel);
    duel.shotResultReceived(false);
    // The next volley has to be open before the repeat is tried; otherwise the refusal below could
    // come from the limit of one shot per volley and not from window 1 being used.
    EXPECT_EQ(awaitOutcome(duel), std::vector<std::string>{"next volley"});

    EXPECT_FALSE(duel.shoot(1).has_value()) << "window 1 was shot at in this duel";
    EXPECT_TRUE(duel.shotAt(1));
    ASSERT_TRUE(duel.shoot(3).has_value());
    EXPECT_FALSE(duel.shoot(4).has_value()) << "one shot per volley";
}

TEST(DuelRules, NothingHappensOutsideItsPhase)
{
    Duel duel;
    EXPECT_FALSE(duel.choosePosition(5).has_value()) << "no duel";
    duel.opponentPositionReceived('3');
    duel.shotResultReceived(true);
    EXPECT_FALSE(duel.opponentPosition().has_value());
    EXPECT_EQ(duel.opponentResult(), Duel::Shot::None);

    duel.start();
    EXPECT_FALSE(duel.shoot(3).has_value()) << "not before both positions are known";
    EXPECT_EQ(duel.choosePosition(0), std::nullopt);
    duel.choosePosition(2);
    EXPECT_FALSE(duel.choosePosition(3).has_value()) << "the camp is chosen once";
    duel.opponentPositionReceived('x');  // not a window: kept, and nothing hits it
    duel.positionTick();
    // Each volley is played to its end, because a second shot in the same volley would be refused.
    // As 'x' matches no window, even the last one left must be a miss.
    for (int window = 1; window <= Duel::kWindows; ++window) {
        ASSERT_EQ(duel.shoot(window), Duel::Shot::Miss) << window;
        animate(duel);
        duel.shotResultReceived(false);
        awaitOutcome(duel);
    }
}

// However a duel ended, won, lost, or left half-way with a result waiting, the next one knows
// nothing of it.
TEST(DuelRules, ANewDuelStartsFromNothing)
{
    const struct {
        const char* how;
        int shotAt;
        bool opponentHit;
        bool leaveMidShot;
    } earlier[] = {{"won", 7, false, false}, {"lost", 1, true, false}, {"left", 7, true, true}};
    for (const auto& e : earlier) {
        SCOPED_TRACE(e.how);
        Duel duel = shooting();
        const unsigned first = duel.number();
        duel.shoot(e.shotAt);
        duel.shotResultReceived(e.opponentHit);
        if (e.leaveMidShot) {
            // One tick takes "opponent hit" and leaves "hit shown" still to come, with the
            // opponent's result not yet used when the duel is left.
            duel.animationTick();
            EXPECT_TRUE(duel.leave());
        } else {
            animate(duel);
            awaitOutcome(duel);
        }
        EXPECT_FALSE(duel.underWay());
        EXPECT_FALSE(duel.leave()) << "nothing left to leave";

        duel.start();
        EXPECT_EQ(duel.number(), first + 1);
        EXPECT_EQ(duel.phase(), Duel::Phase::Choosing);
        EXPECT_FALSE(duel.opponentPosition().has_value());
        EXPECT_EQ(duel.opponentResult(), Duel::Shot::None);
        // These are the leftovers that could leak: the window already shot at, the second half of
        // a hit's animation, and a waiting result, which would show as something other than Wait.
        EXPECT_FALSE(duel.shotAt(e.shotAt));
        EXPECT_EQ(duel.animationTick(), Duel::Animation::None);
        EXPECT_EQ(duel.outcomeTick().kind, Duel::Outcome::Kind::Wait);
    }
}

}  // namespace
