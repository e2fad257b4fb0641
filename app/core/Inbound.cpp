#include "Inbound.h"

#include "Conversations.h"
#include "FileOffer.h"
#include "FileText.h"
#include "Handshake.h"
#include "History.h"
#include "Reporting.h"
#include "Session.h"

#include <functional>
#include <string_view>
#include <utility>

namespace xuma {

namespace {
// Shown in the conversation in place of the invitation that raised the banner.
constexpr std::string_view kInvitationShown = "<game invitation>";

const std::string& invitationShownBytes()
{
    static const std::string bytes(kInvitationShown);
    return bytes;
}

const QString& invitationShownText()
{
    static const QString text = QString::fromLatin1(kInvitationShown);
    return text;
}
}  // namespace

Inbound::Inbound(ShareRunner& share, Session& session, Conversations& conversations, const Handshake& handshake,
                 ErrorSink errors, QObject* parent)
    : QObject(parent), session_(session), conversations_(conversations), handshake_(handshake),
      arrivals_(share, session.sliceMaker(), std::bind_front(&Inbound::route, this), std::move(errors))
{
    session_.setDrainSink(std::bind_front(&Arrivals::take, &arrivals_));
    connect(&session_, &Session::drainWanted, this, &Inbound::inboxChanged);
    connect(&session_, &Session::closing, this, &Inbound::keepWhatComesFromNowOn);
}

// Records that reach the window once it is closing would be shown to nobody: they wait for the
// name's next sign-in as they were in the inbox.
void Inbound::keepWhatComesFromNowOn()
{
    if (!session_.keepsUnshown())
        return;
    arrivals_.close([this](std::vector<ReceivedLine>& slice) {
        std::string records;
        for (const ReceivedLine& arrival : slice)
            records += store::formatRecord(arrival.record.sender, arrival.record.payload);
        session_.keepUnshown(std::move(records));
    });
}

Inbound::~Inbound()
{
    session_.setDrainSink({});
}

void Inbound::poll()
{
    drain(false);
}

void Inbound::inboxChanged()
{
    drain(true);
}

// The next drain waits until the last one is handed over: a flood stays in the file, not in memory.
void Inbound::drain(bool soon)
{
    if (arrivals_.busy()) {
        arrivals_.whenDone([this] { drain(true); });
        return;
    }
    session_.drainByTimer(soon);
}

// The list and the view take what a slice brought once, not at every record.
void Inbound::route(std::vector<ReceivedLine>& slice)
{
    Routed routed;
    for (ReceivedLine& arrival : slice)
        routeOne(arrival, routed);
    keepAsShown(slice);
    emit linesAdded(routed.shown);
    emit recordsArrived(slice, routed.chatLines);
    if (!routed.offers.empty())
        emit filesOffered(routed.offers);
}

// The refusal and the invitation are chat lines as well, whoever sent them; the duel's records
// count only from the game peer, and a game record nobody knows goes nowhere.
void Inbound::routeOne(ReceivedLine& arrival, Routed& routed)
{
    using store::PayloadKind;
    switch (arrival.kind) {
    case PayloadKind::Chat:
        if (const std::optional<FileOffer> offer = parseOffer(arrival.record.payload)) {
            arrival.payload = receivedLineFor(*offer);
            arrival.reworded = true;
            addChatLine(arrival, toFileText(arrival.payload), arrival.payload, routed);
            if (arrival.reading == Reading::Line)
                routed.offers.push_back({arrival.record.sender, *offer});
            return;
        }
        addChatLine(arrival, arrival.record.payload, arrival.payload, routed);
        return;
    case PayloadKind::Refusal:
        if (fromGamePeer(arrival)) {
            flushLines(routed);
            emit refusalReceived();
        }
        addChatLine(arrival, arrival.record.payload, arrival.payload, routed);
        return;
    case PayloadKind::Invitation:
        if (!handshake_.switchOn()) {
            addChatLine(arrival, arrival.record.payload, arrival.payload, routed);
            return;
        }
        flushLines(routed);
        emit invitationReceived(arrival.record.sender);
        arrival.payload = invitationShownText();
        arrival.reworded = true;
        addChatLine(arrival, invitationShownBytes(), arrival.payload, routed);
        if (arrival.reading == Reading::Line)
            arrival.reading = Reading::Invitation;
        return;
    case PayloadKind::OtherGame:
        return;
    default:
        break;
    }
    if (!fromGamePeer(arrival))
        return;
    flushLines(routed);
    switch (arrival.kind) {
    case PayloadKind::Acceptance:
        emit acceptanceReceived();
        break;
    case PayloadKind::Position:
        emit opponentPositionReceived(arrival.record.payload[1]);
        break;
    case PayloadKind::Hit:
    case PayloadKind::Miss:
        emit shotResultReceived(arrival.kind == PayloadKind::Hit);
        break;
    default:
        break;
    }
}

// The conversation keeps the bytes, the view the text as the share thread decoded it.
void Inbound::addChatLine(ReceivedLine& arrival, const std::string& bytes, const QString& text, Routed& routed)
{
    routed.chatLines = true;
    const Conversations::Received received = conversations_.addReceivedLine(arrival.record.sender, bytes);
    arrival.reading = received.dropped ? Reading::Dropped : Reading::Line;
    if (received.shown)
        routed.shown << Conversations::displayLine(arrival.sender, text);
}

// The history kept each record as it read before the cut; a line the conversations took
// otherwise is kept as they show it.
void Inbound::keepAsShown(const std::vector<ReceivedLine>& slice)
{
    if (history_ == nullptr || !history_->active() || !session_.signedIn())
        return;
    std::vector<RewordedLine> reworded;
    for (const ReceivedLine& arrival : slice) {
        if (!arrival.reworded && arrival.reading != Reading::Dropped)
            continue;
        const QString record = fromFileText(arrival.record.payload);
        reworded.push_back({arrival.sender, record,
                            arrival.reading == Reading::Dropped ? std::nullopt : std::optional(arrival.payload)});
    }
    history_->reword(fromFileText(session_.name()), std::move(reworded));
}

bool Inbound::fromGamePeer(const ReceivedLine& arrival) const
{
    return handshake_.isGamePeer(arrival.record.sender);
}

void Inbound::flushLines(Routed& routed)
{
    if (!routed.shown.isEmpty())
        emit linesAdded(std::exchange(routed.shown, {}));
}

void Inbound::addNote(const std::string& peer, const std::string& text)
{
    if (history_ != nullptr && session_.signedIn())
        history_->keepLocal(fromFileText(session_.name()), fromFileText(peer), fromFileText(text));
    const auto line = conversations_.addNote(peer, text);
    emit linesAdded(line ? QStringList{fromFileText(*line)} : QStringList{});
}

}  // namespace xuma
