// The main window's side of the inbox poll: the records of one drain are handed on in file
// order, chat lines into the conversations, the duel's records to its hooks.
#include "Unit1.h"

#include "Controls.h"
#include "FileText.h"
#include "store/Names.h"
#include "store/Payloads.h"

namespace xuma {

// What the dispatch rules ask of the main window.
class TForm1::Receiver : public store::RecordReceiver {
public:
    explicit Receiver(TForm1& form) : form_(form) {}

    bool chatArrived() const { return chatArrived_; }

    bool isGamePeer(const std::string& sender) const override
    {
        return !sender.empty() && store::sameName(sender, form_.gamePeerBytes());
    }
    bool acceptsInvitations() const override { return form_.handshake_.switchOn(); }
    void onRefusalReceived() override { form_.OnRefusalReceived(); }
    void onInvitationReceived(const std::string& sender, std::string& payload) override
    {
        form_.OnInvitationReceived(sender, payload);
    }
    void onAcceptanceReceived() override { form_.OnAcceptanceReceived(); }
    void onOpponentPositionReceived(char window) override
    {
        form_.OnOpponentPositionReceived(fromFileText(std::string(1, window)));
    }
    void onShotResultReceived(bool hit) override { form_.OnShotResultReceived(hit); }
    void onChatLine(const std::string& sender, const std::string& payload) override
    {
        chatArrived_ = true;
        form_.receiveChatLine(sender, payload);
    }

private:
    TForm1& form_;
    bool chatArrived_ = false;
};

// The header names the selection as it stands when the tick starts.
void TForm1::TimerTimer()
{
    setMenuHeader(fromFileText(conversations_.menuHeader()));
    drainByTimer(false);
}

void TForm1::dispatch(const std::vector<store::MailRecord>& records)
{
    Receiver receiver(*this);
    for (const store::MailRecord& record : records)
        store::dispatchRecord(record, receiver);
    // Once per drain: the end state is the same as once per chat line, without the flicker.
    if (receiver.chatArrived())
        bringToFront();
}

void TForm1::receiveChatLine(const std::string& sender, const std::string& payload)
{
    const Conversations::Received received = conversations_.addReceivedLine(sender, payload);
    syncConversationList();
    if (received.displayLine)
        addViewLine(*received.displayLine);
}

// The duel's hooks: they take what arrived from the game peer. Nothing is carried on yet. The
// handshake's hooks are with the handshake, in Unit1Invitation.cpp.
void TForm1::OnOpponentPositionReceived(const QString& window)
{
    emit opponentPositionReceived(window);
}

void TForm1::OnShotResultReceived(bool hit)
{
    emit shotResultReceived(hit);
}

} // namespace xuma
