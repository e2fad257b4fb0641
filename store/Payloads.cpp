#include "Payloads.h"

namespace xuma::store {

bool isGamePayload(std::string_view payload)
{
    return !payload.empty() && payload.front() == '=';
}

void cutOverlongPayload(std::string& payload)
{
    if (payload.size() <= kLongestPayload)
        return;
    payload.resize(kLongestPayload);
    payload += kCutMark;
    payload.shrink_to_fit();
}

namespace {

void dispatchGameRecord(const MailRecord& record, RecordReceiver& receiver)
{
    if (!receiver.isGamePeer(record.sender))
        return;
    const std::string& payload = record.payload;
    if (payload == kAcceptance)
        receiver.onAcceptanceReceived();
    if (payload.size() == 2)
        receiver.onOpponentPositionReceived(payload[1]);
    if (payload == kShotHit)
        receiver.onShotResultReceived(true);
    if (payload == kShotMiss)
        receiver.onShotResultReceived(false);
}

} // namespace

void dispatchRecord(MailRecord record, RecordReceiver& receiver)
{
    if (record.payload == kRefusal && receiver.isGamePeer(record.sender))
        receiver.onRefusalReceived();
    if (record.payload == kInvitation && receiver.acceptsInvitations())
        receiver.onInvitationReceived(record.sender, record.payload);
    if (isGamePayload(record.payload))
        dispatchGameRecord(record, receiver);
    else
        receiver.onChatLine(record.sender, record.payload);
}

} // namespace xuma::store
