#include "Duel.h"

#include "store/Payloads.h"

namespace xuma {

void Duel::start()
{
    const unsigned next = number_ + 1;
    *this = Duel();
    number_ = next;
    phase_ = Phase::Choosing;
}

bool Duel::leave()
{
    const bool wasUnderWay = underWay();
    phase_ = Phase::None;
    return wasUnderWay;
}

std::optional<std::string> Duel::choosePosition(int window)
{
    if (phase_ != Phase::Choosing || window < 1 || window > kWindows)
        return std::nullopt;
    phase_ = Phase::AwaitingPosition;
    return "=" + std::to_string(window);
}

// A position that is not a window is kept all the same: no shot hits it.
void Duel::opponentPositionReceived(char window)
{
    if (underWay())
        opponentPosition_ = window;
}

bool Duel::positionTick()
{
    if (phase_ != Phase::AwaitingPosition || !opponentPosition_)
        return false;
    phase_ = Phase::Shooting;
    return true;
}

std::optional<Duel::Shot> Duel::shoot(int window)
{
    if (phase_ != Phase::Shooting || window < 1 || window > kWindows || shotAt_[window - 1])
        return std::nullopt;
    shotAt_[window - 1] = true;
    ownShot_ = opponentPosition_ == static_cast<char>('0' + window) ? Shot::Hit : Shot::Miss;
    opponentHitShown_ = false;
    phase_ = Phase::Animating;
    return ownShot_;
}

std::string_view Duel::payloadOf(Shot shot)
{
    return shot == Shot::Hit ? store::kShotHit : store::kShotMiss;
}

bool Duel::shotAt(int window) const
{
    return window >= 1 && window <= kWindows && shotAt_[window - 1];
}

Duel::Animation Duel::animationTick()
{
    if (phase_ != Phase::Animating)
        return Animation::None;
    if (ownShot_ == Shot::Miss)
        return Animation::Nihil;
    if (!opponentHitShown_) {
        opponentHitShown_ = true;
        return Animation::OpponentHit;
    }
    phase_ = Phase::AwaitingResult;
    return Animation::HitShown;
}

void Duel::nihilClosed()
{
    if (phase_ == Phase::Animating && ownShot_ == Shot::Miss)
        phase_ = Phase::AwaitingResult;
}

void Duel::shotResultReceived(bool hit)
{
    if (underWay())
        opponentResult_ = hit ? Shot::Hit : Shot::Miss;
}

// A hit is shown for one tick before it decides; a miss is taken at once, so the next
// volley waits for its own result.
Duel::Outcome Duel::outcomeTick()
{
    if (phase_ == Phase::OwnSniperHit)
        return end(ownShot_ == Shot::Hit ? "round draw" : "I lose");
    if (phase_ != Phase::AwaitingResult)
        return {};
    switch (opponentResult_) {
    case Shot::Hit:
        phase_ = Phase::OwnSniperHit;
        return {Outcome::Kind::OwnSniperHit, {}};
    case Shot::Miss:
        opponentResult_ = Shot::None;
        if (ownShot_ == Shot::Hit)
            return end("I win");
        phase_ = Phase::Shooting;
        return {Outcome::Kind::NextVolley, {}};
    case Shot::None:
        break;
    }
    return {};
}

Duel::Outcome Duel::end(std::string line)
{
    phase_ = Phase::None;
    return {Outcome::Kind::Ended, std::move(line)};
}

bool Duel::shotUnderWay() const
{
    return phase_ == Phase::Animating || phase_ == Phase::AwaitingResult || phase_ == Phase::OwnSniperHit;
}

}  // namespace xuma
