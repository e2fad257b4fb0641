#pragma once
// This side of the agreement on a duel, without any window: the game switch, the invitation
// banner and the game peer, and whether a duel with the game peer is under way. DuelSession owns
// it and hands it the user's answers and what the game peer sent; the main window shows it.
// Names are the files' bytes.
#include <string>

namespace xuma {

class Handshake {
public:
    // "ON": an invitation raises the banner; "OFF": it arrives as a chat line.
    bool switchOn() const { return on_; }
    // The user may turn the switch, except while a duel is under way: however a duel ends, here
    // or by the game peer's refusal, the switch is free again.
    bool switchEnabled() const { return switchEnabled_; }
    // An invitation awaits an answer; meanwhile the chat controls take no input.
    bool bannerShown() const { return banner_; }
    // What the user can reach of the switch: enabled, and not behind the banner.
    bool switchFree() const { return switchEnabled_ && !banner_; }
    const std::string& inviter() const { return inviter_; }
    // The one the duel's records go to and are taken from; possibly empty.
    const std::string& gamePeer() const { return gamePeer_; }
    // The sender is the game peer, letter case aside; an empty sender never is.
    bool isGamePeer(const std::string& sender) const;
    bool dueling() const { return dueling_; }

    void setSwitch(bool on) { on_ = on; }
    // Inviting points the game peer at the invitee, whatever the state.
    void invite(const std::string& peer) { gamePeer_ = peer; }
    // Only while the switch is on: the banner, and the switch off so that further invitations
    // are chat lines while this one waits.
    void invitationReceived(const std::string& sender);
    // The answer is with the game peer.
    void accepted();
    void rejected();
    // From the game peer. A refusal frees the switch in any state, and ends a duel under way:
    // true when it did.
    bool refusalReceived();
    void acceptanceReceived();

    // The duel was decided on this side.
    void duelEnded();
    // This side leaves the duel under way; true when there was one, and the game peer is to be
    // told with a refusal.
    bool leave();
    // After every reading of the online list: whether the game peer is listed, and alive where
    // that is known. A game peer who is gone ends the duel under way: true when it did.
    bool peerSeen(bool listedAndAlive);

private:
    bool on_ = false;
    bool switchEnabled_ = true;
    bool banner_ = false;
    std::string inviter_;
    std::string gamePeer_;
    bool dueling_ = false;
};

}  // namespace xuma
