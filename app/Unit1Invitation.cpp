// The main window's side of a duel's handshake: invite, accept or reject, and what the poll
// hands on from the game peer. Its whole state is in the controls: the game switch, the banner,
// the main panel's enabled flag and the game peer in the sign-in panel's caption.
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
// Shown in the conversation in place of the invitation that raised the banner.
constexpr std::string_view kInvitationShown = "<game invitation>";
} // namespace

void TForm1::wireInvitation()
{
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

// The switch's item: "ON" lets the next invitation raise the banner, "OFF" shows it as a line.
void TForm1::setGameSwitch(bool on)
{
    (on ? gameOn : gameOff)->setChecked(true);
}

// Invites the peer of the current conversation, whatever the state: inviting again re-points the
// game peer. The own conversation shows nothing of it.
void TForm1::Playgame1Click()
{
    Panel3->setCaption(Edit2->text());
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
    };
    if (!sendRecordTo(gamePeerBytes(), payload, answered, [this] { Panel1->setEnabled(true); }))
        answered();
}

void TForm1::Button2Click()
{
    answerInvitation(std::string(store::kAcceptance), [this] {
        setGameSwitch(false);
        RadioGroup1->setEnabled(false);
        Panel2->setEnabled(true);
        Panel1->hide();
        emit duelStarted();
    });
}

void TForm1::Button4Click()
{
    answerInvitation(std::string(store::kRefusal), [this] {
        Panel1->hide();
        setGameSwitch(true);
        Panel2->setEnabled(true);
    });
}

// The game peer has refused: the switch may be used again; its item stays as it is.
void TForm1::OnRefusalReceived()
{
    RadioGroup1->setEnabled(true);
}

// Only while the switch is "ON". Turning it "OFF" makes every further invitation a chat line
// while this one awaits an answer; the poll goes on with the replaced payload as a chat line.
void TForm1::OnInvitationReceived(const std::string& sender, std::string& payload)
{
    const QString inviter = fromFileText(sender);
    Panel1->show();
    Panel1->raise();
    labelinvit->setText(inviter + QStringLiteral(" invited you to play game."));
    Panel3->setCaption(inviter);
    payload = kInvitationShown;
    setGameSwitch(false);
    Panel2->setEnabled(false);
}

// The banner, if one is up for someone else, stays as it is.
void TForm1::OnAcceptanceReceived()
{
    emit duelStarted();
    RadioGroup1->setEnabled(false);
    setGameSwitch(false);
}

void TForm1::onDuelEnded()
{
    RadioGroup1->setEnabled(true);
}

} // namespace xuma
