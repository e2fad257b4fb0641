// The main window's side of a duel: invite, accept or reject, what Inbound reports from the
// game peer, and the records of the duel itself, which go to the game peer through this window.
// The rules are in Handshake; here they are shown on the switch, the banner and the main panel.
#include "Unit1.h"

#include "Controls.h"
#include "FileText.h"
#include "store/Payloads.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace xuma {

namespace {
// Shown, on this side only, in the conversation with the game peer when a duel under way ends
// without an outcome: the game peer is gone, or this side left.
constexpr std::string_view kGamePeerLeft = " left the duel";
constexpr std::string_view kWeLeft = "you left the duel";
} // namespace

void TForm1::wireInvitation()
{
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    // The user's choice; the window's own changes set the same value again, which changes nothing.
    connect(gameOn, &QRadioButton::toggled, this, [this](bool on) { handshake_.setSwitch(on); });
}

void TForm1::showHandshake()
{
    (handshake_.switchOn() ? gameOn : gameOff)->setChecked(true);
    RadioGroup1->setEnabled(handshake_.switchEnabled());
    if (handshake_.bannerShown()) {
        labelinvit->setText(shownName(handshake_.inviter()) + QStringLiteral(" invited you to play game."));
        Panel1->show();
        Panel1->raise();
    } else {
        Panel1->hide();
    }
    Panel2->setEnabled(!handshake_.bannerShown());
}

std::string TForm1::gamePeerBytes() const
{
    return handshake_.gamePeer();
}

// Invites the peer of the current conversation, whatever the state: inviting again re-points the
// game peer, so a duel under way is left first. The own conversation shows nothing of it.
void TForm1::Playgame1Click()
{
    leaveDuel();
    handshake_.invite(conversations_.current());
    sendRecordTo(gamePeerBytes(), std::string(store::kInvitation), [] {});
}

// The answer's further steps run once its record is in the game peer's inbox, and also after the
// offline warning: an answer to someone who has gone still closes the banner. A failed write
// leaves the banner up, so the user can answer again. Meanwhile its buttons wait: a second click
// while the share writes the first answer would send two.
void TForm1::answerInvitation(const std::string& payload, std::function<void()> then)
{
    Panel1->setEnabled(false);
    auto answered = [this, then = std::move(then)] {
        Panel1->setEnabled(true);
        then();
        showHandshake();
    };
    if (!sendRecordTo(gamePeerBytes(), payload, answered, [this] { Panel1->setEnabled(true); }))
        answered();
}

void TForm1::Button2Click()
{
    answerInvitation(std::string(store::kAcceptance), [this] {
        handshake_.accepted();
        emit duelStarted();
    });
}

void TForm1::Button4Click()
{
    answerInvitation(std::string(store::kRefusal), [this] { handshake_.rejected(); });
}

// Inbound shows the sentence as a chat line afterwards, in every case.
void TForm1::OnRefusalReceived()
{
    if (handshake_.refusalReceived())
        emit duelCalledOff();
    showHandshake();
}

// Only while the switch is "ON"; Inbound shows it as "<game invitation>" afterwards.
void TForm1::OnInvitationReceived(const std::string& sender)
{
    handshake_.invitationReceived(sender);
    showHandshake();
}

void TForm1::OnAcceptanceReceived()
{
    handshake_.acceptanceReceived();
    emit duelStarted();
    showHandshake();
}

void TForm1::onDuelEnded()
{
    handshake_.duelEnded();
    showHandshake();
}

void TForm1::onDuelLeft()
{
    if (handshake_.leave())
        tellGamePeerWeLeft();
    showHandshake();
}

void TForm1::leaveDuel()
{
    if (!handshake_.leave())
        return;
    tellGamePeerWeLeft();
    emit duelCalledOff();
    showHandshake();
}

// The refusal is the one record every copy takes from its game peer in any state: it frees the
// other side's switch, and ends its duel. A game peer who is no longer listed needs no telling,
// and gets no warning box either: the user is leaving, not sending.
void TForm1::tellGamePeerWeLeft()
{
    const std::string peer = gamePeerBytes();
    inbound_.addNote(peer, std::string(kWeLeft));
    if (session_.slotOf(peer) >= 0)
        sendRecordTo(peer, std::string(store::kRefusal), [] {});
}

void TForm1::gamePeerSeen(bool listedAndAlive)
{
    if (!handshake_.peerSeen(listedAndAlive))
        return;
    inbound_.addNote(gamePeerBytes(), gamePeerBytes() + std::string(kGamePeerLeft));
    emit duelCalledOff();
    showHandshake();
}

// At every refresh: a game peer who is no longer listed, or whose copy no longer runs (a ghost),
// has left the duel.
void TForm1::checkGamePeer()
{
    if (!handshake_.dueling())
        return;
    gamePeerSeen(session_.isListedAndRunning(gamePeerBytes()));
}

void TForm1::sendMoveToGamePeer(const QString& payload)
{
    sendRecordTo(gamePeerBytes(), toFileText(payload), [] {});
}

// The outcome is a chat line to the game peer: it joins the conversation with the game peer
// (opened if needed) and never touches what the user is typing.
void TForm1::sendOutcomeToGamePeer(const QString& line)
{
    const std::string peer = gamePeerBytes();
    const std::string text = toFileText(line);
    sendRecordTo(peer, text, [this, peer, text] {
        conversations_.openQuietly(peer);
        showOwnLine(peer, text);
    });
}

} // namespace xuma
