#pragma once
// A duel with the game peer from the invitation to the outcome, without any window: this is
// where the handshake and the duel meet and where a duel is decided. What the game peer sent
// comes in through the received... calls, in the order the records were drained; what this side
// sends goes out through the outbox, as every record does. The main window shows the switch and the banner and hands
// on the user's answers; the battle and scope windows show the duel and hand on clicks and ticks.
#include "Duel.h"
#include "Handshake.h"
#include "Outbox.h"
#include "Session.h"

#include <QObject>

#include <functional>
#include <string>
#include <string_view>

namespace xuma {

class DuelSession : public QObject {
    Q_OBJECT
public:
    DuelSession(Session& session, Outbox& outbox, QObject* parent = nullptr);

    const Handshake& handshake() const { return handshake_; }
    const Duel& duel() const { return duel_; }
    // The banner's answer is with the share: a second click would send a second answer.
    bool answering() const { return answering_; }

    // The main window: the switch, "Play game" and the banner's buttons.
    void setSwitch(bool on);
    // Invites the peer, whatever the state: inviting again re-points the game peer, so a duel
    // under way is left first.
    void invite(const std::string& peer);
    void accept();
    void reject();
    // This side leaves a duel under way (a duel window closed mid-duel, the program ends, or the
    // user invites someone); nothing when none is.
    void leave();

    // What the game peer sent, as Inbound reports it, in the order the records were drained.
    void receivedRefusal();
    // Inbound shows it in the conversation as "<game invitation>".
    void receivedInvitation(const std::string& sender);
    void receivedAcceptance();
    void receivedOpponentPosition(char window);
    void receivedShotResult(bool hit);

    // The duel windows' clicks and ticks.
    void choosePosition(int window);  // as the opponent sees the window, 1 ... 9
    void shoot(int window);           // a window of the opponent's building, 1 ... 9
    bool positionTick() { return duel_.positionTick(); }
    Duel::Animation animationTick() { return duel_.animationTick(); }
    void nihilClosed() { duel_.nihilClosed(); }
    // Ended: the line has gone to the game peer and the duel is over on this side.
    Duel::Outcome outcomeTick();

signals:
    // The switch, the banner or the answer's wait changed.
    void handshakeChanged();
    // A new duel with the game peer, by Accept or by the game peer's acceptance.
    void started();
    // The duel ends on this side without an outcome: refused, the game peer gone, or left here.
    void calledOff();
    // Decided on this side: "I win", "I lose" or "round draw", on its way to the game peer.
    void decided(const std::string& line);
    // The opponent's position is in; a tick of the battle window may open the shooting phase.
    void opponentPositionReceived();
    void positionChosen();
    // The own shot, before its record goes out.
    void shotFired(int window);
    // The outcome line is in the game peer's inbox: it joins the conversation with the game peer.
    void outcomeSent(const std::string& peer, const std::string& line);
    // A line for the conversation with the peer that no record brought.
    void note(const std::string& peer, const std::string& text);

private:
    // To the game peer. The own conversation shows none of the duel's records but its outcome.
    void send(const std::string& payload, Outbox::Done done = {}, Session::OwnLine ownLine = Session::OwnLine::NotShown,
              Outbox::Offline offline = Outbox::Offline::Warn);
    void answer(std::string_view payload, std::function<void()> then);
    void startDuel();
    void callOff();
    void tellGamePeerWeLeft();
    // After every reading of the online list: a game peer no longer listed, or whose copy no
    // longer runs (a ghost), has left the duel.
    void checkGamePeer();

    Session& session_;
    Outbox& outbox_;
    Handshake handshake_;
    Duel duel_;
    bool answering_ = false;
};

}  // namespace xuma
