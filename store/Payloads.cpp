/*
 * Sorts payloads into kinds by their first byte, exact text and length, and shortens those over
 * the limit.
 */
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
    // The result ends up three bytes over kLongestPayload, the length of kCutMark; cutting it
    // again drops the mark and puts it back, so the text stays the same.
    payload.resize(kLongestPayload);
    payload += kCutMark;
    payload.shrink_to_fit();
}

// A position is "=" and any one byte: the receiving side decides what it means.
PayloadKind kindOf(std::string_view payload)
{
    if (!isGamePayload(payload)) {
        if (payload == kRefusal)
            return PayloadKind::Refusal;
        return payload == kInvitation ? PayloadKind::Invitation : PayloadKind::Chat;
    }
    if (payload == kAcceptance)
        return PayloadKind::Acceptance;
    if (payload.size() == 2)
        return PayloadKind::Position;
    if (payload == kShotHit)
        return PayloadKind::Hit;
    return payload == kShotMiss ? PayloadKind::Miss : PayloadKind::OtherGame;
}

}  // namespace xuma::store
