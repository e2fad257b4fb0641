// The main window's side of a duel: the switch, "Play game" and the invitation banner. The duel
// and its handshake are DuelSession's; here they are shown on the switch, the banner and the
// main panel.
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
    connect(ui.Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui.Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    // The user's choice; the window's own changes set the same value again, which changes nothing.
    connect(ui.gameOn, &QRadioButton::toggled, this, [this](bool on) { duel_.setSwitch(on); });
    connect(&duel_, &DuelSession::handshakeChanged, this, &TForm1::showHandshake);
    connect(&messenger_.outbox(), &Outbox::peerOffline, this, &TForm1::warnOffline);
}

// While the answer is with the share the banner's buttons wait.
void TForm1::showHandshake()
{
    const Handshake& handshake = duel_.handshake();
    (handshake.switchOn() ? ui.gameOn : ui.gameOff)->setChecked(true);
    ui.RadioGroup1->setEnabled(handshake.switchEnabled());
    if (handshake.bannerShown()) {
        ui.labelinvit->setText(shownName(handshake.inviter()) + QStringLiteral(" invited you to play game."));
        ui.Panel1->show();
        ui.Panel1->raise();
    } else {
        ui.Panel1->hide();
    }
    ui.Panel1->setEnabled(!duel_.answering());
    ui.Panel2->setEnabled(!handshake.bannerShown());
}

// The switch sits on the main panel, which the banner disables.
void TForm1::setGameSwitch(bool on)
{
    if (duel_.handshake().switchFree())
        (on ? ui.gameOn : ui.gameOff)->setChecked(true);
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

}  // namespace xuma
