// The main window's side of the inbox poll: its tick starts a drain, and what Inbound routes is
// shown here; the handshake's and the duel's records go from Inbound straight to DuelSession.
#include "Unit1.h"

#include "ConversationView.h"
#include "FileText.h"

namespace xuma {

void TForm1::wireInbound()
{
    connect(&inbound_, &Inbound::linesAdded, this, &TForm1::showLinesAdded);
    // Once per slice: the end state is the same as once per chat line, without the flicker.
    connect(&inbound_, &Inbound::recordsArrived, this, [this](const std::vector<Arrival>&, bool chatLines) {
        if (chatLines)
            bringToFront();
    });
    connect(&inbound_, &Inbound::refusalReceived, &duel_, &DuelSession::receivedRefusal);
    connect(&inbound_, &Inbound::invitationReceived, &duel_, &DuelSession::receivedInvitation);
    connect(&inbound_, &Inbound::acceptanceReceived, &duel_, &DuelSession::receivedAcceptance);
    connect(&inbound_, &Inbound::opponentPositionReceived, &duel_, &DuelSession::receivedOpponentPosition);
    connect(&inbound_, &Inbound::shotResultReceived, &duel_, &DuelSession::receivedShotResult);
}

// The header names the selection as it stands when the tick starts.
void TForm1::TimerTimer()
{
    setMenuHeader(fromFileText(conversations_.menuHeader()));
    inbound_.poll();
}

void TForm1::showLinesAdded(const QStringList& shown)
{
    syncConversationList();
    if (!shown.isEmpty())
        ui.Memo1->addLines(shown);
}

} // namespace xuma
