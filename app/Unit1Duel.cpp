// The main window's part in a duel: it carries the duel's records to the game peer.
#include "Unit1.h"

#include "FileText.h"

namespace xuma {

void TForm1::sendMoveToGamePeer(const QString& payload)
{
    sendRecordTo(gamePeerBytes(), toFileText(payload), [] {});
}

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
