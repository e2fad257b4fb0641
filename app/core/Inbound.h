#pragma once
// Where a received record goes, from the poll's tick to the screen, in five steps:
//  1. Window thread: the main window's tick (TForm1::TimerTimer) calls poll, a change notice of
//     the own inbox or what waited at sign-in calls inboxChanged; a drain still being handed over
//     comes first, then Session::drainByTimer queues the drain job with the share thread.
//  2. Share thread: the job checks the own line, empties the own inbox under its lock (the history
//     keeps what it found before the cut) and makes the first slice: the records cut, decoded and
//     told apart (drainOwnInbox, Arrivals.cpp).
//  3. Window thread: the answer goes straight to Arrivals::take, which delivers that slice. Only a
//     drain of more than one slice asks the share thread for the next ones, a job each, with the
//     event loop running between; the session's hand-over holds those records until then.
//  4. route, here, reads each record once, in file order (ReceivedLine::reading): the duel's records
//     from the game peer go to DuelSession, an invitation raises the banner while the game switch
//     is on, a chat line joins Conversations; the history is told of lines taken otherwise than
//     they read.
//  5. linesAdded, through the Messenger: the main window (TForm1::showLinesAdded) shows the lines.
// Lines this copy writes by itself (a duel's end) join the conversations here too.
#include "Arrivals.h"
#include "FileOffer.h"
#include "ShareThread.h"

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

namespace xuma {

// A file a peer offered, read from its chat line as the line was routed.
struct OfferedFile {
    std::string sender;  // as the files hold it
    FileOffer offer;
};

class Conversations;
class Handshake;
class History;
class Session;
struct ErrorSink;

class Inbound : public QObject {
    Q_OBJECT
public:
    // The conversations take the chat lines; the handshake says who the game peer is and whether
    // invitations are let through. All of them must outlive this object. Failures go to `errors`.
    Inbound(ShareRunner& share, Session& session, Conversations& conversations, const Handshake& handshake,
            ErrorSink errors, QObject* parent = nullptr);
    ~Inbound() override;

    // The poll's tick: a drain, unless one is still being handed over; then that one is finished
    // first, and the drain follows at once.
    void poll();
    // A change notice of the own inbox, or what waited at sign-in: a drain at once, once the last
    // one is handed over.
    void inboxChanged();
    // Records of the last drain are still to be handed over.
    bool busy() const { return arrivals_.busy(); }

    // Routes one slice, in file order, and says of each record what it is to the conversations
    // (ReceivedLine::reading, and the text it shows as); what Arrivals delivers.
    void route(std::vector<ReceivedLine>& slice);

    // A line of this copy's own about the peer (a duel's end), which nobody sent: it joins the
    // conversation with the peer and is kept in the history, when there is one.
    void addNote(const std::string& peer, const std::string& text);
    // Where local lines are kept; none keeps nothing. It must outlive this object.
    void setHistory(History* history) { history_ = history; }

signals:
    // Lines joined the conversations: the list may have changed, and `shown` are the display lines
    // the current conversation gains, in order. Told at the end of every slice, and before any
    // other report, so that what a report shows comes behind the lines that came before it.
    void linesAdded(const QStringList& shown);
    // A slice of a drain has been routed, in file order; `chatLines` when any chat line was among it.
    void recordsArrived(const std::vector<ReceivedLine>& slice, bool chatLines);
    // Files offered in that slice, in its order: each a chat line the conversation shows (one it
    // dropped offers nothing). Told after recordsArrived.
    void filesOffered(const std::vector<OfferedFile>& offers);

    // The handshake's records: the refusal and the acceptance only from the game peer, an
    // invitation only while the switch is on. Each is also a chat line, except the acceptance:
    // an invitation then shows as "<game invitation>".
    void refusalReceived();
    void invitationReceived(const std::string& sender);
    void acceptanceReceived();
    // The duel's records, only from the game peer: the window it hides behind (its byte as sent),
    // and the result of its shot.
    void opponentPositionReceived(char window);
    void shotResultReceived(bool hit);

private:
    // What the slice being routed has brought so far. Its own for each slice: a report may run
    // the event loop (a box), and the next slice with it.
    struct Routed {
        QStringList shown;
        bool chatLines = false;
        std::vector<OfferedFile> offers;
    };

    void drain(bool soon);
    void keepWhatComesFromNowOn();
    // Also says what the record is to the conversations (ReceivedLine::reading).
    void routeOne(ReceivedLine& arrival, Routed& routed);
    void addChatLine(ReceivedLine& arrival, const std::string& bytes, const QString& text, Routed& routed);
    void keepAsShown(const std::vector<ReceivedLine>& slice);
    bool fromGamePeer(const ReceivedLine& arrival) const;
    // The lines gathered so far go out before a report, which may show something of its own.
    void flushLines(Routed& routed);

    Session& session_;
    Conversations& conversations_;
    const Handshake& handshake_;
    History* history_ = nullptr;
    Arrivals arrivals_;
};

}  // namespace xuma
