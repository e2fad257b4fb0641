#include "DuelSession.h"

#include "Session.h"
#include "store/Payloads.h"

namespace xuma {

namespace {
// Shown, on this side only, in the conversation with the game peer when a duel under way ends
// without an outcome: the game peer is gone, or this side left.
constexpr std::string_view kGamePeerLeft = " left the duel";
constexpr std::string_view kWeLeft = "you left the duel";
}  // namespace

DuelSession::DuelSession(Session& session, Outbox& outbox, QObject* parent)
    : QObject(parent), session_(session), outbox_(outbox)
{
    connect(&session_, &Session::onlineListChanged, this, &DuelSession::checkGamePeer);
}

void DuelSession::setSwitch(bool on)
{
    if (handshake_.switchOn() == on)
        return;
    handshake_.setSwitch(on);
    emit handshakeChanged();
}

// The own conversation shows nothing of an invitation.
void DuelSession::invite(const std::string& peer)
{
    leave();
    handshake_.invite(peer);
    send(std::string(store::kInvitation));
}

void DuelSession::accept()
{
    answer(store::kAcceptance, [this] {
        handshake_.accepted();
        startDuel();
    });
}

void DuelSession::reject()
{
    answer(store::kRefusal, [this] { handshake_.rejected(); });
}

// The answer's further steps run once its record is in the game peer's inbox, and also when the
// game peer is not listed: an answer to someone who has gone still closes the banner. A failed
// write leaves the banner up, so the user can answer again.
void DuelSession::answer(std::string_view payload, std::function<void()> then)
{
    answering_ = true;
    emit handshakeChanged();
    send(std::string(payload), [this, then = std::move(then)](SendOutcome outcome) {
        answering_ = false;
        if (outcome != SendOutcome::Failed)
            then();
        emit handshakeChanged();
    });
}

void DuelSession::leave()
{
    const bool duelWasUnderWay = duel_.leave();
    const bool peerToTell = handshake_.leave();
    if (peerToTell)
        tellGamePeerWeLeft();
    if (!duelWasUnderWay && !peerToTell)
        return;
    emit calledOff();
    emit handshakeChanged();
}

// The refusal is the one record every copy takes from its game peer in any state: it frees the
// other side's switch, and ends its duel. A game peer who is no longer listed needs no telling,
// and gets no warning either: the user is leaving, not sending.
void DuelSession::tellGamePeerWeLeft()
{
    const std::string peer = handshake_.gamePeer();
    emit note(peer, std::string(kWeLeft));
    if (session_.slotOf(peer) >= 0)
        send(std::string(store::kRefusal), {}, Session::OwnLine::NotShown, Outbox::Offline::Quiet);
}

void DuelSession::checkGamePeer()
{
    if (!handshake_.dueling() || !handshake_.peerSeen(session_.isListedAndRunning(handshake_.gamePeer())))
        return;
    const std::string peer = handshake_.gamePeer();
    emit note(peer, peer + std::string(kGamePeerLeft));
    callOff();
    emit handshakeChanged();
}

void DuelSession::receivedRefusal()
{
    if (handshake_.refusalReceived())
        callOff();
    emit handshakeChanged();
}

void DuelSession::receivedInvitation(const std::string& sender)
{
    handshake_.invitationReceived(sender);
    emit handshakeChanged();
}

void DuelSession::receivedAcceptance()
{
    handshake_.acceptanceReceived();
    startDuel();
    emit handshakeChanged();
}

void DuelSession::receivedOpponentPosition(char window)
{
    if (!duel_.underWay())
        return;
    duel_.opponentPositionReceived(window);
    emit opponentPositionReceived();
}

void DuelSession::receivedShotResult(bool hit)
{
    duel_.shotResultReceived(hit);
}

void DuelSession::choosePosition(int window)
{
    const auto payload = duel_.choosePosition(window);
    if (!payload)
        return;
    emit positionChosen();
    send(*payload);
}

void DuelSession::shoot(int window)
{
    const auto shot = duel_.shoot(window);
    if (!shot)
        return;
    emit shotFired(window);
    send(std::string(Duel::payloadOf(*shot)));
}

// The outcome is a chat line to the game peer, shown once it is in the game peer's inbox.
Duel::Outcome DuelSession::outcomeTick()
{
    Duel::Outcome outcome = duel_.outcomeTick();
    if (outcome.kind != Duel::Outcome::Kind::Ended)
        return outcome;
    send(
        outcome.line,
        [this, peer = handshake_.gamePeer(), line = outcome.line](SendOutcome sent) {
            if (sent == SendOutcome::Sent)
                emit outcomeSent(peer, line);
        },
        Session::OwnLine::Shown);
    handshake_.duelEnded();
    emit decided(outcome.line);
    emit handshakeChanged();
    return outcome;
}

void DuelSession::startDuel()
{
    duel_.start();
    emit started();
}

void DuelSession::callOff()
{
    duel_.leave();
    emit calledOff();
}

void DuelSession::send(const std::string& payload, Outbox::Done done, Session::OwnLine ownLine, Outbox::Offline offline)
{
    outbox_.send(handshake_.gamePeer(), payload, std::move(done), ownLine, offline);
}

}  // namespace xuma
