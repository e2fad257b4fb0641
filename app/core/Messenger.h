#pragma once
// One running copy of the messenger without its windows: who it is on the share (Session), where
// what arrives goes (Inbound), the open conversations, the duel, the one way out for every record
// (Outbox) and the local history, built and wired to each other here. The windows take it whole,
// show what it reports and forward the user's commands; none of them owns or connects a part.
#include "Conversations.h"
#include "DuelSession.h"
#include "FileTransfers.h"
#include "Inbound.h"
#include "Outbox.h"
#include "Reporting.h"
#include "Session.h"
#include "ShareThread.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace xuma {

class Dialogs;
class EveryoneSend;
class History;
class ShareWatcher;

class Messenger : public QObject {
    Q_OBJECT
public:
    // Every file access goes through the share runner; the watcher, when there is one, starts a
    // drain or a refresh as soon as the own inbox or the directory changes. Nothing is read
    // before start().
    Messenger(std::string dataFolder, ShareRunner& share, ShareWatcher* watcher, Dialogs& dialogs,
              QObject* parent = nullptr);
    ~Messenger() override;

    // Error boxes go over the window `window` gives, titled as `title` says at the moment of the
    // error: the main window is made after this object.
    void reportOver(std::function<QWidget*()> window, std::function<QString()> title);
    ErrorSink errors();

    // The start-up step: the directory read and written back in its proper form.
    void start() { session_.start(); }

    Session& session() { return session_; }
    const Session& session() const { return session_; }
    Conversations& conversations() { return conversations_; }
    const Conversations& conversations() const { return conversations_; }
    DuelSession& duel() { return duel_; }
    const DuelSession& duel() const { return duel_; }
    Inbound& inbound() { return inbound_; }
    Outbox& outbox() { return outbox_; }
    // The files sent and offered; offers that arrive from peers are added by themselves.
    FileTransfers& files() { return files_; }

    // The local history of conversations; none (the default) keeps nothing. It must outlive this
    // object. Set once, before sign-in: from then on what is drained and sent is kept in it.
    void setHistory(History* history);
    History* history() const { return history_; }

    // A chat line to the peer (Outbox::send); once it is in the peer's inbox it joins the
    // conversation, and `done` hears the outcome.
    void sendLine(const std::string& peer, const std::string& text, Outbox::Done done);

    // Files to the peer of the current conversation, each copied in the background (FileTransfers);
    // none without a current conversation or signed out, and none to a peer not listed, who could
    // never fetch them.
    enum class FilesSent {
        Started,
        NoConversation,
        Offline
    };
    FilesSent sendFiles(const std::string& peer, const QStringList& paths);

    // The refresh the user asks for, and the timer's: the names that matter now are tried every
    // time (the game peer, the name selected in the online list, the partners of open
    // conversations).
    void refresh(const std::string& selected);
    void refreshByTimer(const std::string& selected);

    // One line to every listed name but the own, in the background (EveryoneSend); false, and
    // nothing sent, when not signed in, nobody else is listed, or one is still under way. The
    // sign-out stops it.
    bool sendToEveryone(const std::string& text);
    bool everyoneUnderWay() const { return everyone_ != nullptr; }

signals:
    // Lines joined the conversations, received or this copy's own: the list may have changed,
    // and `shown` are the display lines the current conversation gains, in order.
    void linesAdded(const QStringList& shown);
    // A peer offered a file: its row is in files().
    void fileOffered(int id);
    // The line to everyone has reached `done` inboxes of `total`; then it has ended.
    void everyoneProgressed(std::size_t done, std::size_t total);
    void everyoneFinished(std::size_t delivered, std::size_t offline, std::size_t failed);

private:
    void wireDuel();
    void addOwnLine(const std::string& peer, const std::string& text);
    std::vector<std::string> namesThatMatter(const std::string& selected) const;
    void wireFiles();
    void removeExpiredFiles();

    ShareRunner& share_;
    Dialogs& dialogs_;
    std::function<QWidget*()> window_;
    std::function<QString()> title_;
    History* history_ = nullptr;
    Conversations conversations_;
    // In this order: each reports to the ones above it, and the duel sends through the outbox.
    Session session_;
    Outbox outbox_;
    DuelSession duel_;
    Inbound inbound_;
    FileTransfers files_;
    EveryoneSend* everyone_ = nullptr;  // the line to everyone under way
};

}  // namespace xuma
