// The main window's side of the inbox poll: its tick starts a drain, and what the messenger adds
// to the conversations is shown here; the duel's records are the messenger's business.
#include "Unit1.h"

#include "ConversationView.h"
#include "FileText.h"

namespace xuma {

void TForm1::wireInbound()
{
    connect(&messenger_, &Messenger::linesAdded, this, &TForm1::showLinesAdded);
    // Once per slice: the end state is the same as once per chat line, without the flicker.
    connect(&inbound_, &Inbound::recordsArrived, this, [this](const std::vector<ReceivedLine>&, bool chatLines) {
        if (chatLines)
            bringToFront();
    });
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

}  // namespace xuma
