#pragma once
// One duel as this side plays it, without any window: the camp choice, the shots, the
// animation of the own shot, the opponent's result and the outcome. The battle window and the
// scope window show what it reports and hand it their clicks and ticks through DuelSession,
// which also carries the records to and from the game peer.
#include <optional>
#include <string>
#include <string_view>

namespace xuma {

class Duel {
public:
    enum class Phase {
        None,              // no duel on this side: before the first one, or once it has ended
        Choosing,          // the camp choice is open
        AwaitingPosition,  // the own position is sent; shooting opens at a tick once the opponent's is in
        Shooting,          // a shot may be fired at any window not shot at yet
        Animating,         // the own shot is being shown
        AwaitingResult,    // the own shot is shown; the opponent's result of this volley decides
        OwnSniperHit,      // the opponent's hit is shown; the next tick ends the duel
    };
    enum class Shot {
        None,
        Miss,
        Hit
    };

    // What one tick of the shot's animation shows.
    enum class Animation {
        None,         // no animation under way
        OpponentHit,  // first tick of a hit: the opponent is hit
        HitShown,     // second tick of a hit: the animation is over, the own shot remembered as a hit
        Nihil,        // a miss: the "nihil" box, then nihilClosed()
    };

    // What one tick of the wait for the opponent's result decides.
    struct Outcome {
        enum class Kind {
            Wait,          // no result yet
            OwnSniperHit,  // the opponent hit: shown now, decided at the next tick
            NextVolley,    // both missed: the battle window again
            Ended,         // the duel is over on this side; the line goes to the game peer
        } kind = Kind::Wait;
        std::string line;  // "I win", "I lose" or "round draw" when ended
    };

    static constexpr int kWindows = 9;

    // A new duel from nothing: nothing of an earlier one counts.
    void start();
    // Ends the duel on this side, however far it has got; false when none was under way.
    bool leave();

    // The camp choice: the payload to send ("=" and the window number as seen from outside),
    // or nothing when no choice is open.
    std::optional<std::string> choosePosition(int window);
    // The opponent's hiding place, one character as it came; only the latest counts.
    void opponentPositionReceived(char window);
    // A tick of the wait for the positions: true when it opens the shooting phase.
    bool positionTick();

    // A shot at a window (1 ... 9) of the opponent's building, or nothing when no shot may be
    // fired there now.
    std::optional<Shot> shoot(int window);
    static std::string_view payloadOf(Shot shot);
    bool shotAt(int window) const;

    Animation animationTick();
    // The "nihil" box of a miss has been closed.
    void nihilClosed();

    // The opponent's result of the current volley; only the latest counts until it is taken.
    void shotResultReceived(bool hit);
    Outcome outcomeTick();

    Phase phase() const { return phase_; }
    bool underWay() const { return phase_ != Phase::None; }
    // The own shot is out and the battle window is away until its volley is over.
    bool shotUnderWay() const;
    // Counts duels, so a step that waited (in a box) can tell that its duel has ended meanwhile.
    unsigned number() const { return number_; }
    std::optional<char> opponentPosition() const { return opponentPosition_; }
    Shot ownShot() const { return ownShot_; }
    Shot opponentResult() const { return opponentResult_; }

private:
    Outcome end(std::string line);

    Phase phase_ = Phase::None;
    unsigned number_ = 0;
    std::optional<char> opponentPosition_;
    bool shotAt_[kWindows] = {};
    Shot ownShot_ = Shot::None;
    bool opponentHitShown_ = false;  // the hit's first animation tick has been
    Shot opponentResult_ = Shot::None;
};

}  // namespace xuma
