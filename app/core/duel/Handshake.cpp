#include "Handshake.h"

#include "store/Names.h"

namespace xuma {

bool Handshake::isGamePeer(const std::string& sender) const
{
    return !sender.empty() && store::sameName(sender, gamePeer_);
}

void Handshake::invitationReceived(const std::string& sender)
{
    banner_ = true;
    inviter_ = sender;
    gamePeer_ = sender;
    on_ = false;
}

void Handshake::accepted()
{
    on_ = false;
    switchEnabled_ = false;
    banner_ = false;
    dueling_ = true;
}

// Open to invitations again at once; the switch's enabled flag stays as it was.
void Handshake::rejected()
{
    banner_ = false;
    on_ = true;
}

bool Handshake::refusalReceived()
{
    switchEnabled_ = true;
    const bool ended = dueling_;
    dueling_ = false;
    return ended;
}

// The banner, if one is up for someone else, stays as it is.
void Handshake::acceptanceReceived()
{
    dueling_ = true;
    switchEnabled_ = false;
    on_ = false;
}

// Still "OFF", but free: the user may open up to invitations without waiting for a refusal.
void Handshake::duelEnded()
{
    dueling_ = false;
    switchEnabled_ = true;
}

bool Handshake::leave()
{
    if (!dueling_)
        return false;
    duelEnded();
    return true;
}

bool Handshake::peerSeen(bool listedAndAlive)
{
    return !listedAndAlive && leave();
}

}  // namespace xuma
