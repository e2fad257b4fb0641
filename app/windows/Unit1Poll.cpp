// The main window's side of the inbox poll: the records of one drain are handed on in file
// order, chat lines into the conversations, the duel's records to DuelSession.
#include "Unit1.h"

#include "Controls.h"
#include "ConversationView.h"
#include "FileText.h"
#include "store/Payloads.h"

namespace xuma {

// What the dispatch rules ask of the main window, for the records of one slice.
class TForm1::Receiver : public store::RecordReceiver {
public:
    explicit Receiver(TForm1& form) : form_(form) {}

    // The record about to be dispatched, with its texts as the screen shows them.
    void receive(const Arrival& arrival)
    {
        arrival_ = &arrival;
        replaced_ = false;
        store::dispatchRecord(arrival.record, *this);
    }
    bool chatArrived() const { return chatArrived_; }
    // The display lines gathered so far go to the view in one go: at the end of the slice, and
    // before a hook, which may show something of its own behind them.
    void showViewLines()
    {
        form_.Memo1->addLines(viewLines_);
        viewLines_.clear();
    }

    bool isGamePeer(const std::string& sender) const override { return form_.duel_.isGamePeer(sender); }
    bool acceptsInvitations() const override { return form_.duel_.acceptsInvitations(); }
    void onRefusalReceived() override
    {
        showViewLines();
        form_.duel_.receivedRefusal();
    }
    // The chat line goes on with the replaced payload.
    void onInvitationReceived(const std::string& sender, std::string& payload) override
    {
        showViewLines();
        form_.duel_.receivedInvitation(sender, payload);
        replaced_ = true;
    }
    void onAcceptanceReceived() override
    {
        showViewLines();
        form_.duel_.receivedAcceptance();
    }
    void onOpponentPositionReceived(char window) override
    {
        showViewLines();
        form_.duel_.receivedOpponentPosition(window);
    }
    void onShotResultReceived(bool hit) override
    {
        showViewLines();
        form_.duel_.receivedShotResult(hit);
    }
    void onChatLine(const std::string& sender, const std::string& payload) override
    {
        chatArrived_ = true;
        if (form_.conversations_.addReceivedLine(sender, payload).shown) {
            const QString text = replaced_ ? fromFileText(payload) : arrival_->payload;
            viewLines_ << Conversations::displayLine(arrival_->sender, text);
        }
    }

private:
    TForm1& form_;
    const Arrival* arrival_ = nullptr;
    bool replaced_ = false;  // the invitation's hook put another payload in place
    bool chatArrived_ = false;
    QStringList viewLines_;
};

// The header names the selection as it stands when the tick starts.
void TForm1::TimerTimer()
{
    setMenuHeader(fromFileText(conversations_.menuHeader()));
    drainByTimer(false);
}

// The list and the view take what a slice brought once, not at every record.
void TForm1::dispatch(std::vector<Arrival>& slice)
{
    Receiver receiver(*this);
    for (const Arrival& arrival : slice)
        receiver.receive(arrival);
    syncConversationList();
    receiver.showViewLines();
    // Once per slice: the end state is the same as once per chat line, without the flicker.
    if (receiver.chatArrived())
        bringToFront();
    emit recordsArrived(slice);
}

} // namespace xuma
