// The main window's side of a duel: the switch, "Play game" and the invitation banner. The duel
// and its handshake are DuelSession's; here they are shown on the switch, the banner and the
// main panel, and what the session tells the conversations goes into them.
#include "Unit1.h"

#include "Controls.h"
#include "Dialogs.h"
#include "FileText.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace xuma {

void TForm1::wireInvitation()
{
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    // The user's choice; the window's own changes set the same value again, which changes nothing.
    connect(gameOn, &QRadioButton::toggled, this, [this](bool on) { duel_.setSwitch(on); });
    connect(&duel_, &DuelSession::handshakeChanged, this, &TForm1::showHandshake);
    connect(&duel_, &DuelSession::note, this, &TForm1::showNote);
    connect(&duel_, &DuelSession::outcomeSent, this, &TForm1::showOutcomeLine);
    connect(&duel_, &DuelSession::peerOffline, this, &TForm1::warnOffline);
}

// While the answer is with the share the banner's buttons wait.
void TForm1::showHandshake()
{
    const Handshake& handshake = duel_.handshake();
    (handshake.switchOn() ? gameOn : gameOff)->setChecked(true);
    RadioGroup1->setEnabled(handshake.switchEnabled());
    if (handshake.bannerShown()) {
        labelinvit->setText(shownName(handshake.inviter()) + QStringLiteral(" invited you to play game."));
        Panel1->show();
        Panel1->raise();
    } else {
        Panel1->hide();
    }
    Panel1->setEnabled(!duel_.answering());
    Panel2->setEnabled(!handshake.bannerShown());
}

// Invites the peer of the current conversation.
void TForm1::Playgame1Click()
{
    duel_.invite(conversations_.current());
}

void TForm1::Button2Click()
{
    duel_.accept();
}

void TForm1::Button4Click()
{
    duel_.reject();
}

// The outcome joins the conversation with the game peer (opened if needed) and never touches
// what the user is typing.
void TForm1::showOutcomeLine(const std::string& peer, const std::string& line)
{
    conversations_.openQuietly(peer);
    showOwnLine(peer, line);
}

} // namespace xuma
