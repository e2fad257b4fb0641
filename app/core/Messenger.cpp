#include "Messenger.h"

#include "EveryoneLine.h"
#include "FileText.h"
#include "HandOverFolder.h"
#include "History.h"

#include <QDateTime>

namespace xuma {

Messenger::Messenger(std::string dataFolder, ShareRunner& share, ShareWatcher* watcher, Dialogs& dialogs,
                     QObject* parent)
    : QObject(parent), share_(share), dialogs_(dialogs), session_(std::move(dataFolder), share, watcher, errors()),
      outbox_(session_), duel_(session_, outbox_),
      inbound_(share, session_, conversations_, duel_.handshake(), errors()),
      files_(fromPathBytes(session_.folder()), share,
             [this](const std::string& peer, const std::string& payload, Outbox::Done done) {
                 sendLine(peer, payload, std::move(done));
             })
{
    connect(&inbound_, &Inbound::linesAdded, this, &Messenger::linesAdded);
    wireDuel();
    wireFiles();
}

Messenger::~Messenger() = default;

void Messenger::reportOver(std::function<QWidget*()> window, std::function<QString()> title)
{
    window_ = std::move(window);
    title_ = std::move(title);
}

ErrorSink Messenger::errors()
{
    return {&dialogs_, [this]() -> QWidget* { return window_ ? window_() : nullptr; },
            [this] { return title_ ? title_() : QString(); }};
}

// What the game peer sent reaches the duel as Inbound routes it; what the duel says of itself
// joins the conversations as the records' lines do.
void Messenger::wireDuel()
{
    connect(&inbound_, &Inbound::refusalReceived, &duel_, &DuelSession::receivedRefusal);
    connect(&inbound_, &Inbound::invitationReceived, &duel_, &DuelSession::receivedInvitation);
    connect(&inbound_, &Inbound::acceptanceReceived, &duel_, &DuelSession::receivedAcceptance);
    connect(&inbound_, &Inbound::opponentPositionReceived, &duel_, &DuelSession::receivedOpponentPosition);
    connect(&inbound_, &Inbound::shotResultReceived, &duel_, &DuelSession::receivedShotResult);
    connect(&duel_, &DuelSession::note, &inbound_, &Inbound::addNote);
    // The outcome joins the conversation with the game peer, opened if needed.
    connect(&duel_, &DuelSession::outcomeSent, this, [this](const std::string& peer, const std::string& line) {
        conversations_.openQuietly(peer);
        addOwnLine(peer, line);
    });
}

// Kept on the share thread, in the order of the file work: what a drain takes before the inbox
// is cut, a sent line before the window shows it as sent; an offer in its sender's words, as the
// conversation shows it.
void Messenger::setHistory(History* history)
{
    history_ = history;
    inbound_.setHistory(history);
    if (history == nullptr) {
        session_.setKeeping({});
        return;
    }
    session_.setKeeping(
        {[history](const std::string& own, std::string_view bytes) { history->keepInbox(own, bytes); },
         [history](const std::string& own, const std::string& peer, const std::string& payload) {
             history->keepSent(own, peer, ownLineFor(payload));
         },
         [history](const std::string& own, std::string_view records) { history->givenBack(own, records); }});
}

void Messenger::sendLine(const std::string& peer, const std::string& text, Outbox::Done done)
{
    outbox_.send(peer, text, [this, peer, text, done = std::move(done)](SendOutcome outcome) {
        if (outcome == SendOutcome::Sent)
            addOwnLine(peer, ownLineFor(text));
        if (done)
            done(outcome);
    });
}

// An own line that is in the peer's inbox joins the conversation it was sent in.
void Messenger::addOwnLine(const std::string& peer, const std::string& text)
{
    const auto line = conversations_.addOwnLine(peer, session_.name(), text);
    emit linesAdded(line ? QStringList{fromFileText(*line)} : QStringList{});
}

void Messenger::refresh(const std::string& selected)
{
    session_.setPriorityNames(namesThatMatter(selected));
    session_.refresh();
}

void Messenger::refreshByTimer(const std::string& selected)
{
    session_.setPriorityNames(namesThatMatter(selected));
    session_.refreshByTimer(false);
}

// An offer is a chat line shown in the conversation with its sender (Inbound reads it as it routes
// the line); one the conversations dropped offers nothing, and neither does a line that
// parseOffer refuses.
void Messenger::wireFiles()
{
    connect(&inbound_, &Inbound::filesOffered, this, [this](const std::vector<OfferedFile>& offers) {
        for (const OfferedFile& offered : offers)
            emit fileOffered(files_.offered(offered.sender, offered.offer));
    });
    connect(&session_, &Session::signInCompleted, this, &Messenger::removeExpiredFiles);
    connect(&session_, &Session::closing, this, [this] {
        if (everyone_ != nullptr)
            everyone_->stop();
    });
}

// Whichever copy signs in next clears what nobody saved or declined in time; it is background
// work, so the user's first sends never wait behind a listing of the folder.
void Messenger::removeExpiredFiles()
{
    share_.runInBackground(
        this,
        [folder = fromPathBytes(session_.folder())] {
            return handOver::removeExpired(folder, QDateTime::currentDateTimeUtc());
        },
        [](int) {}, [](std::exception_ptr) {});
}

Messenger::FilesSent Messenger::sendFiles(const std::string& peer, const QStringList& paths)
{
    if (peer.empty() || !session_.signedIn())
        return FilesSent::NoConversation;
    if (session_.slotOf(peer) < 0)
        return FilesSent::Offline;
    for (const QString& path : paths)
        files_.send(peer, path);
    return FilesSent::Started;
}

bool Messenger::sendToEveryone(const std::string& text)
{
    if (everyone_ != nullptr || !session_.signedIn())
        return false;
    std::vector<std::string> peers = everyoneBut(session_.online(), session_.name());
    if (peers.empty())
        return false;
    everyone_ =
        new EveryoneSend(share_, session_.folder(), session_.name(), std::move(peers), markedForEveryone(text), this);
    connect(everyone_, &EveryoneSend::progressed, this, &Messenger::everyoneProgressed);
    connect(everyone_, &EveryoneSend::finished, this,
            [this](std::size_t delivered, std::size_t offline, std::size_t failed) {
                std::exchange(everyone_, nullptr)->deleteLater();
                emit everyoneFinished(delivered, offline, failed);
            });
    everyone_->start();
    return true;
}

std::vector<std::string> Messenger::namesThatMatter(const std::string& selected) const
{
    std::vector<std::string> names;
    if (const std::string& peer = duel_.handshake().gamePeer(); !peer.empty())
        names.push_back(peer);
    if (!selected.empty())
        names.push_back(selected);
    for (const auto& conversation : conversations_.all())
        names.push_back(conversation.peer);
    return names;
}

}  // namespace xuma
